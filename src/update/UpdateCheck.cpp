// The update check: the update folder beside the server's data folder holds the current
// copy of every program of the installation and the maker's updater. A running executable
// whose copy there differs hands over to the updater and ends.
#include "update/UnFuncaoTavlin.h"

#include "errors/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <chrono>
#include <fstream>
#include <optional>

std::string sNomeExecutavel;
std::string sPastaExecutavel;
std::string sPastaAtualizacao;
std::string sPastaAtualizacaoArgumento;
std::string sPastaExecutavelArgumento;

namespace {

std::string withoutBlanks(const std::string& path)
{
    std::string out;
    for (char c : path)
        out += c == ' ' ? std::string(platform::kArgumentBlank) : std::string(1, c);
    return out;
}

// A file time as the comparison sees it: local time to the even second below, as the
// file dates of the installations' first home were kept.
std::optional<QDateTime> comparableFileTime(const std::string& path)
{
    const auto written = platform::lastWriteTime(path);
    if (!written)
        return std::nullopt;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(written->time_since_epoch()).count();
    QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const QTime t = local.time();
    local.setTime(QTime(t.hour(), t.minute(), t.second() - t.second() % 2));
    return local;
}

QDateTime requireFileTime(const std::string& path)
{
    if (auto t = comparableFileTime(path))
        return *t;
    throw EInOutError("Não foi possível ler a data do arquivo " + path, path);
}

void endWithMessage(UpdateServices& s, const std::string& text, MsgIcon icon)
{
    s.dialogs.messageBox(text, "Aviso do Sistema", icon);
    s.app.requestQuit();
}

// The updater is fetched over https only; a download that is not a complete executable
// leaves nothing behind, so a later start tries again instead of running an error page.
bool fetchUpdater(UpdateServices& s)
{
    const std::string atualizador = platform::joinPath(sPastaAtualizacao, kAtualizador);
    const std::string baixado = platform::joinPath(sPastaAtualizacao, kAtualizadorBaixado);
    bool fetched = false;
    try {
        fetched = Fc_BaixarArquivo(updateSiteHttpsAddress() + kCaminhoAtualizadorNoSite, baixado) &&
                  looksLikeExecutable(baixado);
    } catch (const std::exception& e) {
        s.logError(e);
    }
    if (fetched) {
        platform::deleteFile(atualizador);
        platform::moveFile(baixado, atualizador, false);
        platform::deleteFile(baixado);  // left over only when the rename failed
        return true;
    }
    platform::deleteFile(baixado);
    return false;
}

// Each maintenance step on its own: its failure is logged, the version check still runs.
template <typename Step>
void maintenanceStep(UpdateServices& s, Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        s.logError(e);
    }
}

}  // namespace

void Pc_DefinePastasAtualizacao(const std::string& ArquivoIniServidor, const std::string& executablePath)
{
    sNomeExecutavel = platform::fileNameOf(executablePath);

    // The second-to-last separator before the INI's last character: the update folder sits
    // beside the INI's folder. With fewer separators, the nearest folder there is.
    std::size_t last = std::string::npos, previous = std::string::npos;
    for (std::size_t i = 0; i + 1 < ArquivoIniServidor.size(); ++i)
        if (ArquivoIniServidor[i] == platform::kPathSeparator) {
            previous = last;
            last = i;
        }
    const std::size_t cut = previous != std::string::npos ? previous : last;
    sPastaAtualizacao =
        (cut == std::string::npos ? std::string() : ArquivoIniServidor.substr(0, cut + 1)) + "Update";

    sPastaExecutavel = platform::folderWithSeparatorOf(executablePath);
    if (!sPastaExecutavel.empty())
        sPastaExecutavel.pop_back();

    sPastaAtualizacaoArgumento = withoutBlanks(sPastaAtualizacao);
    sPastaExecutavelArgumento = withoutBlanks(sPastaExecutavel);
}

std::string Fc_DataArquivo(const std::string& Arquivo)
{
    const auto when = comparableFileTime(Arquivo);
    if (!when)
        return {};
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    timeFormat.remove(zone);
    return (locale.toString(when->date(), QLocale::ShortFormat) + " " +
            locale.toString(when->time(), timeFormat.trimmed()))
        .toStdString();
}

bool fileTimesDiffer(const std::string& a, const std::string& b)
{
    return requireFileTime(a) != requireFileTime(b);
}

std::string programNameOf(const std::string& executableName)
{
    const std::size_t n = executableName.size();
    if (n > 4 && executableName[n - 4] == '.')
        return executableName.substr(0, n - 4);
    return executableName;
}

bool looksLikeExecutable(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    return file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

void Pc_VerificaAtualizacao(UpdateServices& s, db::Connection& Banco, int Modo)
{
    if (platform::fileExists(platform::joinPath(sPastaExecutavel, kMarcaDesenvolvedor))) {
        s.dialogs.messageBox("O aplicativo " + sNomeExecutavel + " não será atualizado. A pasta " +
                                 sPastaExecutavel + " está com o arquivo DebugarKalvor.tmp",
                             "Aviso do Sistema", MsgIcon::Warning);
        return;
    }

    if (!platform::directoryExists(sPastaAtualizacao))
        platform::createDirectory(sPastaAtualizacao);

    maintenanceStep(s, [] { Pc_VerificaArquivosExec(); });

    const std::string atualizador = platform::joinPath(sPastaAtualizacao, kAtualizador);
    if (!platform::fileExists(atualizador) && !fetchUpdater(s))
        endWithMessage(s,
                       "Não foi possível baixar o aplicativo para atualização inicial do seu sistema. Tente "
                       "novamente mais tarde ou entre em contato com o suporte técnico da tavlin.",
                       MsgIcon::None);

    maintenanceStep(s, [&] { Pc_AtualizaEstruturaBanco(Banco); });

    if (Modo != 1)
        return;

    const std::string copia = platform::joinPath(sPastaAtualizacao, sNomeExecutavel);
    if (!platform::fileExists(copia)) {
        endWithMessage(s,
                       "Falha na atualização do aplicativo. Não foi encontrado o arquivo " + sNomeExecutavel +
                           " na pasta " + sPastaAtualizacao + ".\rO Sistema será finalizado.",
                       MsgIcon::Warning);
        return;
    }
    // Any difference, later or earlier, is an update: the update folder is the reference.
    if (!fileTimesDiffer(platform::joinPath(sPastaExecutavel, sNomeExecutavel), copia))
        return;

    if (!platform::fileExists(atualizador)) {
        endWithMessage(
            s,
            "Falha na atualização do aplicativo. Não foi encontrado o arquivo tavlinAtualizador.exe na "
            "pasta " +
                sPastaAtualizacao + ".\rO Sistema será finalizado.",
            MsgIcon::Warning);
        return;
    }

    // The program name stops at the first "."; a name without one is shown whole.
    const std::string programa = sNomeExecutavel.substr(0, sNomeExecutavel.find('.'));
    if (s.showNotice)
        s.showNotice("AVISO: Existe uma nova versão do aplicativo " + programa +
                     ". A atualização será feita automaticamente. Aguarde...");

    const std::string argumentos =
        "@F1 @M" + sPastaAtualizacaoArgumento + " @E" + sPastaExecutavelArgumento + " @A" + sNomeExecutavel;
    if (s.launcher.open(atualizador, argumentos)) {
        s.launcher.exitProcess(0);
        return;
    }
    // An updater that cannot start must not end the monitor at every start.
    s.logError(MonitorError("O atualizador " + atualizador + " não pôde ser iniciado (" + argumentos +
                            "); o aplicativo segue sem atualização."));
}
