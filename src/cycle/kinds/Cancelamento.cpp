// Cancellation answers: "<key>-ret-env-canc.xml" (mask "*-canc.xml*"). UniNFe leaves SEFAZ's
// retEnvEvento: the batch's status (128 when the batch was taken), then one retEvento per
// event with the event's status, access key, registration time and protocol. Each event's
// result goes to the cancellation columns of its invoice's mov_nfe rows.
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
#include <vector>

namespace {

using readings::isAcceptedEvent;

// The invoice of an access key and whether it already holds an accepted cancellation.
struct Invoice {
    std::int64_t id = 0;
    bool cancelled = false;
};

std::optional<Invoice> findInvoice(TfrmPrincipal& frm, const std::string& chNFe)
{
    // An access key has 44 digits. A longer value names no invoice, and bound as it is it
    // would not fit the column it is compared with: the statement would fail the cycle.
    constexpr std::size_t kAccessKeyLength = 44;
    if (chNFe.size() > kAccessKeyLength)
        return std::nullopt;
    frm.IBQ_Gen.setSql(" select mc.id_nf_comercio, mn.cd_st_cancel_nfe from mov_nf_comercio mc inner join"
                       " mov_nfe mn on (mc.id_nf_comercio = mn.id_nf_comercio) where"
                       " mn.cd_chave_acesso_nfe = ?");
    frm.IBQ_Gen.bindText("NFe" + chNFe);
    frm.IBQ_Gen.open();
    std::optional<Invoice> found;
    for (; !frm.IBQ_Gen.eof(); frm.IBQ_Gen.next()) {
        if (!found)
            found = Invoice{frm.IBQ_Gen.asInt("id_nf_comercio"), false};
        const std::string status = kinds::trimmed(frm.IBQ_Gen.asString("cd_st_cancel_nfe"));
        if (isAcceptedEvent(status))
            found->cancelled = true;
    }
    frm.IBQ_Gen.close();
    return found;
}

// Writes one event's result. A rejection (a second request for an NF-e already cancelled
// comes back as 573, a duplicate) never undoes an accepted cancellation: rows that hold 135
// or 155 keep them.
void storeEvent(TfrmPrincipal& frm, const readings::CancellationEvent& e, std::int64_t invoice)
{
    frm.IBQ_Atualiza.close();
    frm.IBQ_Atualiza.setSql(std::string(" update mov_nfe set cd_st_cancel_nfe = ?, dh_cancel_nfe = ?,"
                                        " no_prot_cancel_nfe = ? where id_nf_comercio = ?") +
                            (isAcceptedEvent(e.cStat) ? ""
                                                      : " and (cd_st_cancel_nfe is null or"
                                                        " cd_st_cancel_nfe not in (135, 155))"));
    frm.IBQ_Atualiza.bindInt(e.status);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, e.registeredAt);
    kinds::bindNumberOrNull(frm.IBQ_Atualiza, e.nProt);
    frm.IBQ_Atualiza.bindInt(invoice);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commitRetaining();
    frm.Pc_GravaLogProcessoNFe(invoice, "Atualizando informações do cancelamento da NF-e");
}

}  // namespace

void Pc_ProcessaCancelamento(TfrmPrincipal& frm, const std::string& path)
{
    // UniNFe may still be writing it: an answer cut after the status would be stored
    // without its protocol. (A file gone since the listing is no complete answer either.)
    if (!kinds::takeNFeAnswer(frm, path))
        return;
    const std::string name = platform::fileNameOf(path);

    const std::string retorno = Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe);
    ++frm.iConfirmacaoRecebida;
    frm.Pc_MostraArquivoLido(name, retorno);
    frm.Pc_QuebraLinhasXml(name, path, 5);

    const std::string answer = readWholeAnswer(path);
    const readings::CancellationAnswer c = readings::readCancellationAnswer(answer, path);
    const std::string erro = Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe);

    for (const auto& [code, reason] : c.statusesToRegister)
        kinds::registerStatus(frm, code, reason);
    if (c.events.empty()) {
        // Refused as a whole (no event was examined): no key will ever come for it.
        ++frm.iConfirmacaoErro;
        kinds::moveAnswer(path, erro, name);
        frm.FileListBox1.update();
        return;
    }

    // The answer goes to OK only when every event in it cancelled a known NF-e.
    bool allCancelled = true;
    for (const readings::CancellationEvent& e : c.events) {
        const std::optional<Invoice> invoice = findInvoice(frm, e.chNFe);
        if (!invoice) {
            ++frm.iNFeErro;
            allCancelled = false;
            continue;
        }
        if (isAcceptedEvent(e.cStat)) {
            ++frm.iNFeCancelada;
        } else {
            ++frm.iConfirmacaoErro;
            allCancelled = false;
            if (invoice->cancelled)
                continue;  // kept as accepted; the rejection only goes to Erro
        }
        storeEvent(frm, e, invoice->id);
    }

    kinds::moveAnswer(path, allCancelled ? Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe) : erro, name);
    frm.FileListBox1.update();
}
