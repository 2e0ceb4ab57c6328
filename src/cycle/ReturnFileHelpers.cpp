// Routines of the main window that the kinds of answer file share: the display of the file
// being read, the status catalogue, the line splitting of one-line answers and the offer to
// open a file that went to Erro.
#include "cycle/UnPrincipal.h"

#include "cycle/AnswerFile.h"
#include "cycle/FolderLayout.h"
#include "cycle/LineBreaks.h"
#include "cycle/TagReading.h"
#include "errors/Errors.h"
#include "platform/Ansi.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace {

bool isValidUtf8(std::string_view text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

// File names and folders are bytes: UTF-8 where the system gives UTF-8, Windows-1252 on
// the installations' Windows.
std::string forDisplay(const std::string& bytes)
{
    return isValidUtf8(bytes) ? bytes : platform::ansiToUtf8(bytes);
}

}  // namespace

void TfrmPrincipal::Pc_MostraArquivoLido(const std::string& name, const std::string& folder)
{
    setLabel("lblNomeArquivo", forDisplay(name));
    setLabel("lblPasta", forDisplay(folder));
}

void TfrmPrincipal::Pc_CadastraStatusRetorno(const std::string& code, const std::string& text)
{
    if (code.empty())
        return;

    db::Query query(IBD_Banco, IBT_Banco);
    query.setSql("  select * from tab_opcao_tabela where id_tabela = 52 and "
                 "trim(cd_opcao_tabela) = trim(?)");
    query.bindText(code);
    query.open();
    if (!query.eof())
        return;

    const std::int64_t key = FcUltimoCodigo("TAB_OPCAO_TABELA", "ID_OPCAO_TABELA");
    // The statement writes the code bare: only a whole number gets that far.
    const std::int64_t number = numberFromAnswer(code, "cStat", std::string());
    query.close();
    query.setSql(" insert into TAB_OPCAO_TABELA (ID_OPCAO_TABELA,DS_OPCAO_TABELA,ID_TABELA, "
                 "CD_OPCAO_TABELA) values (?,?,52,?)");
    query.bindInt(key);
    query.bindText(std::string_view(text).substr(0, 100));
    query.bindInt(number);
    query.execSql();
    IBT_Banco.commitRetaining();
}

std::int64_t TfrmPrincipal::FcUltimoCodigo(const std::string& table, const std::string& field)
{
    db::Query query(IBD_Banco, IBT_Banco);
    query.setSql(" select max(" + field + " ) +1 as codigo from  " + table);
    query.open();
    return query.eof() ? 0 : query.asInt("codigo");
}

void TfrmPrincipal::Pc_QuebraLinhasXml(const std::string& name, const std::string& path, int /*folderKind*/)
{
    // The rewrite is written beside the answer under a name no mask matches and renamed
    // over it: neither the cycle nor UniNFe ever meets it half-written, and nothing in the
    // folder the callers name (Erro, where an earlier answer of the same name may sit) is
    // touched on the way.
    breakLinesBetweenTags(path, Fc_RetornaPastaUninFe(3, sDiretorioNFe) + name);
}

void TfrmPrincipal::Pc_arquivosComErro(const std::string& path)
{
    const MsgResult answer = services_.dialogs.messageBox(
        "Ocorreu um erro na geração desta NF-e. Deseja visualizar o arquivo de erro?", "Confirmação",
        MsgIcon::Question, MsgButtons::YesNo);
    if (answer == MsgResult::Yes)
        ComandoExecutar("open", path, 1);
}

void TfrmPrincipal::ComandoExecutar(const std::string& operacao, const std::string& parametro, int showCmd)
{
    services_.shell.execute(operacao, parametro, showCmd);
}
