#pragma once
// The error types of the monitor. Every error carries the class name under which it is
// logged ("Classe do Erro: ...") and matched by the fatal-error rules, so the names keep
// the ones the installations' logs and support staff know.
#include <exception>
#include <stdexcept>
#include <string>

class MonitorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* className() const noexcept { return "Exception"; }
    // The database connection is gone (the server stopped, the network failed, the database
    // or the attachment shut down): nothing more can be done on it. Database errors say so.
    virtual bool connectionLost() const noexcept { return false; }
};

// A file that cannot be opened, read or written; path names it when it is known.
class EInOutError : public MonitorError {
public:
    explicit EInOutError(const std::string& message, std::string path = {})
        : MonitorError(message), path_(std::move(path))
    {
    }
    const char* className() const noexcept override { return "EInOutError"; }
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

// A text that should be a number or a date and is not.
class EConvertError : public MonitorError {
public:
    using MonitorError::MonitorError;
    const char* className() const noexcept override { return "EConvertError"; }
};

// The class name of any error: ours by its own name, others by their C++ type.
std::string errorClassName(const std::exception& e);

// Whether the error says the database connection is gone (MonitorError::connectionLost).
bool connectionLost(const std::exception& e);
