#pragma once
// Small pieces shared by the batch-number and protocol kinds: numbers that may be absent,
// moving an answer out of Retorno, the status catalogue for codes read from an answer, and
// the receipt query UniNFe takes to ask SEFAZ for a batch's result.
#include "cycle/AnswerFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TfrmPrincipal;

namespace db {
class Query;
}

namespace kinds {

// The text without the blanks (spaces and control characters) around it.
std::string trimmed(std::string_view text);

using ::wholeNumber;  // the answer's reading rules

// A value that the statement writes bare, or the word null when it is absent. Where a bare
// value is compared with a column that may hold text (zero-padded keys such as
// nr_nota_fiscal "000001234"), the statement writes "cast(? as bigint)": a plain "?" takes
// the column's type and compares text. Bound with Query::bindInt either way.
void bindNumberOrNull(db::Query& query, const std::optional<std::int64_t>& value);
// A quoted value, or null when it is empty.
void bindTextOrNull(db::Query& query, const std::string& value);

// Moves the answer into folder (with its trailing separator) under name, replacing a file
// of that name there. Gives the new path. The result of the move is not examined: a file
// that could not be moved is still listed after its turn and waits for the next run.
std::string moveAnswer(const std::string& path, const std::string& folder, const std::string& name);

// Throws EArquivoIncompleto unless the error file at path still has the size the file list
// saw when it listed it: UniNFe may still be writing it. A file the list has not seen is
// not known to be complete either.
void requireCompleteErrorFile(const TfrmPrincipal& frm, const std::string& path);

// The start of every XML kind: the answer must be whole (else EArquivoIncompleto: it waits
// for the next run) and an NF-e's; an MDF-e's answer, or one gone since the listing, gives
// false after the list is re-read, and the kind leaves it alone.
bool takeNFeAnswer(TfrmPrincipal& frm, const std::string& path);

// Registers a status code read from an answer with its reason text. A code that is not a
// number (a damaged answer) is no status code and is not registered.
void registerStatus(TfrmPrincipal& frm, const std::string& code, const std::string& reason);

// The bytes of a receipt query: one line, no line break, consReciNFe version 4.00 in the
// NF-e namespace, the environment code as given and the receipt filled to 15 digits.
std::string receiptQueryText(const std::string& tpAmb, const std::string& nRec);
// Name of the receipt query of a receipt: the receipt filled to 15 digits + "-ped-rec.xml".
std::string receiptQueryName(const std::string& nRec);
// Writes (or overwrites) the receipt query in folder (with its trailing separator), under a
// temporary name first and then renamed: UniNFe never sees it half-written. Throws
// EInOutError when the file cannot be written whole.
void writeReceiptQuery(const std::string& folder, const std::string& tpAmb, const std::string& nRec);

}  // namespace kinds
