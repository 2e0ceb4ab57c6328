#include "cycle/kinds/AnswerReadings.h"

#include "cycle/AnswerFile.h"
#include "cycle/TagReading.h"
#include "platform/Blank.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <array>

namespace readings {

namespace {

std::string trimmed(std::string_view text)
{
    return std::string(platform::trimmed(text));
}

}  // namespace

bool isAcceptedEvent(std::string_view status)
{
    return status == "135" || status == "155";
}

// ---- batch-number files -----------------------------------------------------------------

namespace {

// The invoice number (nNF, the key's characters 26-34) and the numeric code (cNF, the
// key's characters 36-43) inside "NFe" + key, counted from 0.
constexpr std::size_t kInvoiceNumberAt = 28;
constexpr std::size_t kInvoiceNumberLength = 9;
constexpr std::size_t kNumericCodeAt = 38;
constexpr std::size_t kNumericCodeLength = 8;

}  // namespace

BatchFile readBatchFile(const std::string& path)
{
    const std::string name = platform::fileNameOf(path);
    if (name.size() < kNumericCodeAt + kNumericCodeLength)
        throw EArquivoRetorno("Nome de arquivo sem o número e o código numérico da NF-e: " + path);
    BatchFile b;
    b.invoiceNumber = numberFromAnswer(name.substr(kInvoiceNumberAt, kInvoiceNumberLength), "nNF", path);
    b.numericCode = numberFromAnswer(name.substr(kNumericCodeAt, kNumericCodeLength), "cNF", path);
    {
        LineReader reader(path);
        b.batch = reader.advanceUnbounded("NumeroLoteGerado", true);
    }
    b.hasBatch = !platform::isBlank(std::string_view(b.batch));
    if (b.hasBatch)
        b.batchNumber = numberFromAnswer(b.batch, "NumeroLoteGerado", path);
    b.answersStem = Fc_ZerosEsquerda(b.batch, 15);
    return b;
}

// Reads the receipt forward: cStat (from the first line on), its reason text, then nRec,
// dhRecbto and tMed from the line where the previous search stopped. UniNFe writes the
// whole answer on one line.
Receipt readReceipt(const std::string& path)
{
    requireCompleteAnswer(path);
    Receipt r;
    LineReader reader(path);
    r.cStat = reader.advanceUnbounded("cStat", true);
    r.hasReason = reader.advanceTo("<xMotivo>");
    if (r.hasReason)
        r.xMotivo = reader.value("xMotivo");
    r.nRec = reader.advanceBounded("nRec");
    r.dhRecbto = reader.advanceBounded("dhRecbto");
    r.tMed = reader.advanceBounded("tMed");
    reader.close();

    r.status = numberFromAnswer(r.cStat, "cStat", path);
    if (!r.nRec.empty())
        r.receiptNumber = numberFromAnswer(r.nRec, "nRec", path);
    if (!r.tMed.empty())
        r.averageTime = numberFromAnswer(r.tMed, "tMed", path);
    r.receivedAt = dateTimeFromAnswer(r.dhRecbto, "dhRecbto", path);
    return r;
}

// ---- protocol files ---------------------------------------------------------------------

namespace {

// Protocol statuses after which the NF-e is settled: authorised, denied, or already known
// to SEFAZ.
constexpr std::array<std::string_view, 8> kAcceptedProtocolStatus = {"100", "205", "204", "301",
                                                                     "302", "303", "307", "110"};

}  // namespace

// The statuses are found by what directly precedes them, since the batch and each protocol
// all carry a <cStat>. UniNFe writes the whole answer on one line, so only the first
// protocol is ever met.
ProtocolAnswer readProtocolAnswer(const std::string& path)
{
    ProtocolAnswer a;
    LineReader reader(path);
    reader.readLine();
    a.nRec = reader.advanceBounded("nRec");
    a.tpAmb = reader.advanceBounded("tpAmb");

    reader.advanceTo("</nRec><cStat>");
    if (reader.has("</nRec><cStat>"))
        a.batchStatus = reader.after("</nRec><cStat>", 3);
    else if (reader.has("</verAplic><cStat>"))
        a.batchStatus = reader.after("</verAplic><cStat>", 3);
    if (reader.has("</nRec><cStat>") || reader.has("</verAplic><cStat>")) {
        if (reader.advanceTo("</cStat><xMotivo>"))
            a.statusesToRegister.emplace_back(a.batchStatus, reader.value("xMotivo"));
    }

    a.chNFe = reader.advanceBounded("chNFe");
    // The protocol's own time, not the batch query's at the top of the answer.
    a.dhRecbto = readAuthorisationTime(reader);
    a.nProt = reader.advanceBounded("nProt");

    reader.advanceTo("</digVal><cStat>");
    if (reader.has("</digVal><cStat>")) {
        a.protocolStatus = reader.after("</digVal><cStat>", 3);
        // A reason text on the status line is not registered; one on a later line is.
        if (!reader.hasTag("xMotivo") && reader.readUntil("<xMotivo>", true))
            a.statusesToRegister.emplace_back(a.protocolStatus, reader.value("xMotivo"));
    } else if (reader.has("</dhRecbto><cStat>")) {
        a.protocolStatus = reader.after("</dhRecbto><cStat>", 3);
    }
    reader.close();
    return a;
}

ProtocolValues checkProtocolAnswer(const ProtocolAnswer& a, const std::string& path)
{
    ProtocolValues v;
    v.batchStatus = numberFromAnswer(a.batchStatus, "cStat do lote", path);
    const std::string batch = trimmed(a.batchStatus);
    v.queryAgain = batch == "105" || batch == "108" || batch == "109";
    v.processed = batch == "104";
    // A batch's own answer (retEnviNFe, named after the batch) carries no receipt: there is
    // nothing to ask about again, and the answer is done with once its status is stored.
    v.batchAnswer = trimmed(a.nRec).empty();
    if (v.queryAgain && !v.batchAnswer)
        requireValue(a.tpAmb, "tpAmb", path);
    if (v.processed) {
        if (!a.nProt.empty())
            v.protocol = numberFromAnswer(a.nProt, "nProt", path);
        v.processedAt = dateTimeFromAnswer(a.dhRecbto, "dhRecbto", path);
    }
    // An absent or unreadable protocol status is stored as null; the NF-e counts as an
    // error either way.
    v.protocolStatus = wholeNumber(a.protocolStatus);
    const std::string status = trimmed(a.protocolStatus);
    for (std::string_view code : kAcceptedProtocolStatus)
        if (status == code)
            v.accepted = true;
    return v;
}

// ---- cancellation answers ---------------------------------------------------------------

CancellationAnswer readCancellationAnswer(std::string_view answer, const std::string& path)
{
    CancellationAnswer c;
    for (std::string_view slice : elementsNamed(answer, "retEvento")) {
        CancellationEvent e;
        e.cStat = Fc_ValorTag(slice, "cStat");
        e.xMotivo = Fc_ValorTag(slice, "xMotivo");
        e.chNFe = Fc_ValorTag(slice, "chNFe");
        e.status = numberFromAnswer(e.cStat, "cStat do evento", path);
        e.registeredAt = dateTimeFromAnswer(Fc_ValorTag(slice, "dhRegEvento"), "dhRegEvento", path);
        const std::string nProt = Fc_ValorTag(slice, "nProt");
        if (!nProt.empty())
            e.nProt = numberFromAnswer(nProt, "nProt", path);
        c.events.push_back(std::move(e));
    }
    if (c.events.empty()) {
        // Refused as a whole (no event was examined): the batch's status.
        const std::string_view batch = textBeforeElement(answer, "retEvento");
        c.statusesToRegister.emplace_back(Fc_ValorTag(batch, "cStat"), Fc_ValorTag(batch, "xMotivo"));
    }
    for (const CancellationEvent& e : c.events)
        c.statusesToRegister.emplace_back(e.cStat, e.xMotivo);
    return c;
}

// ---- correction-letter answers ----------------------------------------------------------

namespace {

// One event, read within its own retEvento: nothing in it comes from another event.
CorrectionLetterEvent readCorrectionLetterEvent(std::string_view slice, const std::string& sequenceFromName,
                                                const std::string& path)
{
    CorrectionLetterEvent e;
    const std::string cStat = Fc_ValorTag(slice, "cStat");
    numberFromAnswer(cStat, "cStat do evento", path);
    e.status = trimmed(cStat);
    e.hasReason = slice.find("<xMotivo>") != std::string_view::npos;
    e.xMotivo = Fc_ValorTag(slice, "xMotivo");
    e.chNFe = trimmed(Fc_ValorTag(slice, "chNFe"));
    // An event without its sequence number is the one the file is named after.
    std::string sequence = trimmed(Fc_ValorTag(slice, "nSeqEvento"));
    if (sequence.empty())
        sequence = sequenceFromName;
    e.sequence = numberFromAnswer(sequence, "nSeqEvento", path);
    if (isAcceptedEvent(e.status)) {
        e.registeredAt = dateTimeFromAnswer(Fc_ValorTag(slice, "dhRegEvento"), "dhRegEvento", path);
        e.nProt = Fc_ValorTag(slice, "nProt");
    }
    return e;
}

}  // namespace

CorrectionLetterAnswer readCorrectionLetterAnswer(std::string_view answer, const std::string& name,
                                                  const std::string& path)
{
    CorrectionLetterAnswer c;
    const std::size_t dash = name.find('-');
    c.key = name.substr(0, dash);
    c.sequenceFromName = name.substr(dash + 1, 2);
    for (std::string_view slice : elementsNamed(answer, "retEvento"))
        c.events.push_back(readCorrectionLetterEvent(slice, c.sequenceFromName, path));
    if (c.events.empty()) {
        // The batch itself was refused (no event was examined): its status.
        const std::string_view batch = textBeforeElement(answer, "retEvento");
        c.statusesToRegister.emplace_back(trimmed(Fc_ValorTag(batch, "cStat")),
                                          Fc_ValorTag(batch, "xMotivo"));
    }
    for (const CorrectionLetterEvent& e : c.events)
        if (e.hasReason)
            c.statusesToRegister.emplace_back(e.status, e.xMotivo);
    return c;
}

// ---- situation answers ------------------------------------------------------------------

namespace {

constexpr std::size_t kKeyLength = 44;
constexpr const char* kCancellationEvent = "110111";
constexpr const char* kCorrectionLetterEvent = "110110";

// SEFAZ writes "Cancelamento registrado"; the exact "Cancelamento" of older answers is
// still taken. The event type tells in either case.
bool isCancellation(const SituationEvent& e)
{
    return e.tpEvento == kCancellationEvent || e.xEvento == "Cancelamento";
}

}  // namespace

std::string Fc_VerificaNFeCancelada(const std::string& FcDataHora, Situation& s)
{
    std::string result = FcDataHora;
    bool seen = false;
    for (const SituationEvent& e : s.events) {
        if (!isCancellation(e))
            continue;
        s.status = isAcceptedEvent(e.cStat) ? "101" : e.cStat;
        // The reason is the one taken after an earlier cancellation: none at the first.
        s.statusesToRegister.emplace_back(s.status, seen ? e.xMotivo : std::string());
        seen = true;
        if (!e.nProt.empty()) {
            s.protocol = e.nProt;
            result = e.dhRegEvento;
        }
    }
    return result;
}

Situation readSituationAnswer(std::string_view answer, const std::string& name)
{
    // The query's own part stands before the authorisation and the events.
    const std::string_view query = textBeforeElement(textBeforeElement(answer, "procEventoNFe"), "protNFe");
    const std::optional<std::string_view> authorisation = firstElementNamed(answer, "protNFe");

    Situation s;
    s.status = Fc_ValorTag(query, "cStat");
    s.statusesToRegister.emplace_back(s.status, Fc_ValorTag(query, "xMotivo"));
    s.queryTime = Fc_ValorTag(query, "dhRecbto");
    s.protocol = authorisation ? Fc_ValorTag(*authorisation, "nProt") : std::string();
    s.authorisedAt = authorisation ? authorisationTime(*authorisation) : std::string();
    s.chNFe = name.substr(0, kKeyLength);
    for (std::string_view slice : elementsNamed(answer, "retEvento"))
        s.events.push_back({Fc_ValorTag(slice, "cStat"), Fc_ValorTag(slice, "xMotivo"),
                            Fc_ValorTag(slice, "tpEvento"), Fc_ValorTag(slice, "xEvento"),
                            Fc_ValorTag(slice, "nSeqEvento"), Fc_ValorTag(slice, "dhRegEvento"),
                            Fc_ValorTag(slice, "nProt")});
    s.recordedAt = Fc_VerificaNFeCancelada(s.queryTime, s);
    for (const SituationEvent& e : s.events)
        s.statusesToRegister.emplace_back(e.cStat, e.xMotivo);
    // An authorised NF-e is recorded with the time of its authorisation, not of the query.
    if (s.status == "100" && !s.authorisedAt.empty())
        s.recordedAt = s.authorisedAt;
    return s;
}

SituationValues checkSituationAnswer(const Situation& s, const std::string& path)
{
    SituationValues v;
    numberFromAnswer(s.status, "cStat", path);
    v.recordedAt = dateTimeFromAnswer(s.recordedAt, "dhRecbto", path);
    for (const SituationEvent& e : s.events)
        if (e.tpEvento == kCorrectionLetterEvent)
            v.letters.push_back({&e, numberFromAnswer(e.nSeqEvento, "nSeqEvento", path),
                                 dateTimeFromAnswer(e.dhRegEvento, "dhRegEvento", path)});
    return v;
}

// ---- number-voiding answers -------------------------------------------------------------

namespace {

constexpr std::size_t kReasonLength = 255;

// Only for 102 and 563 are the date and the protocol read.
bool carriesProtocol(const std::string& status)
{
    return status == "102" || status == "563";
}

}  // namespace

std::optional<std::string> protocolInReason(const std::string& xMotivo)
{
    constexpr std::string_view marker = "nProt:";
    const std::size_t at = xMotivo.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    const std::size_t end = xMotivo.find(']', start);
    if (end == std::string::npos)
        return std::string();
    return xMotivo.substr(start, end - start);
}

// Reads the answer forward, each tag from the line where the previous search stopped: the
// tags in between are searched only to keep that order (SEFAZ writes the whole answer on one
// line, where every search stays on it).
VoidingAnswer readVoidingAnswer(const std::string& path)
{
    VoidingAnswer a;
    {
        LineReader reader(path);
        reader.readLine();
        reader.advanceBounded("tpAmb");
        if (reader.advanceTo("<cStat>")) {
            a.cStat = reader.value("cStat");
            a.xMotivo = reader.advanceBounded("xMotivo");
        }
        for (const char* passedOver : {"cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin"})
            reader.advanceBounded(passedOver);
        if (carriesProtocol(trimmed(a.cStat))) {
            a.dhRecbto = reader.advanceBounded("dhRecbto");
            if (const auto fromReason = protocolInReason(a.xMotivo))
                a.nProt = *fromReason;
            else
                a.nProt = reader.advanceBounded("nProt");
        }
    }
    // An answer without a status would store '' and leave the request unanswerable for
    // good: it waits.
    numberFromAnswer(a.cStat, "cStat", path);
    a.status = trimmed(a.cStat);
    a.processedAt = dateTimeFromAnswer(a.dhRecbto, "dhRecbto", path);
    const std::string name = platform::fileNameOf(path);
    a.identifier = name.substr(0, name.find('-'));
    a.reason = trimmed(std::string_view(a.xMotivo).substr(0, kReasonLength));
    return a;
}

// ---- validation answers -----------------------------------------------------------------

ValidationAnswer readValidationAnswer(const std::string& path)
{
    ValidationAnswer a;
    LineReader reader(path);
    reader.readLine();
    if (reader.advanceTo("<cStat>")) {
        a.cStat = reader.value("cStat");
        // A reason on the status's own line is not registered; one on a later line is.
        if (!reader.hasTag("xMotivo") && reader.readUntil("<xMotivo>", true))
            a.statusToRegister = StatusToRegister(a.cStat, reader.value("xMotivo"));
    }
    reader.close();
    a.succeeded = a.cStat == "1";
    return a;
}

// ---- error files ------------------------------------------------------------------------

bool errorFileIsComplete(const std::string& path, std::optional<std::uintmax_t> listedSize)
{
    return listedSize && platform::fileSize(path) == listedSize;
}

}  // namespace readings
