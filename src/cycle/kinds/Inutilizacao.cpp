// Number-voiding answers: "<id41>-inu.xml", SEFAZ's answer (retInutNFe) to a request to void
// a range of NF-e numbers that were never issued. The outcome goes to the request's row of
// mov_nfe_inutil, found by the identifier that names the file; a granted voiding (102) ends
// in Retorno\OK, everything else in Erro.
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
#include <optional>
#include <string>
#include <string_view>

void Pc_ProcessaInutilizacao(TfrmPrincipal& frm, const std::string& path)
{
    if (!kinds::takeNFeAnswer(frm, path))
        return;
    const std::string name = platform::fileNameOf(path);

    // Everything the statement needs, before anything is counted or written.
    const readings::VoidingAnswer a = readings::readVoidingAnswer(path);
    const std::string& status = a.status;

    ++frm.iConfirmacaoRecebida;
    frm.Pc_MostraArquivoLido(name, Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe));
    kinds::registerStatus(frm, status, a.xMotivo);

    // Only a request still unanswered, or answered 563 so far, takes an answer.
    frm.IBQ_Gen.setSql(" select id_nfe_inutil from mov_nfe_inutil where cd_identificador = ?"
                       " and ((cd_resposta is null) or (cd_resposta = '563'))");
    frm.IBQ_Gen.bindText(a.identifier);
    frm.IBQ_Gen.open();
    const std::int64_t request = frm.IBQ_Gen.eof() ? 0 : frm.IBQ_Gen.asInt("id_nfe_inutil");
    frm.IBQ_Gen.close();
    if (request == 0) {
        ++frm.iDocumentosNaoLocalizados;
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name);
        frm.FileListBox1.update();
        return;
    }

    frm.IBQ_Atualiza.setSql(" update mov_nfe_inutil set cd_resposta = ?, dh_processamento = ?,"
                            " no_protocolo = ?, ds_resposta = ? where id_nfe_inutil = ?");
    frm.IBQ_Atualiza.bindText(status);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, a.processedAt);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, a.nProt);
    frm.IBQ_Atualiza.bindText(a.reason);
    frm.IBQ_Atualiza.bindInt(request);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commit();
    // A voiding belongs to no invoice: no processing log gets a line.

    if (status == "102") {
        ++frm.iInutilizacaoHomologada;
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe), name);
    } else {
        ++frm.iConfirmacaoErro;
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name);
    }
    frm.FileListBox1.update();
}
