#pragma once
// Problems of one answer file, as opposed to problems of the monitor.
//
// An answer that lacks a value its statement needs (an empty status, a name too short to
// carry an invoice number, a file still being written) is a problem of that file: the
// cycle leaves it in Retorno, skips it for the rest of the run, writes it once to the
// error log and goes on with the others. The same holds for a row the ERP holds locked.
#include "errors/Errors.h"

#include <cstdint>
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

// Throws EArquivoRetorno when value is empty.
const std::string& requireValue(const std::string& value, const char* what, const std::string& file);
