// Protocol files: "-pro-rec.xml", the result of a batch. UniNFe names it after the receipt
// it asked about (retConsReciNFe) or, for a batch answered at once, after the batch
// (retEnviNFe, no receipt in it). The batch status goes to the invoice's mov_nfe rows and,
// once the batch is processed, the first protocol: its number, date-time and NF-e status.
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
#include <string_view>

namespace {

constexpr int kPauseMs = 5000;

// Counted elsewhere; here only: to Erro, the user asked, the file's turn over.
void toErroAndAsk(TfrmPrincipal& frm, const std::string& path, const std::string& name)
{
    frm.Pc_arquivosComErro(kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name));
    frm.FileListBox1.update();
    frm.bErro = true;
}

}  // namespace

void Pc_ProcessaProtocolo(TfrmPrincipal& frm, const std::string& path)
{
    frm.bErro = false;
    // UniNFe may still be writing the answer.
    frm.services().sleeper.sleepMs(kPauseMs);
    // Still not whole after the pause: an answer cut after its batch status would be stored
    // without its protocol (and one cut before its namespace taken for an MDF-e's).
    if (!kinds::takeNFeAnswer(frm, path))
        return;
    const std::string name = platform::fileNameOf(path);
    const std::string receiptFromName = name.substr(0, name.find('-'));

    const std::string retorno = Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe);
    const readings::ProtocolAnswer a = readings::readProtocolAnswer(path);
    for (const auto& [code, reason] : a.statusesToRegister)
        kinds::registerStatus(frm, code, reason);

    // What the statements and the new query need, checked before anything is counted or
    // written: an answer that lacks it (an answer still being written has no batch status
    // yet) waits in Retorno.
    const readings::ProtocolValues v = readings::checkProtocolAnswer(a, path);
    const bool queryAgain = v.queryAgain;
    const bool processed = v.processed;
    const bool batchAnswer = v.batchAnswer;

    ++frm.iConsultasNFe;
    frm.Pc_MostraArquivoLido(name, retorno);

    // The invoice: by the receipt (from the answer or from the name), else by the key.
    frm.IBQ_Gen.setSql(" select mc.id_nf_comercio, mn.cd_chave_acesso_nfe from mov_nf_comercio mc"
                       " inner join mov_nfe mn on (mn.id_nf_comercio = mc.id_nf_comercio) where"
                       " ((mn.no_recibo_nfe = ?) or (mn.no_recibo_nfe = ?))");
    frm.IBQ_Gen.bindText(Fc_ZerosEsquerda(a.nRec, 15));
    frm.IBQ_Gen.bindText(Fc_ZerosEsquerda(receiptFromName, 15));
    frm.IBQ_Gen.open();
    if ((frm.IBQ_Gen.eof() ? 0 : frm.IBQ_Gen.asInt("id_nf_comercio")) == 0) {
        frm.IBQ_Gen.setSql(" select mc.id_nf_comercio, mn.cd_chave_acesso_nfe, mn.no_recibo_nfe from"
                           " mov_nf_comercio mc inner join mov_nfe mn on (mn.id_nf_comercio ="
                           " mc.id_nf_comercio) where mn.cd_chave_acesso_nfe = ?");
        frm.IBQ_Gen.bindText("NFe" + a.chNFe);
        frm.IBQ_Gen.open();
    }
    if (frm.IBQ_Gen.eof() && batchAnswer) {
        // No receipt and no key in a batch's own answer (a batch still in processing):
        // the batch number in its name leads to the invoice.
        if (const std::optional<std::int64_t> batchNumber = kinds::wholeNumber(receiptFromName)) {
            frm.IBQ_Gen.setSql(" select mc.id_nf_comercio, mn.cd_chave_acesso_nfe from mov_nf_comercio mc"
                               " inner join mov_nfe mn on (mn.id_nf_comercio = mc.id_nf_comercio) where"
                               " mn.no_lote_nfe = cast(? as bigint)");
            frm.IBQ_Gen.bindInt(*batchNumber);
            frm.IBQ_Gen.open();
        }
    }
    if (frm.IBQ_Gen.eof()) {
        frm.IBQ_Gen.close();
        ++frm.iConfirmacaoErro;
        toErroAndAsk(frm, path, name);
        return;
    }
    const std::int64_t invoice = frm.IBQ_Gen.asInt("id_nf_comercio");
    // A CHAR column comes blank-padded; the padding is no part of the key.
    const std::string storedKey = kinds::trimmed(frm.IBQ_Gen.asString("cd_chave_acesso_nfe"));
    frm.IBQ_Gen.close();

    frm.IBQ_Atualiza.setSql(" update mov_nfe set cd_st_lote_nfe = ? where id_nf_comercio = ?");
    frm.IBQ_Atualiza.bindInt(v.batchStatus);
    frm.IBQ_Atualiza.bindInt(invoice);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commit();
    frm.Pc_GravaLogProcessoNFe(invoice, "Atualizando número da situação do lote da NF-e");

    if (queryAgain && batchAnswer) {
        // No receipt, no query: the answer's status is stored and the answer is done.
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe), name);
        frm.FileListBox1.update();
        frm.bErro = true;
        return;
    }
    if (queryAgain) {
        // The batch is still being processed (or the service is stopped): ask again. The
        // query and its log line come before the answer leaves Retorno: a query that cannot
        // be written leaves the answer to be read again, and an answer in OK always has its
        // line (a process ended right after the move would lose it for good).
        frm.services().sleeper.sleepMs(kPauseMs);
        kinds::writeReceiptQuery(Fc_RetornaPastaUninFe(1, frm.sDiretorioNFe), a.tpAmb, a.nRec);
        frm.Pc_GravaLogProcessoNFe(invoice, "Gerada uma consulta da situação do lote da NF-e");
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe), name);
        ++frm.iPedidosGerados;
        frm.FileListBox1.update();
        frm.bErro = true;
        return;
    }
    if (!processed) {
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name);
        frm.FileListBox1.update();
        frm.bErro = true;
        return;
    }

    if (storedKey != "NFe" + a.chNFe) {
        ++frm.iChaveNFeErro;
        toErroAndAsk(frm, path, name);
        return;
    }

    frm.IBQ_Atualiza.setSql(" update mov_nfe set no_protocolo_nfe = ?, dh_processa_nfe = ?,"
                            " cd_st_nfe = ? where id_nf_comercio = ?");
    kinds::bindNumberOrNull(frm.IBQ_Atualiza, v.protocol);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, v.processedAt);
    kinds::bindNumberOrNull(frm.IBQ_Atualiza, v.protocolStatus);
    frm.IBQ_Atualiza.bindInt(invoice);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commit();
    frm.Pc_GravaLogProcessoNFe(invoice, "Atualizando informações da autorização da NF-e");

    if (v.accepted) {
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe), name);
        frm.FileListBox1.update();
    } else {
        ++frm.iNFeErro;
        toErroAndAsk(frm, path, name);
    }

    if (!frm.bErro)
        ++frm.iNFeAutorizada;
    frm.FileListBox1.update();
}
