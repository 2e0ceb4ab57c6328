#include "errors/UnTratarExceptionSistema.h"

#include "errors/Errors.h"
#include "platform/Ansi.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <cstdio>

namespace {
TException* g_instance = nullptr;

constexpr const char* kFatalText =
    "O sistema será finalizado automaticamente. Repita a operação e, caso o problema persista, "
    "informe ao administrador do sistema.";
}  // namespace

TException::TException(const std::string& executablePath, Dialogs* dialogs, AppControl* app)
    : FLogFile(logFileFor(executablePath)), dialogs_(dialogs), app_(app)
{
    g_instance = this;
}

TException::~TException()
{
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
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return executablePath + ".log";
    return executablePath.substr(0, executablePath.size() - (name.size() - dot)) + ".log";
}

void TException::pc_GravarLog(const std::string& value) noexcept
{
    try {
        const std::string stamp = QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss").toStdString();
        const std::string line = platform::utf8ToAnsi(stamp + " - " + value) + "\r\n";
        if (std::FILE* f = std::fopen(FLogFile.c_str(), "ab")) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    } catch (...) {
        // A log that cannot be written is dropped.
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
    g_isWindow = test ? test : parentlessWidget;
}

std::pair<std::string, std::string> TException::windowInQuestion(const QObject* sender)
{
    for (const QObject* o = sender; o; o = o->parent()) {
        const QVariant caption = o->property("caption");
        if (caption.isValid())
            return {o->objectName().toStdString(), caption.toString().toStdString()};
        if (g_isWindow(o))  // the nearest window
            return {o->objectName().toStdString(), o->property("windowTitle").toString().toStdString()};
    }
    if (!sender)
        return {"Application", ""};
    const QString name = sender->objectName();
    return {name.isEmpty() ? sender->metaObject()->className() : name.toStdString(), ""};
}

void TException::writeBlock(const std::string& form, const std::string& caption, const std::string& className,
                            const std::string& message) noexcept
{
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
        const bool fatal =
            className == "EIBInterBaseError" && (message.find("Error reading data") != std::string::npos ||
                                                 message.find("unprepared dynamic SQL") != std::string::npos);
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
