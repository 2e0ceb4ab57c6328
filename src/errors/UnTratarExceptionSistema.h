#pragma once
// The application-wide error handler and its log.
//
// Errors that escape an event handler (a timer, a button, a menu, a window event, the
// creation of the main window) end here: a five-line block is appended to the log beside
// the executable and the program goes on, except for two database failures, after which
// the user is told and the program ends (and after a lost database connection, whatever
// the client's text for it).
#include "interaction/Dialogs.h"

#include <exception>
#include <functional>
#include <string>

#include <QEvent>
#include <QObject>

// The folder name of the user's state folder that takes the log when the executable's
// folder does not (the package's name).
inline constexpr const char* kStateFolderName = "tavlin-monitor-danfe";

class TException {
public:
    // executablePath: the log is this path with its extension replaced by ".log".
    TException(const std::string& executablePath, Dialogs* dialogs, AppControl* app);
    ~TException();
    TException(const TException&) = delete;
    TException& operator=(const TException&) = delete;

    std::string FLogFile;

    static std::string logFileFor(const std::string& executablePath);

    // Where the lines go when the log beside the executable cannot be written (an
    // installation folder that belongs to root): the log's name in the user's state folder,
    // ~/.local/state/tavlin-monitor-danfe/ (%LOCALAPPDATA% on Windows). Empty when the
    // environment names no such folder.
    std::string fallbackLogFile() const;

    // Appends one line "dd/mm/yyyy hh:mm:ss - value" (value UTF-8; written in Windows-1252,
    // CRLF), beside the executable or else in the fallback log. A line that neither takes
    // is dropped: the handler must never fail into itself.
    void pc_GravarLog(const std::string& value) noexcept;

    // The five-line block, then the fatal-error rule. sender is the object that reported
    // the error; the window in question is the first form found from it upwards.
    void pc_TratarException(const QObject* sender, const std::exception& e) noexcept;
    void pc_TratarException(const std::string& formName, const std::string& caption,
                            const std::exception& e) noexcept;
    // The five-line block only, without the fatal-error rule: for errors that a caller has
    // already dealt with and wants on record.
    void pc_RegistrarErro(const QObject* sender, const std::exception& e) noexcept;
    // An escaped value that is not a std::exception.
    void pc_TratarUnknown(const QObject* sender) noexcept;

    // The form and caption logged for an object: the object itself when it is a form (a
    // window, or an object carrying a "caption" property such as the main window class),
    // else the nearest such parent; failing both, the object's name and no caption.
    static std::pair<std::string, std::string> windowInQuestion(const QObject* sender);

    // What counts as a window. The widgets know (QWidget::isWindow(): a dialog with a parent,
    // such as the company picker, is a window of its own); the program sets their test.
    // Until then: a widget without a parent.
    using WindowTest = bool (*)(const QObject*);
    static void setWindowTest(WindowTest test);

    // The single handler of the running program (null before one is created).
    static TException* instance();

private:
    void writeBlock(const std::string& form, const std::string& caption, const std::string& className,
                    const std::string& message) noexcept;

    Dialogs* dialogs_;
    AppControl* app_;
};

// An application type whose notify() hands every escaping error to the handler, instead
// of letting Qt terminate the program. Base is QCoreApplication or QApplication.
template <class Base>
class GuardedApplication : public Base {
public:
    using Base::Base;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return Base::notify(receiver, event);
        } catch (const std::exception& e) {
            if (auto* h = TException::instance())
                h->pc_TratarException(receiver, e);
        } catch (...) {
            if (auto* h = TException::instance())
                h->pc_TratarUnknown(receiver);
        }
        return false;
    }
};
