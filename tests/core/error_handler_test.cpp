// The global handler: errors escaping event handlers land in the log beside the
// executable; two database failures end the program.
#include "db/Firebird.h"
#include "errors/UnTratarExceptionSistema.h"
#include "support/Fakes.h"
#include "support/Installation.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <firebird/Interface.h>
#include <gtest/gtest.h>

namespace {

// Latin-1 maps every byte to one character, so the Windows-1252 log never fails to decode.
// Splitting on CRLF leaves an empty last piece after the final line break, which is removed:
// "a\r\nb\r\n" gives ["a", "b"].
std::vector<std::string> logLines(const std::string& path)
{
    const QString text = QString::fromLatin1(QByteArray::fromStdString(Installation::readFile(path)));
    auto lines = text.split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.toStdString());
    return out;
}

// What follows the "dd/mm/yyyy hh:mm:ss - " stamp.
std::string afterStamp(const std::string& line)
{
    // capturedLength() of the whole match is the stamp's length, so what follows it is kept. A
    // line with no stamp gets a visible "<no stamp>" prefix, so the mismatch shows in the failure.
    static const QRegularExpression stamp(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d - )");
    const auto m = stamp.match(QString::fromStdString(line));
    return m.hasMatch() ? line.substr(static_cast<std::size_t>(m.capturedLength())) : "<no stamp>" + line;
}

TEST(ErrorLog, IsNamedAfterTheExecutable)
{
    EXPECT_EQ(TException::logFileFor("/opt/m/tavlinMonitorDanfe.exe"), "/opt/m/tavlinMonitorDanfe.log");
    // A dot in a folder name is not taken for an extension: ".log" is appended to the last path
    // component.
    EXPECT_EQ(TException::logFileFor("/opt/m.d/tavlinMonitorDanfe"), "/opt/m.d/tavlinMonitorDanfe.log");
}

TEST(ErrorLog, EachErrorAppendsAFiveLineBlockInWindows1252)
{
    QTemporaryDir dir;
    const std::string exe = dir.path().toStdString() + "/monitor.exe";
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    TException handler(exe, &dialogs, &app);

    // The message has accented letters, so the encoding check below has bytes to look for.
    handler.pc_TratarException("frmPrincipal", "tavlin Monitor DANFE",
                               EConvertError("'abc' não é um número"));
    handler.pc_TratarException("frmPrincipal", "tavlin Monitor DANFE", std::runtime_error("segundo"));

    const std::string bytes = Installation::readFile(dir.path().toStdString() + "/monitor.log");
    // In Windows-1252, ã is the single byte E3 and é is E9. A UTF-8 log would hold two-byte
    // sequences here instead.
    EXPECT_NE(bytes.find("n\xE3o \xE9 um"), std::string::npos) << "written in Windows-1252";
    const auto lines = logLines(dir.path().toStdString() + "/monitor.log");
    // Each error writes a five-line block: a separator line, Form, Caption, Classe do Erro and
    // Mensagem do Erro. Two errors therefore give ten lines.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(afterStamp(lines[0]), std::string(75, '='));
    EXPECT_EQ(afterStamp(lines[1]), "Form: frmPrincipal");
    EXPECT_EQ(afterStamp(lines[2]), "Caption: tavlin Monitor DANFE");
    EXPECT_EQ(afterStamp(lines[3]), "Classe do Erro: EConvertError");
    EXPECT_EQ(afterStamp(lines[5]), std::string(75, '='));
    EXPECT_EQ(afterStamp(lines[8]), "Classe do Erro: std::runtime_error");
    EXPECT_EQ(afterStamp(lines[9]), "Mensagem do Erro: segundo");
    // Ordinary errors are only logged: they show no dialog and ask for no quit.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(app.quitRequests, 0);
}

TEST(ErrorLog, AnErrorFromATimerIsLoggedWithItsFormAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    TException handler(dir.path().toStdString() + "/monitor.exe", &dialogs, &app);

    // The handler takes Form and Caption from the timer's parent, that is its objectName and its
    // "caption" property.
    QObject form;
    form.setObjectName("frmPrincipal");
    form.setProperty("caption", QString::fromUtf8("tavlin Monitor DANFE"));
    QTimer timer(&form);
    timer.setSingleShot(true);
    // The exception is thrown from inside a slot and escapes into the event loop, where the global
    // handler has to catch it.
    QObject::connect(&timer, &QTimer::timeout, [] { throw EInOutError("File not found"); });
    QEventLoop loop;
    // The quit timer gives the zero-delay timer time to fire first. The loop returning at all
    // shows the program went on.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    timer.start(0);
    loop.exec();

    const auto lines = logLines(dir.path().toStdString() + "/monitor.log");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(afterStamp(lines[1]), "Form: frmPrincipal");
    EXPECT_EQ(afterStamp(lines[2]), "Caption: tavlin Monitor DANFE");
    EXPECT_EQ(afterStamp(lines[3]), "Classe do Erro: EInOutError");
    EXPECT_EQ(afterStamp(lines[4]), "Mensagem do Erro: File not found");
}

// A lost connection is told by the client's codes, whatever its text (the texts and codes
// are those a real server gives, see db_lost_connection_test.cpp).
TEST(ErrorLog, OnlyTheTwoDatabaseFailuresAndALostConnectionEndTheProgram)
{
    // raise feeds one error to the handler, and fatal says whether it must end the program. The
    // same -902 code with lower-case text and no client codes stays non-fatal, and so does an
    // EInOutError with similar text. This shows that neither the SQL code alone nor the wording
    // alone decides the outcome.
    struct Case {
        std::function<void(TException&)> raise;
        bool fatal;
    };
    const Case cases[] = {
        {[](TException& h) {
             h.pc_TratarException(
                 "f", "c", db::EIBInterBaseError("Dynamic SQL Error\nunprepared dynamic SQL", -901, 0));
         },
         true},
        {[](TException& h) {
             h.pc_TratarException("f", "c",
                                  db::EIBInterBaseError("Error reading data from the connection.", -902, 0));
         },
         true},
        {[](TException& h) {
             h.pc_TratarException("f", "c",
                                  db::EIBInterBaseError("Error writing data to the connection.", -902,
                                                        isc_net_write_err, {isc_net_write_err}));
         },
         true},
        {[](TException& h) {
             h.pc_TratarException(
                 "f", "c",
                 db::EIBInterBaseError("connection shutdown", -902, isc_att_shutdown, {isc_att_shutdown}));
         },
         true},
        {[](TException& h) {
             h.pc_TratarException("f", "c",
                                  db::EIBInterBaseError("lock conflict on no wait transaction", -913,
                                                        isc_lock_conflict, {isc_lock_conflict}));
         },
         false},
        {[](TException& h) { h.pc_TratarException("f", "c", EInOutError("Error reading data")); }, false},
        {[](TException& h) {
             h.pc_TratarException("f", "c", db::EIBInterBaseError("error reading data", -902, 0));
         },
         false},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case makes each log start empty, so every case expects exactly
        // five lines.
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        RecordingAppControl app;
        TException handler(dir.path().toStdString() + "/monitor.exe", &dialogs, &app);
        std::size_t linesWhenAsked = 0;
        // This counts the log lines at the moment the dialog appears, which proves that the block
        // was written before the user is told.
        dialogs.onShow = [&](const ShownMessage&) {
            linesWhenAsked = logLines(dir.path().toStdString() + "/monitor.log").size();
        };
        c.raise(handler);
        EXPECT_EQ(logLines(dir.path().toStdString() + "/monitor.log").size(), 5u);
        EXPECT_EQ(app.quitRequests, c.fatal ? 1 : 0);
        // ASSERT rather than EXPECT, so shown[0] is never read when no dialog was recorded.
        ASSERT_EQ(dialogs.shown.size(), c.fatal ? 1u : 0u);
        if (c.fatal) {
            EXPECT_EQ(linesWhenAsked, 5u) << "logged before the message";
            EXPECT_EQ(dialogs.shown[0].text,
                      "O sistema será finalizado automaticamente. Repita a operação e, caso o "
                      "problema persista, informe ao administrador do sistema.");
            EXPECT_EQ(dialogs.shown[0].title, "Aviso do Sistema");
            EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Error);
        }
    }
}

// Sets an environment variable for the life of the object (unset when value is null).
class ScopedEnv {
public:
    // Whether the variable was set, and its old value, are recorded before the change so the
    // destructor can undo it.
    ScopedEnv(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        // had_ separates a variable that was set to an empty value from one that was not set at
        // all, so each is restored as it was.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object. String literals do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// An installed monitor sits in a folder of root's: its log goes to the user's state
// folder instead of being lost. (A folder in the log's place refuses the file even to root.)
TEST(ErrorLog, GoesToTheUserStateFolderWhenTheExecutableFolderRefusesIt)
{
    struct Case {
        const char* stateHome;  // "@" stands for the temp folder; null: not set
        const char* expectedUnder;
    };
    const Case cases[] = {
        {"@/state", "state/tavlin-monitor-danfe/monitor.log"},
        {nullptr, "home/.local/state/tavlin-monitor-danfe/monitor.log"},
        {"relative/state", "home/.local/state/tavlin-monitor-danfe/monitor.log"},  // invalid, ignored
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        // A folder named like the log stands where the log beside the executable would go, so the
        // file cannot be created there.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("opt/monitor.log")));
        const QString stateHome = QString::fromUtf8(c.stateHome).replace(u'@', dir.path());
        // HOME points into the temporary folder, so the default ~/.local/state fallback stays
        // inside it.
        ScopedEnv home("HOME", (root + "/home").c_str());
        // A relative XDG_STATE_HOME is invalid under the XDG base directory rules, so the third
        // case expects the HOME default.
        ScopedEnv state("XDG_STATE_HOME", c.stateHome ? stateHome.toUtf8().constData() : nullptr);
        const std::string what = c.stateHome ? c.stateHome : "unset";
        ScriptedDialogs dialogs;
        RecordingAppControl app;
        // An executable with no extension still gets "monitor.log" beside it, and that name is
        // refused here.
        TException handler(root + "/opt/monitor", &dialogs, &app);
        EXPECT_EQ(handler.fallbackLogFile(), root + "/" + c.expectedUnder) << what;

        handler.pc_TratarException("frmPrincipal", "tavlin Monitor DANFE", std::runtime_error("sem acesso"));
        const auto lines = logLines(root + "/" + c.expectedUnder);
        ASSERT_EQ(lines.size(), 5u) << what;
        EXPECT_EQ(afterStamp(lines[1]), "Form: frmPrincipal");
        EXPECT_EQ(afterStamp(lines[4]), "Mensagem do Erro: sem acesso");
    }
}

TEST(ErrorLog, TheStateFolderIsNotUsedWhileTheLogBesideTheExecutableTakesIt)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ScopedEnv state("XDG_STATE_HOME", (root + "/state").c_str());
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    TException handler(root + "/monitor", &dialogs, &app);
    handler.pc_TratarException("f", "c", std::runtime_error("x"));
    EXPECT_EQ(logLines(root + "/monitor.log").size(), 5u);
    // While the log beside the executable can be written, the fallback file is never created.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(handler.fallbackLogFile())));
}

TEST(ErrorLog, ALogNoFolderTakesIsDropped)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // A plain file at the state folder's path stops that folder from being made. The executable's
    // own folder does not exist either, so no log can be written anywhere.
    Installation::writeFile(root + "/state", "a file where the state folder should be");
    ScopedEnv state("XDG_STATE_HOME", (root + "/state").c_str());
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    TException handler("/nonexistent-folder/monitor.exe", &dialogs, &app);
    handler.pc_TratarException("f", "c", std::runtime_error("x"));
    // A log that cannot be written anywhere is dropped: no dialog, no quit request, and nothing
    // escapes the handler.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(app.quitRequests, 0);
}

}  // namespace
