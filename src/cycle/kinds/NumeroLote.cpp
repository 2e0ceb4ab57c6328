// Batch-number files: "NFe" + access key + "-num-lot.xml". UniNFe writes one when it puts an
// NF-e into a transmission batch, and after sending the batch the batch's receipt
// (<batch15>-rec.xml), its error (<batch15>-rec.err) or, for a batch answered at once, its
// result (<batch15>-pro-rec.xml). The batch number and the receipt go to the invoice's
// mov_nfe rows, and a receipt query is left in Retorno\OK.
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

namespace {

// The receipt may not exist yet: UniNFe writes it after the batch file, once SEFAZ has
// answered. Seven pauses of 5 s at most.
constexpr int kReceiptPauses = 7;
constexpr int kPauseMs = 5000;

// The receipt query of a received batch, left in Retorno\OK, and its log line.
void writeReceiptQuery(TfrmPrincipal& frm, std::int64_t invoice, const std::string& ok,
                       const std::string& nRec)
{
    frm.IBQ_Gen.setSql(" select tot.cd_opcao_tabela from mov_nf_comercio mc inner join mov_nfe mn on"
                       " (mn.id_nf_comercio = mc.id_nf_comercio) left join tab_opcao_tabela tot on"
                       " (tot.id_opcao_tabela = mn.id_ambiente_nfe) where mc.id_nf_comercio = ?");
    frm.IBQ_Gen.bindInt(invoice);
    frm.IBQ_Gen.open();
    // A CHAR column comes blank-padded; the code is what UniNFe validates.
    const std::string tpAmb =
        frm.IBQ_Gen.eof() ? std::string() : kinds::trimmed(frm.IBQ_Gen.asString(std::size_t{0}));
    frm.IBQ_Gen.close();
    kinds::writeReceiptQuery(ok, tpAmb, nRec);
    frm.Pc_GravaLogProcessoNFe(invoice, "Gerada uma consulta do recibo da NF-e");
    ++frm.iPedidosGerados;
}

// A batch that cannot go on: counted, the batch file to Erro, the user asked.
void batchToErro(TfrmPrincipal& frm, const std::string& path, const std::string& name)
{
    ++frm.iLotesErro;
    const std::string inErro = kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name);
    frm.Pc_arquivosComErro(inErro);
    frm.FileListBox1.update();
    frm.bErro = true;
}

}  // namespace

void Pc_ProcessaNumeroLote(TfrmPrincipal& frm, const std::string& path)
{
    frm.bErro = false;
    const std::string name = platform::fileNameOf(path);
    // A batch-number file caught while UniNFe writes it has no batch number yet.
    if (!kinds::takeNFeAnswer(frm, path))
        return;

    const std::string retorno = Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe);
    const std::string ok = Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe);

    // What the statements need from the name and the file, before anything is counted or
    // written: a file that lacks it waits in Retorno.
    const readings::BatchFile b = readings::readBatchFile(path);

    ++frm.iLotesProcessados;
    frm.Pc_MostraArquivoLido(name, retorno);

    // A file without a batch number cannot be matched to any receipt.
    if (!b.hasBatch) {
        batchToErro(frm, path, name);
        return;
    }

    // A column that keeps the number as zero-padded text still compares as a number.
    frm.IBQ_Gen.setSql(" select mc.id_nf_comercio from mov_nf_comercio mc inner join mov_nfe mn on"
                       " (mn.id_nf_comercio = mc.id_nf_comercio) where mc.nr_nota_fiscal = cast(? as bigint)"
                       " and mn.no_cod_numerico_nfe = cast(? as bigint)");
    frm.IBQ_Gen.bindInt(b.invoiceNumber);
    frm.IBQ_Gen.bindInt(b.numericCode);
    frm.IBQ_Gen.open();
    if (frm.IBQ_Gen.eof()) {
        frm.IBQ_Gen.close();
        batchToErro(frm, path, name);
        return;
    }
    const std::int64_t invoice = frm.IBQ_Gen.asInt("id_nf_comercio");
    frm.IBQ_Gen.close();

    // The batch's answer: a receipt (R), the batch's result at once (P) or an error (E).
    const std::string& padded = b.answersStem;
    const std::string receiptName = padded + "-rec.xml";
    const std::string receipt = retorno + receiptName;
    const std::string result = retorno + padded + "-pro-rec.xml";
    const std::string error = retorno + padded + "-rec.err";

    if (!platform::fileExists(receipt) && !platform::fileExists(result)) {
        // A batch answered at once by its result (current UniNFe for a single NF-e) ends
        // the wait as a receipt does: no receipt will follow it.
        for (int i = 0; i < kReceiptPauses; ++i) {
            frm.services().sleeper.sleepMs(kPauseMs);
            if (platform::fileExists(receipt) || platform::fileExists(result))
                break;
        }
    }
    // The receipt is read and checked before the first write: a receipt that cannot be
    // stored leaves both files for the next run, with nothing written meanwhile (not the
    // batch number, not a log line every 5 s).
    const bool hasReceipt = platform::fileExists(receipt);
    const std::optional<readings::Receipt> r =
        hasReceipt ? std::optional(readings::readReceipt(receipt)) : std::nullopt;

    frm.Pc_GravaLogProcessoNFe(invoice, "Atualizando número do lote da NFe");
    frm.IBQ_Atualiza.setSql(" update mov_nfe set no_lote_nfe = ? where id_nf_comercio = ?");
    frm.IBQ_Atualiza.bindInt(b.batchNumber);
    frm.IBQ_Atualiza.bindInt(invoice);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commit();

    if (!hasReceipt && !platform::fileExists(result)) {
        batchToErro(frm, path, name);
        return;
    }
    if (!platform::directoryExists(ok))
        platform::createDirectory(ok);

    if (r) {
        // The receipt is stored before the batch file leaves Retorno: a row the ERP holds
        // leaves both files for the next run instead of a batch in OK and an orphan receipt.
        if (r->hasReason)
            kinds::registerStatus(frm, r->cStat, r->xMotivo);
        frm.Pc_GravaLogProcessoNFe(invoice, "Atualizando número do recibo da NFe");
        frm.IBQ_Atualiza.setSql(" update mov_nfe set cd_st_recebto_nfe = ?, no_recibo_nfe = ?,"
                                " dh_recebto_nfe = ?, qt_media_resposta_nfe = ?"
                                " where id_nf_comercio = ?");
        frm.IBQ_Atualiza.bindInt(r->status);
        kinds::bindNumberOrNull(frm.IBQ_Atualiza, r->receiptNumber);
        kinds::bindTextOrNull(frm.IBQ_Atualiza, r->receivedAt);
        kinds::bindNumberOrNull(frm.IBQ_Atualiza, r->averageTime);
        frm.IBQ_Atualiza.bindInt(invoice);
        frm.IBQ_Atualiza.execSql();
        frm.IBQ_Atualiza.close();
        frm.IBT_Banco.commit();

        // The receipt query and its log line come before the files leave Retorno too: a
        // process ended between the moves and the query would leave both files in OK with
        // no query and no line, and nothing would ever write them.
        const bool received = kinds::trimmed(r->cStat) == "103";
        if (received && !r->nRec.empty())
            writeReceiptQuery(frm, invoice, ok, r->nRec);

        kinds::moveAnswer(path, ok, name);
        frm.FileListBox1.update();

        if (!received) {
            ++frm.iRecebtosErro;
            frm.Pc_arquivosComErro(
                kinds::moveAnswer(receipt, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), receiptName));
            frm.FileListBox1.update();
            frm.bErro = true;
        }
        if (platform::fileExists(receipt))
            kinds::moveAnswer(receipt, ok, receiptName);
        frm.FileListBox1.update();
    } else {
        if (platform::fileExists(error) && !frm.bErro) {
            // The error file itself is the error files' kind's, later in the cycle.
            ++frm.iLotesErro;
            kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name);
            frm.FileListBox1.update();
            frm.bErro = true;
            frm.Pc_MostraArquivoLido("", "");
        }
        // A batch whose result came at once has no receipt to ask about: no query then.
        if (platform::fileExists(result) && platform::fileExists(path)) {
            kinds::moveAnswer(path, ok, name);
            frm.FileListBox1.update();
        }
    }
}
