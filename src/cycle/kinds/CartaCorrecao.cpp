// Correction-letter answers: "<key>-<seq2>-ret-env-cce.xml", SEFAZ's answer (retEnvEvento) to
// the correction letters (CC-e) the ERP sent for an authorised NF-e. Each event's outcome
// goes to the invoice's mov_nfe_correcao row of its sequence number; an answer whose events
// all received a protocol ends in Retorno\OK, any other in Erro.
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
#include <string_view>
#include <vector>

namespace {

using readings::isAcceptedEvent;

// The status the letter's row holds now; empty when there is no row or no status.
std::string statusOnRow(TfrmPrincipal& frm, std::int64_t invoice, std::int64_t sequence)
{
    frm.IBQ_Gen.setSql(" select cd_st_correcao from mov_nfe_correcao where id_nf_comercio = ?"
                       " and no_sequencial = cast(? as bigint)");
    frm.IBQ_Gen.bindInt(invoice);
    frm.IBQ_Gen.bindInt(sequence);
    frm.IBQ_Gen.open();
    std::string status =
        frm.IBQ_Gen.eof() ? std::string() : kinds::trimmed(frm.IBQ_Gen.asString(std::size_t{0}));
    frm.IBQ_Gen.close();
    return status;
}

void storeEvent(TfrmPrincipal& frm, std::int64_t invoice, const readings::CorrectionLetterEvent& e)
{
    frm.IBQ_Atualiza.setSql(" update mov_nfe_correcao set cd_st_correcao = ?, dh_autorizacao = ?,"
                            " no_protocolo = ?, ds_motivo = ? where id_nf_comercio = ?"
                            " and no_sequencial = cast(? as bigint)");
    frm.IBQ_Atualiza.bindText(e.status);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, e.registeredAt);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, e.nProt);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, e.xMotivo);
    frm.IBQ_Atualiza.bindInt(invoice);
    frm.IBQ_Atualiza.bindInt(e.sequence);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commit();
}

}  // namespace

void Pc_ProcessaCartaCorrecao(TfrmPrincipal& frm, const std::string& path)
{
    if (!kinds::takeNFeAnswer(frm, path))
        return;
    const std::string name = platform::fileNameOf(path);
    const std::string erro = Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe);

    ++frm.iConfirmacaoRecebida;
    frm.Pc_MostraArquivoLido(name, Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe));
    frm.Pc_QuebraLinhasXml(name, path, 5);

    // Every event, checked before anything is written: one that lacks what its statement
    // needs leaves the whole answer for the next run.
    const std::string answer = readWholeAnswer(path);
    const readings::CorrectionLetterAnswer c = readings::readCorrectionLetterAnswer(answer, name, path);
    const std::string& key = c.key;

    for (const auto& [code, reason] : c.statusesToRegister)
        kinds::registerStatus(frm, code, reason);
    if (c.events.empty()) {
        // The batch itself was refused (no event was examined): no letter has an outcome.
        ++frm.iCartaCorrecaoErro;
        kinds::moveAnswer(path, erro, name);
        frm.FileListBox1.update();
        return;
    }

    frm.IBQ_Gen.setSql(" select id_nf_comercio from mov_nfe where cd_chave_acesso_nfe = ?");
    frm.IBQ_Gen.bindText("NFe" + key);
    frm.IBQ_Gen.open();
    const std::int64_t invoice = frm.IBQ_Gen.eof() ? 0 : frm.IBQ_Gen.asInt("id_nf_comercio");
    frm.IBQ_Gen.close();
    if (invoice == 0) {
        ++frm.iCartaCorrecaoErro;
        frm.Pc_arquivosComErro(kinds::moveAnswer(path, erro, name));
        frm.FileListBox1.update();
        return;
    }

    bool allRegistered = true;  // every event of the answer got its protocol
    bool stored = false;
    for (const readings::CorrectionLetterEvent& e : c.events) {
        // An event of another NF-e does not belong on this invoice's letters.
        if (!e.chNFe.empty() && e.chNFe != key) {
            allRegistered = false;
            continue;
        }
        // An accepted letter stays accepted: a later rejection (a repeated request refused
        // as a duplicate) does not undo it.
        if (!isAcceptedEvent(e.status) && isAcceptedEvent(statusOnRow(frm, invoice, e.sequence))) {
            allRegistered = false;
            continue;
        }
        storeEvent(frm, invoice, e);
        stored = true;
        if (!isAcceptedEvent(e.status) || kinds::trimmed(e.nProt).empty())
            allRegistered = false;
    }
    if (stored)
        frm.Pc_GravaLogProcessoNFe(invoice, "Atualizando informações da carta de correção da NF-e");

    if (allRegistered) {
        ++frm.iCartaCorrecao;
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe), name);
    } else {
        ++frm.iCartaCorrecaoErro;
        kinds::moveAnswer(path, erro, name);
    }
    frm.FileListBox1.update();
}
