#pragma once
// What each kind reads from its answer, apart from what it does with it. A reading is a
// function of the answer alone (its file or its bytes, and its name): no window, no
// database, no folder, so that any bytes can be put through it. It gives the values as the
// kind's statements take them; a value a statement needs that is missing or malformed
// throws EArquivoRetorno (EArquivoIncompleto for an answer still being written): the answer
// waits in Retorno. What the kind then does (which rows, which folder) stays in the kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace readings {

// A status code and the reason text that goes with it into the status catalogue. The kind
// registers them in this order; a code that is not a number is passed over there.
using StatusToRegister = std::pair<std::string, std::string>;

// An event registered: 135 (on time), or 155 (after the deadline), taken as the same.
bool isAcceptedEvent(std::string_view status);

// ---- batch-number files: "NFe" + access key + "-num-lot.xml" ----------------------------
struct BatchFile {
    std::int64_t invoiceNumber = 0;  // nNF, the key's characters 26-34 in the name
    std::int64_t numericCode = 0;    // cNF, the key's characters 36-43 in the name
    std::string batch;               // NumeroLoteGerado as read
    bool hasBatch = false;           // the batch number is not blank
    std::int64_t batchNumber = 0;    // the batch number, when there is one
    std::string answersStem;         // the batch filled to 15 digits: its answers' names
};
// Throws EArquivoRetorno for a name too short or not numeric where the invoice number and
// the numeric code stand, and for a batch number that is no whole number.
BatchFile readBatchFile(const std::string& path);

// The batch's receipt, "<batch15>-rec.xml".
struct Receipt {
    std::string cStat, xMotivo, nRec, dhRecbto, tMed;  // as read
    bool hasReason = false;                            // an <xMotivo> followed the status
    // Checked for the statement: the status, the numbers, the date-time for the database.
    std::int64_t status = 0;
    std::optional<std::int64_t> receiptNumber, averageTime;
    std::string receivedAt;
};
// Throws EArquivoIncompleto while the receipt is being written, EArquivoRetorno when the
// status is no number, a receipt number or average time is not one, or the date is none.
Receipt readReceipt(const std::string& path);

// ---- protocol files: "-pro-rec.xml" -----------------------------------------------------
struct ProtocolAnswer {
    std::string nRec, tpAmb;
    std::string batchStatus;  // the 3 characters after "</nRec><cStat>" or "</verAplic><cStat>"
    std::string chNFe;
    std::string dhRecbto;  // as read, the authorisation time of the protocol
    std::string nProt;
    std::string protocolStatus;  // after "</digVal><cStat>" or "</dhRecbto><cStat>"
    std::vector<StatusToRegister> statusesToRegister;
};
// Reads the answer forward; only the first protocol is met. Never throws for its content.
ProtocolAnswer readProtocolAnswer(const std::string& path);

// The protocol answer checked for the statements, before anything is written.
struct ProtocolValues {
    std::int64_t batchStatus = 0;
    bool queryAgain = false;   // 105, 108, 109: the batch is still being processed
    bool processed = false;    // 104: the protocol is stored
    bool batchAnswer = false;  // the batch's own answer, without a receipt
    std::optional<std::int64_t> protocol;
    std::string processedAt;                     // for the database, or empty
    std::optional<std::int64_t> protocolStatus;  // null when absent or unreadable
    bool accepted = false;                       // the protocol status settles the NF-e
};
// Throws EArquivoRetorno for a batch status that is no number, a receipt query to write
// without its environment, or a processed batch whose protocol or date is malformed.
ProtocolValues checkProtocolAnswer(const ProtocolAnswer& answer, const std::string& path);

// ---- cancellation answers: "-ret-env-canc.xml" (after the line-breaking rewrite) --------
struct CancellationEvent {
    std::string cStat, xMotivo, chNFe;
    std::string registeredAt;           // dhRegEvento converted for the database, or empty
    std::int64_t status = 0;            // cStat as the statement writes it
    std::optional<std::int64_t> nProt;  // absent on a rejection
};
struct CancellationAnswer {
    std::vector<CancellationEvent> events;  // none: the batch was refused as a whole
    std::vector<StatusToRegister> statusesToRegister;
};
// Each event read within its own retEvento. Throws EArquivoRetorno for an event whose
// status or protocol is no number or whose registration time is no date.
CancellationAnswer readCancellationAnswer(std::string_view answer, const std::string& path);

// ---- correction-letter answers: "<key>-<seq2>-ret-env-cce.xml" ------------------------
struct CorrectionLetterEvent {
    std::string status;  // cStat, blanks around it dropped
    std::string xMotivo;
    bool hasReason = false;
    std::string chNFe;  // blanks around it dropped
    std::int64_t sequence = 0;
    std::string registeredAt;  // dhRegEvento ready for the database, or empty
    std::string nProt;
};
struct CorrectionLetterAnswer {
    std::string key;               // the access key the file is named after
    std::string sequenceFromName;  // the two characters after it
    std::vector<CorrectionLetterEvent> events;
    std::vector<StatusToRegister> statusesToRegister;
};
// name is the file's name. Throws EArquivoRetorno for an event whose status or sequence
// is no number, or an accepted one whose registration time is no date.
CorrectionLetterAnswer readCorrectionLetterAnswer(std::string_view answer, const std::string& name,
                                                  const std::string& path);

// ---- situation answers: "<key>-sit.xml" (after the line-breaking rewrite) --------------
// One event's result, as its retEvento holds it (never the signed request's detEvento).
struct SituationEvent {
    std::string cStat, xMotivo, tpEvento, xEvento, nSeqEvento, dhRegEvento, nProt;
};
struct Situation {
    std::string status;        // to record: the query's, or after a cancellation 101 or its own
    std::string protocol;      // to record: the authorisation's, or the cancellation's
    std::string chNFe;         // the name's first 44 characters
    std::string queryTime;     // the query's own dhRecbto, as read
    std::string authorisedAt;  // the authorisation's dhRecbto (inside protNFe), as read
    std::string recordedAt;    // the date-time to record, as read
    std::vector<SituationEvent> events;
    std::vector<StatusToRegister> statusesToRegister;
};
// Never throws for its content.
Situation readSituationAnswer(std::string_view answer, const std::string& name);

// A correction letter among the situation's events, checked for its row.
struct SituationLetter {
    const SituationEvent* event;
    std::int64_t sequence;
    std::string registeredAt;
};
struct SituationValues {
    std::string recordedAt;  // for the database, or empty
    std::vector<SituationLetter> letters;
};
// Throws EArquivoRetorno for a status that is no number, a date-time that is no date, or a
// correction letter without a sequence number or with a malformed time. The letters point
// into situation.events.
SituationValues checkSituationAnswer(const Situation& situation, const std::string& path);

// Looks for the cancellation among the events. When there is one, the status to record
// becomes 101 (registered with 135 or 155) or the event's own status, and, when the event
// carries its protocol, its protocol and registration time replace the query's. Gives the
// date-time to record.
std::string Fc_VerificaNFeCancelada(const std::string& FcDataHora, Situation& s);

// ---- number-voiding answers: "<id41>-inu.xml" -------------------------------------------
struct VoidingAnswer {
    std::string cStat, xMotivo, dhRecbto, nProt;  // as read
    std::string status;                           // cStat, blanks around it dropped
    std::string processedAt;                      // for the database, or empty
    std::string identifier;                       // the name up to its first "-"
    std::string reason;                           // xMotivo cut to the column, trimmed
};
// Throws EArquivoRetorno for a status that is no number or a date that is none.
VoidingAnswer readVoidingAnswer(const std::string& path);

// The protocol a 563 ("a voiding of this range was already asked for") names in its reason
// text, "... [nProt:135260000012345 ...]": from right after "nProt:" to the first "]" after
// it. Nothing when the text has no "nProt:"; empty when no "]" follows it.
std::optional<std::string> protocolInReason(const std::string& xMotivo);

// ---- validation answers: "NFe<key>-nfe-ret.xml" -----------------------------------------
struct ValidationAnswer {
    std::string cStat;  // empty when there is none
    std::optional<StatusToRegister> statusToRegister;
    bool succeeded = false;  // status "1": to Retorno\OK
};
ValidationAnswer readValidationAnswer(const std::string& path);

// ---- error files: ".err" ----------------------------------------------------------------
// An error file is not read; it is whole once its size is the one the file list saw when it
// listed it (UniNFe may still be writing it). A file the list has not seen is not known to
// be whole either.
bool errorFileIsComplete(const std::string& path, std::optional<std::uintmax_t> listedSize);

}  // namespace readings
