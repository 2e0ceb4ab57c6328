/*
 * Records escaped errors as timestamped blocks in a log named after the executable, and asks the
 * program to end after certain InterBase failures. The constructor publishes the object through a
 * file-scope pointer that instance() returns, and the same object's destructor clears it;
 * GuardedApplication reaches the handler that way. Each report goes from windowInQuestion to
 * writeBlock to pc_GravarLog, which appends one line at a time and falls back to the user's state
 * folder when the first log refuses the write. Every public entry point is noexcept and swallows
 * all exceptions, so logging never throws back into the event dispatch that called it.
 */
#include "errors/UnTratarExceptionSistema.h"

#include "errors/Errors.h"
#include "platform/Ansi.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <cstdio>
#include <filesystem>

namespace {
// The latest constructed TException replaces any earlier one here.
TException* g_instance = nullptr;

constexpr const char* kFatalText =
    "O sistema será finalizado automaticamente. Repita a operação e, caso o problema persista, "
    "informe ao administrador do sistema.";
}  // namespace

// The log path is fixed once. dialogs and app may be null: a fatal error is then still logged, but
// no box is shown and no quit is requested.
TException::TException(const std::string& executablePath, Dialogs* dialogs, AppControl* app)
    : FLogFile(logFileFor(executablePath)), dialogs_(dialogs), app_(app)
{
    g_instance = this;
}

TException::~TException()
{
    // Only the registered object clears the pointer. Destroying an older handler after a newer one
    // was built leaves the newer one reachable.
    if (g_instance == this)
        g_instance = nullptr;
}

TException* TException::instance()
{
    return g_instance;
}

std::string TException::logFileFor(const std::string& executablePath)
{
    const std::string name = platform::fileNameOf(executablePath);
    // Cuts the extension found in the file name alone, so dots in folder names are ignored.
    // Example: "/opt/m/monitor.bin" gives name "monitor.bin" and dot 7, so 11-7=4 characters are
    // cut, giving "/opt/m/monitor.log". A name without a dot, or one whose only dot is its first
    // character, keeps the whole path and gets ".log" added.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return executablePath + ".log";
    return executablePath.substr(0, executablePath.size() - (name.size() - dot)) + ".log";
}

std::string TException::fallbackLogFile() const
{
    const std::string folder = platform::userStateFolder(kStateFolderName);
    // Only FLogFile's file name is kept, so the fallback log has the same name inside the state
    // folder.
    return folder.empty() ? std::string() : platform::joinPath(folder, platform::fileNameOf(FLogFile));
}

namespace {

bool appendTo(const std::string& path, const std::string& bytes)
{
    // "ab" appends without text translation, so the CRLF goes out as given and lines from earlier
    // runs stay.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, because buffered bytes may fail to reach the file only at close.
    return std::fclose(f) == 0 && written;
}

}  // namespace

void TException::pc_GravarLog(const std::string& value) noexcept
{
    try {
        const std::string stamp = QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss").toStdString();
        const std::string line = platform::utf8ToAnsi(stamp + " - " + value) + "\r\n";
        if (appendTo(FLogFile, line))
            return;
        // An installed monitor's folder belongs to root: the user's state folder takes the
        // line rather than losing it.
        const std::string fallback = fallbackLogFile();
        if (fallback.empty())
            return;
        std::error_code ec;
        // The error_code overload does not throw. A folder that cannot be made shows up as a
        // failed append just below.
        std::filesystem::create_directories(platform::folderWithSeparatorOf(fallback), ec);
        appendTo(fallback, line);
    } catch (...) {
        // A line that no log takes is dropped.
    }
}

namespace {

bool parentlessWidget(const QObject* o)
{
    return o->isWidgetType() && !o->parent();
}

TException::WindowTest g_isWindow = parentlessWidget;

}  // namespace

void TException::setWindowTest(WindowTest test)
{
    // A null test restores the default instead of leaving a null function pointer to call.
    g_isWindow = test ? test : parentlessWidget;
}

std::pair<std::string, std::string> TException::windowInQuestion(const QObject* sender)
{
    // At each level a "caption" property wins over the window test, so a captioned object is
    // reported even when it is not a window.
    for (const QObject* o = sender; o; o = o->parent()) {
        const QVariant caption = o->property("caption");
        if (caption.isValid())
            return {o->objectName().toStdString(), caption.toString().toStdString()};
        if (g_isWindow(o))  // the nearest window
            return {o->objectName().toStdString(), o->property("windowTitle").toString().toStdString()};
    }
    // Reached when no ancestor matched. Example: an unnamed object with no captioned or window
    // ancestor is logged under its class name, with an empty caption.
    if (!sender)
        return {"Application", ""};
    const QString name = sender->objectName();
    return {name.isEmpty() ? sender->metaObject()->className() : name.toStdString(), ""};
}

void TException::writeBlock(const std::string& form, const std::string& caption, const std::string& className,
                            const std::string& message) noexcept
{
    // Each of the five lines gets its own timestamp; the 75 '=' characters mark where a block
    // starts.
    pc_GravarLog(std::string(75, '='));
    pc_GravarLog("Form: " + form);
    pc_GravarLog("Caption: " + caption);
    pc_GravarLog("Classe do Erro: " + className);
    pc_GravarLog("Mensagem do Erro: " + message);
}

void TException::pc_TratarException(const QObject* sender, const std::exception& e) noexcept
{
    try {
        const auto [form, caption] = windowInQuestion(sender);
        pc_TratarException(form, caption, e);
    } catch (...) {
    }
}

void TException::pc_TratarException(const std::string& formName, const std::string& caption,
                                    const std::exception& e) noexcept
{
    try {
        const std::string className = errorClassName(e);
        const std::string message = e.what();
        writeBlock(formName, caption, className, message);
        // A connection lost under any other text of the client is as final as a failed read.
        const bool fatal = className == "EIBInterBaseError" &&
                           (message.find("Error reading data") != std::string::npos ||
                            message.find("unprepared dynamic SQL") != std::string::npos || connectionLost(e));
        // Fatal only when the class name is exactly "EIBInterBaseError" and the message holds one
        // of the two texts or connectionLost accepts the error. The box is modal, so the quit
        // request follows once the user closes it.
        if (fatal) {
            if (dialogs_)
                dialogs_->messageBox(kFatalText, "Aviso do Sistema", MsgIcon::Error);
            if (app_)
                app_->requestQuit();
        }
    } catch (...) {
        // The handler must not fail into itself.
    }
}

void TException::pc_RegistrarErro(const QObject* sender, const std::exception& e) noexcept
{
    try {
        const auto [form, caption] = windowInQuestion(sender);
        // Same block as pc_TratarException, but the fatal check is never run.
        writeBlock(form, caption, errorClassName(e), e.what());
    } catch (...) {
    }
}

void TException::pc_TratarUnknown(const QObject* sender) noexcept
{
    try {
        const auto [form, caption] = windowInQuestion(sender);
        writeBlock(form, caption, "Exception", "Erro desconhecido");
    } catch (...) {
    }
}
