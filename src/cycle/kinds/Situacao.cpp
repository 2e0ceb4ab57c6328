// Situation answers: "<key>-sit.xml", SEFAZ's retConsSitNFe for one NF-e. The query's own
// status and time, the authorisation's protNFe and, for every event registered for the
// NF-e, a procEventoNFe (the signed request, then its retEvento). The ERP's row is brought
// in line: the authorisation, cancellation or situation columns of mov_nfe, chosen by the
// status, and the rows of the NF-e's correction letters.
#include "cycle/kinds/Kinds.h"

#include "cycle/AnswerFile.h"
#include "cycle/FolderLayout.h"
#include "cycle/TagReading.h"
#include "cycle/UnPrincipal.h"
#include "cycle/kinds/AnswerReadings.h"
#include "cycle/kinds/KindSupport.h"
#include "platform/Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPauseMs = 5000;

using readings::isAcceptedEvent;

// Writes status, date-time and protocol into the columns of mov_nfe that the status
// selects, for every row of the invoice, and commits keeping the transaction open. An
// empty date-time or protocol is null.
void Pc_Atualiza_SituacaoNFe(TfrmPrincipal& frm, const std::string& Fc_Situacao,
                             const std::string& Fc_Procotolo, const std::string& FcDataHora,
                             std::int64_t Fc_IDcomercio)
{
    const char* columns = " update mov_nfe set  cd_st_sit_nfe = ? ,dh_situacao_nfe = ?, no_prot_sit_nfe = ?";
    if (Fc_Situacao == "100")
        columns = " update mov_nfe set  cd_st_nfe = ? ,dh_processa_nfe = ?, no_protocolo_nfe = ?";
    else if (Fc_Situacao == "101" || Fc_Situacao == "155")
        columns = " update mov_nfe set  cd_st_cancel_nfe = ? ,dh_cancel_nfe = ?, no_prot_cancel_nfe = ?";
    frm.IBQ_Atualiza.close();
    frm.IBQ_Atualiza.setSql(std::string(columns) + " where id_nf_comercio = ?");
    frm.IBQ_Atualiza.bindInt(numberFromAnswer(Fc_Situacao, "cStat", std::string()));
    kinds::bindTextOrNull(frm.IBQ_Atualiza, FcDataHora);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, Fc_Procotolo);
    frm.IBQ_Atualiza.bindInt(Fc_IDcomercio);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commitRetaining();
}

// A correction letter's result on its row. An accepted letter (135, 155) is never undone
// by a later rejection.
void storeCorrectionLetter(TfrmPrincipal& frm, const readings::SituationEvent& e, std::int64_t sequence,
                           const std::string& registeredAt, std::int64_t invoice)
{
    frm.IBQ_Atualiza.setSql(
        std::string(" update mov_nfe_correcao set dh_autorizacao = ?, no_protocolo = ?,"
                    " cd_st_correcao = ? where id_nf_comercio = ? and no_sequencial = ?") +
        (isAcceptedEvent(e.cStat) ? ""
                                  : " and (cd_st_correcao is null or"
                                    " trim(cd_st_correcao) not in ('135', '155'))"));
    kinds::bindTextOrNull(frm.IBQ_Atualiza, registeredAt);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, e.nProt);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, e.cStat);
    frm.IBQ_Atualiza.bindInt(invoice);
    frm.IBQ_Atualiza.bindInt(sequence);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commit();
    frm.Pc_GravaLogProcessoNFe(invoice, "Atualizando informações da carta de correção da NF-e");
}

}  // namespace

void Pc_ProcessaSituacao(TfrmPrincipal& frm, const std::string& path)
{
    if (!kinds::takeNFeAnswer(frm, path))
        return;
    const std::string name = platform::fileNameOf(path);

    const std::string retorno = Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe);
    ++frm.answersHandledInPass;
    ++frm.iConsultasNFe;
    frm.Pc_MostraArquivoLido(name, retorno);
    frm.Pc_QuebraLinhasXml(name, path, 5);
    frm.services().sleeper.sleepMs(kPauseMs);

    const std::string answer = readWholeAnswer(path);
    const readings::Situation s = readings::readSituationAnswer(answer, name);
    frm.sCStart = s.status;
    frm.sNoProtocolo = s.protocol;
    frm.sChNFe = s.chNFe;

    // What the statements need, checked before the first write: an answer that lacks it
    // waits in Retorno.
    const readings::SituationValues v = readings::checkSituationAnswer(s, path);

    // The catalogue in the order the answer was read: the query's status, the status to
    // record after a cancellation, the events' statuses.
    for (const auto& [code, reason] : s.statusesToRegister)
        kinds::registerStatus(frm, code, reason);

    frm.IBQ_Gen.setSql(" select mc.id_nf_comercio, mn.cd_chave_acesso_nfe from mov_nf_comercio mc inner join"
                       " mov_nfe mn on (mn.id_nf_comercio = mc.id_nf_comercio) where"
                       " mn.cd_chave_acesso_nfe = ?");
    frm.IBQ_Gen.bindText("NFe" + frm.sChNFe);
    frm.IBQ_Gen.open();
    // No invoice: the updates below match no row.
    const std::int64_t invoice = frm.IBQ_Gen.eof() ? 0 : frm.IBQ_Gen.asInt("id_nf_comercio");
    frm.IBQ_Gen.close();

    Pc_Atualiza_SituacaoNFe(frm, frm.sCStart, frm.sNoProtocolo, v.recordedAt, invoice);
    // Only correction letters land on correction-letter rows: a cancellation's sequence 1
    // is no letter's.
    for (const readings::SituationLetter& l : v.letters)
        storeCorrectionLetter(frm, *l.event, l.sequence, l.registeredAt, invoice);

    kinds::moveAnswer(path, Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe), name);
    frm.FileListBox1.update();
}
