// UniNFe's error files (".err", text, never read here) and its answers to validations
// ("-nfe-ret.xml"). An error file is counted, moved to Erro and, for most kinds, offered to
// the user to open; nothing is written to the database. A validation answer is sorted into
// Retorno\OK or Erro by its status.
#include "cycle/kinds/Kinds.h"

#include "cycle/AnswerFile.h"
#include "cycle/FolderLayout.h"
#include "cycle/TagReading.h"
#include "cycle/UnPrincipal.h"
#include "cycle/kinds/AnswerReadings.h"
#include "cycle/kinds/KindSupport.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <cstdint>
#include <string>

namespace {

// What differs between the kinds of error file.
struct ErrorKind {
    bool nfeTest;                          // MDF-e files are refused (and left in Retorno)
    std::int32_t TfrmPrincipal::*counter;  // counted under
    bool asks;                             // the user is asked whether to open it
    bool createsErro;                      // makes sure Erro exists first
};

void handleErrorFile(TfrmPrincipal& frm, const std::string& path, const ErrorKind& kind)
{
    const std::string name = platform::fileNameOf(path);
    if (kind.nfeTest && !Fc_ArquivoDeNFe(path)) {
        frm.FileListBox1.update();
        return;
    }
    kinds::requireCompleteErrorFile(frm, path);

    frm.*kind.counter += 1;
    frm.Pc_MostraArquivoLido(name, Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe));
    const std::string erro = Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe);
    if (kind.createsErro && !platform::directoryExists(erro))
        platform::createDirectory(erro);
    const std::string inErro = kinds::moveAnswer(path, erro, name);
    frm.FileListBox1.update();
    if (kind.asks)
        frm.Pc_arquivosComErro(inErro);
}

}  // namespace

void Pc_ProcessaErroNFe(TfrmPrincipal& frm, const std::string& path)
{
    handleErrorFile(frm, path, {true, &TfrmPrincipal::iSolicitacaoInconsistente, true, true});
}

void Pc_ProcessaErroProtocolo(TfrmPrincipal& frm, const std::string& path)
{
    // Named by the receipt alone, digits: nothing in the name tells NF-e from MDF-e, and
    // the error text carries no namespace to tell by. It is taken as it is.
    handleErrorFile(frm, path, {false, &TfrmPrincipal::iSolicitacaoInconsistente, true, false});
}

void Pc_ProcessaErroRecibo(TfrmPrincipal& frm, const std::string& path)
{
    handleErrorFile(frm, path, {true, &TfrmPrincipal::iSolicitacaoInconsistente, true, false});
}

void Pc_ProcessaErroCartaCorrecao(TfrmPrincipal& frm, const std::string& path)
{
    handleErrorFile(frm, path, {true, &TfrmPrincipal::iSolicitacaoInconsistente, true, false});
}

void Pc_ProcessaErroSituacao(TfrmPrincipal& frm, const std::string& path)
{
    handleErrorFile(frm, path, {true, &TfrmPrincipal::iConsultasNFeErro, false, false});
}

void Pc_ProcessaErroSolicitacao(TfrmPrincipal& frm, const std::string& path)
{
    // The errors of cancellations ("-canc.err"), voidings ("-inu.err") and UniNFe's own
    // ("UniNFeErro_*.err"): a failed request the user must learn about, as any other.
    handleErrorFile(frm, path, {true, &TfrmPrincipal::iSolicitacaoInconsistente, true, false});
}

void Pc_ProcessaRetornoNFe(TfrmPrincipal& frm, const std::string& path)
{
    if (!kinds::takeNFeAnswer(frm, path))
        return;
    const std::string name = platform::fileNameOf(path);

    ++frm.iConfirmacaoRecebida;
    frm.Pc_MostraArquivoLido(name, Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe));

    const readings::ValidationAnswer a = readings::readValidationAnswer(path);
    if (a.statusToRegister)
        kinds::registerStatus(frm, a.statusToRegister->first, a.statusToRegister->second);

    const int folderKind = a.succeeded ? 12 : 5;
    kinds::moveAnswer(path, Fc_RetornaPastaUninFe(folderKind, frm.sDiretorioNFe), name);
    frm.FileListBox1.update();
}
