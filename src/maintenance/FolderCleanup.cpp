// Emptying the Retorno and Erro folders of every emitting company: at startup, so that the
// cycle does not replay answers left from an earlier run, and on "Reiniciar".
#include "cycle/FolderLayout.h"
#include "cycle/UnPrincipal.h"
#include "platform/FileSystem.h"

#include <QDateTime>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Every file of the folder, hidden and system ones included; sub-folders are left out.
// The cycle's own listing leaves hidden files out, so this one walks the folder itself.
std::vector<std::string> allFilesOf(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError))
            names.push_back(it->path().filename().string());
    }
    return names;
}

// Last change of a file as local time, to two seconds as the file date of the original
// system had it; nothing when the file has gone.
std::optional<QDateTime> lastChange(const std::string& path)
{
    const auto when = platform::lastWriteTime(path);
    if (!when)
        return std::nullopt;
    qint64 secs = std::chrono::duration_cast<std::chrono::seconds>(when->time_since_epoch()).count();
    secs -= secs % 2;
    return QDateTime::fromSecsSinceEpoch(secs);
}

// One folder kind (3 Retorno, 5 Erro) of every emitting company.
void apagarArquivosPasta(TfrmPrincipal& frm, int folderKind, bool todosArquivos)
{
    frm.QrEmpresas.close();
    frm.QrEmpresas.open();
    frm.QrEmpresas.first();
    frm.openParameters();
    const auto root = frm.nfeRoot();
    if (!root)
        return;  // a root this workstation cannot reach: no company folder to clear
    // Files changed today (or dated in the future) stay when only the old ones go.
    const QDateTime today(frm.services().clock.now().date(), QTime(0, 0));

    for (; !frm.QrEmpresas.eof(); frm.QrEmpresas.next()) {
        frm.sDiretorioNFe = Fc_PastaEmpresa(*root, frm.QrEmpresas.asString("NO_CNPJ_CPF"));
        const std::string folder = Fc_RetornaPastaUninFe(folderKind, frm.sDiretorioNFe);
        for (const std::string& name : allFilesOf(folder)) {
            const std::string path = folder + name;
            if (!todosArquivos) {
                const auto changed = lastChange(path);
                if (!changed || !(today > *changed))
                    continue;
            }
            platform::deleteFile(path);  // a file in use or read-only stays; the walk goes on
        }
    }
}

}  // namespace

// Both walk the cycle's company list and overwrite sDiretorioNFe: requested while a cycle
// runs (a button pressed between two files), they wait for its end.
void TfrmPrincipal::pc_ApagarArquivosPastaRetorno(bool pc_bTodosArquivos)
{
    runWhenIdle([this, pc_bTodosArquivos] { apagarArquivosPasta(*this, 3, pc_bTodosArquivos); });
}

void TfrmPrincipal::pc_ApagarArquivosPastaErro(bool pc_bTodosArquivos)
{
    runWhenIdle([this, pc_bTodosArquivos] { apagarArquivosPasta(*this, 5, pc_bTodosArquivos); });
}

void TfrmPrincipal::startupMaintenance()
{
    pc_ApagarArquivosPastaRetorno(true);
    pc_ApagarArquivosPastaErro(false);
}
