/*
 * Builds, for the reliability tests, a manifest of the answer files the monitor will process and
 * what each must leave behind. For each file it records the SQL that seeds its rows, its bytes,
 * the folder it must end in, the columns it must write with their prior values, and the log lines
 * its invoice must gain. ManifestBuilder owns a Builder, and addRounds calls every answer kind
 * once per round. Each kind seeds its own invoice or voiding range, so no two answers share a row.
 * check and columns then turn the recorded effects into SQL and the column lists to read back.
 */
#include "AnswerManifest.h"

#include "kind_event_answers.h"
#include "platform/Ansi.h"

#include <functional>
#include <memory>

namespace reliability {

using namespace answers;

namespace {

// The log line the monitor writes with the workers' fixed clock, in the system's code page.
std::string logged(const std::string& utf8)
{
    // The fixed prefix must match what the workers' fixed clock produces. The message goes through
    // utf8ToAnsi because log lines are compared byte for byte in the code page.
    return "12/12/2026 09:30:15 - " + platform::utf8ToAnsi(utf8);
}

// Each message is built once. add copies it into both the answer's logLines and its invoice's log.
const std::string kLote = logged("Atualizando número do lote da NFe");
const std::string kRecibo = logged("Atualizando número do recibo da NFe");
const std::string kConsultaRecibo = logged("Gerada uma consulta do recibo da NF-e");
const std::string kSituacaoLote = logged("Atualizando número da situação do lote da NF-e");
const std::string kConsultaSituacao = logged("Gerada uma consulta da situação do lote da NF-e");
const std::string kAutorizacao = logged("Atualizando informações da autorização da NF-e");
const std::string kCancelamento = logged("Atualizando informações do cancelamento da NF-e");
const std::string kCarta = logged("Atualizando informações da carta de correção da NF-e");

ManifestAnswer answerOf(const std::string& kind, const std::string& name, const std::string& bytes,
                        const std::string& ends)
{
    ManifestAnswer a;
    a.kind = kind;
    a.name = name;
    a.bytes = bytes;
    a.ends = ends;
    return a;
}

}  // namespace

// Builds the manifest: every invoice gets a number of its own.
class Builder {
public:
    // Filled as the kinds are called, and read through ManifestBuilder::manifest.
    Manifest manifest;

    // One seeded invoice: id serves as both the mov_nf_comercio and the mov_nfe id, and nNF and
    // cNF feed accessKey to make the key.
    struct Invoice {
        int id;
        long long nNF, cNF;
        std::string key;  // the 44 digits
    };

    // An invoice sent and awaiting its answers; authorised: as the protocol kind leaves it.
    Invoice invoice(bool authorised, const std::string& recibo = "")
    {
        // All numbers derive from next_, so they differ on every call: the first invoice gets id
        // 1, nNF 100001 and cNF 10000001.
        Invoice i{next_, 100000 + next_, 10000000 + next_, ""};
        ++next_;
        i.key = accessKey(i.nNF, i.cNF);
        const std::string id = std::to_string(i.id);
        // The mov_nf_comercio row is inserted before the mov_nfe row that points to it by id.
        manifest.seed.push_back("insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" + id +
                                ", " + std::to_string(i.nNF) + ")");
        // An empty receipt is stored as SQL null. An authorised invoice is seeded with lot status
        // 104, status 100, a protocol and a process time; otherwise those four are null. nfe
        // reports these same values as the "before" values.
        manifest.seed.push_back(
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe, no_recibo_nfe, cd_st_lote_nfe, cd_st_nfe, no_protocolo_nfe, dh_processa_nfe) "
            "values (" +
            id + ", " + id + ", 'NFe" + i.key + "', " + std::to_string(i.cNF) + ", 4, " +
            (recibo.empty() ? "null" : "'" + recibo + "'") +
            (authorised ? ", 104, 100, '135260000000001', '2026-12-11 08:00:00')"
                        : ", null, null, null, null)"));
        return i;
    }

    // serial_ is shared by every kind and pre-incremented, so each receipt and protocol number is
    // unique, starting from 1 padded to the width.
    std::string number(int width) { return padded(++serial_, width); }

    // The invoice's mov_nfe columns an answer writes, from their values before it.
    static std::vector<ColumnEffect> nfe(const Invoice& i,
                                         const std::vector<std::pair<std::string, std::string>>& values,
                                         bool authorised = false)
    {
        std::vector<ColumnEffect> out;
        for (const auto& [column, value] : values) {
            // The before values must mirror what invoice() seeded: "<null>" for every column,
            // unless the invoice was seeded as authorised and the column is one of the four it
            // filled.
            std::string before = "<null>";
            if (authorised && column == "cd_st_lote_nfe")
                before = "104";
            else if (authorised && column == "cd_st_nfe")
                before = "100";
            else if (authorised && column == "no_protocolo_nfe")
                before = "135260000000001";
            else if (authorised && column == "dh_processa_nfe")
                before = "2026-12-11 08:00:00";
            out.push_back({"mov_nfe", std::to_string(i.id), column, value, before});
        }
        return out;
    }

    void add(ManifestAnswer a, const std::vector<std::string>& lines = {})
    {
        // An answer's turn defaults to its own name. batch sets the receipt's turn to its batch
        // file instead.
        if (a.turn.empty())
            a.turn = a.name;
        if (!lines.empty()) {
            a.logLines = lines;
            // Lines go onto the answer and, in the order they are added, onto the log of the
            // invoice in logInvoice. So logInvoice must be set before add whenever lines are
            // passed.
            auto& log = manifest.logs[a.logInvoice];
            log.insert(log.end(), lines.begin(), lines.end());
        }
        manifest.answers.push_back(std::move(a));
    }

    // The batch-number file and its receipt: 103 gives a receipt query, anything else sends
    // the receipt to Erro.
    void batch(bool received)
    {
        const Invoice i = invoice(false);
        // This is read after invoice() has advanced next_, so the batch number is 1000 plus the
        // next id; for the first invoice that is 1002.
        const std::string batchNumber = std::to_string(1000 + next_);
        const std::string nRec = "3510" + number(11);
        // A Receipt left at its defaults is the received case. Only a refusal sets status 225 and
        // a reason.
        Receipt r;
        r.nRec = nRec;
        if (!received) {
            r.cStat = "225";
            r.xMotivo = "Rejeicao: Falha no Schema XML do lote de NFe";
        }
        const std::string batchFile = "NFe" + i.key + "-num-lot.xml";
        // The flag alternates with the parity of next_, so across rounds numLot is called with
        // both values.
        ManifestAnswer b = answerOf("batch number", batchFile, numLot(batchNumber, next_ % 2 == 0), "OK");
        b.columns = nfe(i, {{"no_lote_nfe", batchNumber}});
        b.logInvoice = i.id;
        add(b, {kLote});

        // The receipt file is named by the batch number padded to 15 digits. A received receipt
        // ends in OK, a refused one in Erro.
        ManifestAnswer rec =
            answerOf(received ? "receipt" : "receipt refused",
                     padded(std::stoll(batchNumber), 15) + "-rec.xml", receipt(r), received ? "OK" : "Erro");
        // The receipt shares the batch file's turn rather than taking its own name.
        rec.turn = batchFile;
        // Its batch-number file already in OK, the receipt left behind is an orphan for the
        // next run: Erro, counted as an inconsistent request.
        rec.endsAfterKillInHand = "Erro";
        rec.whyElsewhere =
            "the batch-number file left Retorno before it: the next run takes it for an orphan";
        rec.columns = nfe(i, {{"cd_st_recebto_nfe", r.cStat},
                              {"no_recibo_nfe", nRec},
                              {"dh_recebto_nfe", "2026-12-12 09:30:00"},
                              {"qt_media_resposta_nfe", "1"}});
        rec.logInvoice = i.id;
        // Only a received receipt leads to a receipt query, expected in OK under the receipt
        // number. It also adds the second log line.
        if (received)
            rec.query = "OK/" + nRec + "-ped-rec.xml";
        add(rec, received ? std::vector<std::string>{kRecibo, kConsultaRecibo}
                          : std::vector<std::string>{kRecibo});
    }

    // A receipt query's answer (retConsReciNFe) or a batch's own (retEnviNFe, synchronous),
    // with one protocol of this status.
    void protocol(bool synchronous, const std::string& status, const std::string& reason, bool withProtocol,
                  const std::string& ends)
    {
        // A synchronous answer carries no receipt, so its invoice is seeded with a null receipt.
        // For a query answer, the receipt both names the file and is stored on the invoice.
        const std::string nRec = "3520" + number(11);
        const Invoice i = invoice(false, synchronous ? "" : nRec);
        Protocol p;
        p.chNFe = i.key;
        p.cStat = status;
        p.xMotivo = reason;
        // A rejection has no protocol, so nProt and digVal are emptied, and the expected
        // no_protocolo_nfe stays "<null>".
        p.nProt = withProtocol ? "1352" + number(11) : "";
        p.digVal = withProtocol ? p.digVal : "";
        // Synchronous answers are named from 5000 plus next_, padded to 15 digits. Query answers
        // are named from their receipt.
        const std::string name = (synchronous ? padded(5000 + next_, 15) : nRec) + "-pro-rec.xml";
        ManifestAnswer a = answerOf(
            synchronous ? "protocol, synchronous " + status : "protocol " + status, name,
            synchronous ? retEnviSync(p, next_ % 2 == 0) : retConsReci(nRec, "104", {p}, next_ % 2 == 0),
            ends);
        // Whatever the status, lot status 104 and the processing time are written along with the
        // NF-e status.
        a.columns = nfe(i, {{"cd_st_lote_nfe", "104"},
                            {"no_protocolo_nfe", withProtocol ? p.nProt : "<null>"},
                            {"dh_processa_nfe", "2026-12-12 09:31:05"},
                            {"cd_st_nfe", status}});
        a.logInvoice = i.id;
        add(a, {kSituacaoLote, kAutorizacao});
    }

    // A batch still in processing: the status stored and the receipt asked about again.
    void protocolInProcessing()
    {
        const std::string nRec = "3530" + number(11);
        const Invoice i = invoice(false, nRec);
        // Status 105 writes only the lot status. A new receipt query is expected in Envio, and the
        // log notes that a query was generated.
        ManifestAnswer a = answerOf("protocol 105", nRec + "-pro-rec.xml", retConsReci(nRec, "105"), "OK");
        a.columns = nfe(i, {{"cd_st_lote_nfe", "105"}});
        a.logInvoice = i.id;
        a.query = "Envio/" + nRec + "-ped-rec.xml";
        add(a, {kSituacaoLote, kConsultaSituacao});
    }

    void cancellation(bool accepted)
    {
        const Invoice i = invoice(true);
        // This starts from the builder's accepted cancellation. A rejection replaces the status
        // and reason and clears the protocol.
        EventResult e = answers::cancellation(i.key);
        e.nProt = accepted ? "1354" + number(11) : "";
        if (!accepted) {
            e.cStat = "573";
            e.xMotivo = "Rejeicao: Duplicidade de evento";
        }
        ManifestAnswer a = answerOf(accepted ? "cancellation 135" : "cancellation 573",
                                    cancellationFile(i.key), retEnvEvento({e}), accepted ? "OK" : "Erro");
        // The invoice was seeded as authorised, so the true flag applies. The cancel columns are
        // not among the four seeded, so their before value is "<null>".
        a.columns = nfe(i,
                        {{"cd_st_cancel_nfe", e.cStat},
                         {"dh_cancel_nfe", "2026-12-12 10:15:20"},
                         {"no_prot_cancel_nfe", accepted ? e.nProt : "<null>"}},
                        true);
        a.logInvoice = i.id;
        add(a, {kCancelamento});
    }

    // A situation query's answer: the NF-e cancelled (101), or authorised (100) when the
    // ERP did not know it yet.
    void situation(bool cancelled)
    {
        // A cancellation found by query applies to an invoice seeded as authorised. The status 100
        // case starts from an invoice that was not authorised, whose four columns were seeded
        // null.
        const Invoice i = invoice(cancelled);
        Situation s;
        s.chNFe = i.key;
        // The flag alternates with the parity of next_, so both settings occur across rounds.
        s.versaoFirst = next_ % 2 == 0;
        if (cancelled) {
            EventResult e = answers::cancellation(i.key);
            e.nProt = "1355" + number(11);
            s.events = {e};
            ManifestAnswer a = answerOf("situation 101", situationFile(i.key), retConsSitNFe(s), "OK");
            a.columns = nfe(i,
                            {{"cd_st_cancel_nfe", "101"},
                             {"dh_cancel_nfe", "2026-12-12 10:15:20"},
                             {"no_prot_cancel_nfe", e.nProt}},
                            true);
            // Situation answers add no log lines, so logInvoice is left unset.
            add(a);
        } else {
            s.cStat = "100";
            s.xMotivo = "Autorizado o uso da NF-e";
            s.protocol.nProt = "1356" + number(11);
            ManifestAnswer a = answerOf("situation 100", situationFile(i.key), retConsSitNFe(s), "OK");
            a.columns = nfe(i, {{"cd_st_nfe", "100"},
                                {"dh_processa_nfe", "2026-12-12 09:31:05"},
                                {"no_protocolo_nfe", s.protocol.nProt}});
            add(a);
        }
    }

    void voiding(bool granted)
    {
        // Each voiding takes its own range of ten numbers, 20 apart: 700000 to 700009 first, then
        // 700020 to 700029.
        const long long first = 700000 + 20 * voidings_++;
        const std::string id = voidingId(first, first + 9);
        // voidings_ has already been incremented, so the first row's id is 1.
        manifest.seed.push_back("insert into mov_nfe_inutil (id_nfe_inutil, cd_identificador) values (" +
                                std::to_string(voidings_) + ", '" + id + "')");
        Voiding v;
        v.nProt = granted ? "1357" + number(11) : "";
        if (!granted) {
            v.cStat = "241";
            v.xMotivo = "Rejeicao: Um numero da faixa ja foi utilizado";
            // A refusal carries no receipt time, and its dh_processamento is expected to stay
            // "<null>".
            v.dhRecbto = "";
        }
        ManifestAnswer a = answerOf(granted ? "voiding 102" : "voiding 241", id + "-inu.xml", retInutNFe(v),
                                    granted ? "OK" : "Erro");
        if (granted) {
            // Answered once, the request is no longer awaiting an answer: the next run finds
            // no request for it.
            a.endsAfterKillInHand = "Erro";
            a.whyElsewhere = "its request was answered by the run that was killed: the next run finds none";
        }
        // Voiding rows are keyed by their identifier, not by an invoice id, and check looks them
        // up by cd_identificador.
        a.columns = {{"mov_nfe_inutil", id, "cd_resposta", v.cStat},
                     {"mov_nfe_inutil", id, "dh_processamento", granted ? "2026-12-12 09:40:00" : "<null>"},
                     {"mov_nfe_inutil", id, "no_protocolo", granted ? v.nProt : "<null>"},
                     {"mov_nfe_inutil", id, "ds_resposta", v.xMotivo}};
        add(a);
    }

    void correctionLetter(bool accepted)
    {
        const Invoice i = invoice(true);
        // The correction row reuses the invoice's id and has sequence 1, matching the "-01-" in
        // the answer's file name.
        manifest.seed.push_back(
            "insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial) "
            "values (" +
            std::to_string(i.id) + ", " + std::to_string(i.id) + ", 1)");
        EventResult e =
            answers::correctionLetter(i.key, "1", "1358" + number(11), "2026-12-12T09:45:00-03:00");
        // A rejection clears the protocol, so dh_autorizacao and no_protocolo are expected to read
        // "<null>".
        if (!accepted) {
            e.cStat = "573";
            e.xMotivo = "Rejeicao: Duplicidade de evento";
            e.nProt = "";
        }
        ManifestAnswer a =
            answerOf(accepted ? "correction letter 135" : "correction letter 573",
                     i.key + "-01-ret-env-cce.xml", retEnvEvento({e}), accepted ? "OK" : "Erro");
        const std::string id = std::to_string(i.id);
        a.columns = {{"mov_nfe_correcao", id, "cd_st_correcao", e.cStat},
                     {"mov_nfe_correcao", id, "dh_autorizacao", accepted ? "2026-12-12 09:45:00" : "<null>"},
                     {"mov_nfe_correcao", id, "no_protocolo", accepted ? e.nProt : "<null>"},
                     {"mov_nfe_correcao", id, "ds_motivo", e.xMotivo}};
        a.logInvoice = i.id;
        add(a, {kCarta});
    }

    // Error files of every kind: nothing is written, the file goes to Erro.
    void errorFiles()
    {
        // This key is built from numbers away from the seeded invoices and is never seeded, since
        // error files write no row.
        const std::string key = accessKey(900000 + next_, 90000000 + next_);
        ++next_;
        const std::string receipt = "3590" + number(11);
        const std::string err = errFile();
        // One error file per answer kind, all with the same errFile bytes, no columns and no log
        // lines.
        for (const std::string& name :
             {"NFe" + key + "-nfe.err", receipt + "-pro-rec.err", padded(9000 + next_, 15) + "-rec.err",
              key + "-01-ret-env-cce.err", key + "-sit.err", key + "-ret-env-canc.err",
              voidingId(800000 + next_, 800009 + next_) + "-inu.err"})
            add(answerOf("error file", name, err, "Erro"));
    }

    void validation(bool valid)
    {
        // Validation answers have no seeded invoice and no columns, so only their end folder is
        // checked.
        const std::string key = accessKey(950000 + next_, 95000000 + next_);
        ++next_;
        add(answerOf(valid ? "validation 1" : "validation 225", "NFe" + key + "-nfe-ret.xml",
                     valid ? nfeRet("1", "XML assinado e validado com sucesso.", true, true)
                           : nfeRet("225", "Rejeicao: Falha no Schema XML", false, true),
                     valid ? "OK" : "Erro"));
    }

private:
    // Starts at 1, so the first invoice id is 1.
    int next_ = 1;
    long long serial_ = 0;
    int voidings_ = 0;
};

std::string ManifestAnswer::check() const
{
    // An answer with no columns is checked only by the folder it ends in.
    if (columns.empty())
        return "(no row: only where the file ends)";
    const ColumnEffect& first = columns.front();
    std::string sql = "select ";
    for (std::size_t c = 0; c < columns.size(); ++c)
        sql += (c ? ", " : "") + columns[c].column;
    // All of an answer's columns use the first effect's table and key. Voiding rows are looked up
    // by identifier, and the others by id_nf_comercio, which invoice() seeds equal to the invoice
    // id.
    const char* keyColumn = first.table == "mov_nfe_inutil" ? "cd_identificador" : "id_nf_comercio";
    sql += " from " + first.table + " where " + keyColumn + " = '" + first.key + "'";
    return sql;
}

std::map<std::string, std::vector<std::string>> Manifest::columns() const
{
    // Each table starts with its lookup column. mov_nfe also lists tx_log_processo, where the log
    // lines are expected.
    std::map<std::string, std::vector<std::string>> out = {
        {"mov_nfe", {"id_nf_comercio", "tx_log_processo"}},
        {"mov_nfe_inutil", {"cd_identificador"}},
        {"mov_nfe_correcao", {"id_nf_comercio"}},
    };
    // seen keeps each table.column only once, in the order of first appearance across the answers.
    std::set<std::string> seen;
    for (const ManifestAnswer& a : answers)
        for (const ColumnEffect& c : a.columns)
            if (seen.insert(c.table + "." + c.column).second)
                out[c.table].push_back(c.column);
    return out;
}

ManifestBuilder::ManifestBuilder() : builder_(std::make_unique<Builder>()) {}

ManifestBuilder::~ManifestBuilder() = default;

const Manifest& ManifestBuilder::manifest() const
{
    return builder_->manifest;
}

void ManifestBuilder::addRounds(int rounds)
{
    Builder& b = *builder_;
    // Twenty kinds in a fixed order. Every round calls each one once, so N rounds give N of each,
    // and ids keep rising across rounds.
    const std::vector<std::function<void()>> kinds = {
        [&] { b.batch(true); },
        [&] { b.batch(false); },
        [&] { b.protocol(false, "100", "Autorizado o uso da NF-e", true, "OK"); },
        [&] { b.protocol(false, "301", "Uso Denegado: Irregularidade fiscal do emitente", true, "OK"); },
        [&] { b.protocol(false, "539", "Rejeicao: Duplicidade de NF-e", false, "Erro"); },
        [&] { b.protocol(true, "100", "Autorizado o uso da NF-e", true, "OK"); },
        [&] { b.protocol(true, "110", "Uso Denegado", true, "OK"); },
        [&] { b.protocol(true, "539", "Rejeicao: Duplicidade de NF-e", false, "Erro"); },
        [&] { b.protocolInProcessing(); },
        [&] { b.cancellation(true); },
        [&] { b.cancellation(false); },
        [&] { b.situation(true); },
        [&] { b.situation(false); },
        [&] { b.voiding(true); },
        [&] { b.voiding(false); },
        [&] { b.correctionLetter(true); },
        [&] { b.correctionLetter(false); },
        [&] { b.errorFiles(); },
        [&] { b.validation(true); },
        [&] { b.validation(false); },
    };
    for (int n = 0; n < rounds; ++n)
        for (const auto& kind : kinds)
            kind();
}

// Turns answer bytes into the form expected once written: each CR LF pair is dropped whole, and a
// space is dropped where the input has '>' before it and "</" after it.
std::string asWritten(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
            continue;
        }
        // The test looks at the previous input byte, not the output. So in "<a>\r\n </a>" the
        // space is kept: the CR LF goes, and the result is "<a> </a>".
        if (bytes.compare(i, 3, " </") == 0 && i > 0 && bytes[i - 1] == '>')
            continue;
        out += bytes[i];
    }
    return out;
}

}  // namespace reliability
