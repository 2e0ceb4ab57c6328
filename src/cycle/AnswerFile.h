#pragma once
// Problems of one answer file, as opposed to problems of the monitor.
//
// An answer that lacks a value its statement needs (an empty status, a name too short to
// carry an invoice number, a file still being written) is a problem of that file: the
// cycle leaves it in Retorno, skips it for the rest of the run, writes it once to the
// error log and goes on with the others. The same holds for a row the ERP holds locked.
#include "errors/Errors.h"

#include <cstdint>
#include <optional>
#include <string>

class EArquivoRetorno : public MonitorError {
public:
    using MonitorError::MonitorError;
    const char* className() const noexcept override { return "EArquivoRetorno"; }
};

// A value that the statement writes as bare digits: blanks around it are dropped; anything
// but a whole number (an empty value included) throws EArquivoRetorno naming what and
// where. Answer files are untrusted: this is the only way their numbers reach SQL.
std::int64_t numberFromAnswer(const std::string& text, const char* what, const std::string& file);

// The whole number a text of an answer stands for (blanks around it dropped); nothing for
// an empty text or anything that is not a whole number.
std::optional<std::int64_t> wholeNumber(const std::string& text);

// Throws EArquivoRetorno when value is empty.
const std::string& requireValue(const std::string& value, const char* what, const std::string& file);

// An answer caught while UniNFe is still writing it. It waits for the next run like any
// file problem, but it is no fault of the file: nothing is written to the error log.
class EArquivoIncompleto : public EArquivoRetorno {
public:
    using EArquivoRetorno::EArquivoRetorno;
    const char* className() const noexcept override { return "EArquivoIncompleto"; }
};

// True when the XML answer at path is complete: its root element (the first element after
// a BOM, the declaration, comments and blanks) is closed at the end of the file, blanks
// after it allowed, or is empty-element tag. A file that cannot be opened is not complete.
bool answerIsComplete(const std::string& path);

// Throws EArquivoIncompleto when the answer at path is still being written: not complete,
// yet empty or begun as XML, and changed within the last two minutes. Every XML kind calls
// it before it reads anything: an answer cut after its status would otherwise be stored
// without its protocol. What is no XML at all, or was left unfinished long ago (UniNFe
// stopped in the middle), is handed to the kind as it stands, so that it reaches Erro and
// the user instead of waiting unseen until the next start deletes it.
void requireCompleteAnswer(const std::string& path);
