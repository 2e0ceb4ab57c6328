// The platform layer against real files, folders and processes.
#include "platform/Ansi.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProfileIni.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::string dirPath(const QTemporaryDir& dir)
{
    return QFile::encodeName(dir.path()).toStdString();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- profile strings

struct IniCase {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;  // the default is "<default>"
};

class PlatformIniFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path() const { return joinIni("test.ini"); }
    std::string joinIni(const char* name) const { return platform::joinPath(dirPath(dir), name); }
};

class PlatformIni : public PlatformIniFile, public ::testing::WithParamInterface<IniCase> {};

TEST_P(PlatformIni, ReadsLikeTheProfileApi)
{
    const IniCase& c = GetParam();
    writeBytes(path(), c.content);
    EXPECT_EQ(platform::readProfileString(path(), c.section, c.key, "<default>"), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformIni,
    ::testing::Values(
        IniCase{"names ignore case", "[Geral]\nCaminho=C:\\Dados\n", "GERAL", "caMINho", "C:\\Dados"},
        IniCase{"blanks around names and value", "  [ Geral ]  \n \t Caminho \t=  valor final \t\n", "Geral",
                "Caminho", "valor final"},
        IniCase{"one pair of double quotes", "[G]\nK=\"\"abc\"\"\n", "G", "K", "\"abc\""},
        IniCase{"one pair of single quotes", "[G]\nK= 'abc' \n", "G", "K", "abc"},
        IniCase{"quotes keep inner blanks", "[G]\nK=\" a \"\n", "G", "K", " a "},
        IniCase{"unmatched quotes stay", "[G]\nK=\"abc'\n", "G", "K", "\"abc'"},
        IniCase{"a lone quote stays", "[G]\nK=\"\n", "G", "K", "\""},
        IniCase{"semicolon inside a value", "[G]\nK=a;b ; c\n", "G", "K", "a;b ; c"},
        IniCase{"equals sign inside a value", "[G]\nK=a=b\n", "G", "K", "a=b"},
        IniCase{"comment lines", "[G]\n;K=commented\n  ; K=too\nK=real\n", "G", "K", "real"},
        IniCase{"empty value is not the default", "[G]\nK=\n", "G", "K", ""},
        IniCase{"line without equals", "[G]\nK\n", "G", "K", "<default>"},
        IniCase{"missing section", "[G]\nK=1\n", "H", "K", "<default>"},
        IniCase{"missing key", "[G]\nK=1\n", "G", "L", "<default>"},
        IniCase{"key of another section", "[A]\nK=1\n[B]\nX=2\n", "B", "K", "<default>"},
        IniCase{"key before any section", "K=0\n[G]\nX=1\n", "G", "K", "<default>"},
        IniCase{"first key wins", "[G]\nK=1\nk=2\n", "G", "K", "1"},
        IniCase{"first section wins", "[G]\nX=1\n[g]\nK=2\n", "G", "K", "<default>"},
        IniCase{"CRLF and BOM", "\xEF\xBB\xBF[Geral]\r\nK=v\r\nL=w\r\n", "Geral", "L", "w"},
        IniCase{"BOM before the first section", "\xEF\xBB\xBF[Geral]\r\nK=v\r\n", "geral", "k", "v"},
        IniCase{"line stops at NUL", "[G]\nK=ab\0cd\nL=e\n"s, "G", "K", "ab"},
        IniCase{"lines after a NUL", "[G]\nK=ab\0cd\nL=e\n"s, "G", "L", "e"},
        IniCase{"Windows-1252 bytes unchanged", "[G]\nPasta=C:\\Pasta A\xE7\xE3o\\\n", "G", "Pasta",
                "C:\\Pasta A\xE7\xE3o\\"},
        IniCase{"UTF-16 file read in ANSI",
                "\xFF\xFE[\0G\0]\0\r\0\n\0K\0=\0A\0\xE7\0\xE3\0o\0\xAC\x20\r\0\n\0"s, "G", "K",
                "A\xE7\xE3o\x80"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(PlatformIniFile, LongValuesAreCutAfterTheQuotesGo)
{
    writeBytes(path(), "[G]\nK=" + std::string(5000, 'x') + "\nQ=\"" + std::string(3000, 'y') + "\"\n");
    EXPECT_EQ(platform::readProfileString(path(), "G", "K"), std::string(platform::kProfileValueMax, 'x'));
    EXPECT_EQ(platform::readProfileString(path(), "G", "Q"), std::string(platform::kProfileValueMax, 'y'));
}

TEST_F(PlatformIniFile, MissingOrUnreadableFileGivesTheDefault)
{
    EXPECT_EQ(platform::readProfileString(joinIni("none.ini"), "G", "K", "d"), "d");
    EXPECT_EQ(platform::readProfileString(dirPath(dir), "G", "K", "d"), "d");  // a folder
}

TEST_F(PlatformIniFile, GarbageFileDoesNotBreakTheReader)
{
    std::mt19937 random(20240611);
    std::string garbage;
    const std::string alphabet = "[]=;\"' \t\r\n\0abcK\xFF\xFE\xEF\xBB\xBF"s;
    for (int i = 0; i < 200000; ++i)
        garbage += (i % 3 == 0) ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    writeBytes(path(), garbage);
    for (const char* section : {"a", "b", "", "c"}) {
        for (const char* key : {"K", "a", ""})
            EXPECT_LE(platform::readProfileString(path(), section, key).size(), platform::kProfileValueMax);
    }
    writeBytes(path(), "\xFF\xFE" + garbage);
    EXPECT_LE(platform::readProfileString(path(), "a", "K").size(), platform::kProfileValueMax);
}

// ---------------------------------------------------------------- ANSI codec

struct AnsiPair {
    const char* utf8;
    const char* ansi;
};

class PlatformAnsi : public ::testing::TestWithParam<AnsiPair> {};

TEST_P(PlatformAnsi, ConvertsBothWays)
{
    EXPECT_EQ(platform::utf8ToAnsi(GetParam().utf8), GetParam().ansi);
    EXPECT_EQ(platform::ansiToUtf8(GetParam().ansi), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformAnsi,
                         ::testing::Values(AnsiPair{"plain ASCII\r\n", "plain ASCII\r\n"},
                                           AnsiPair{"Confirmações", "Confirma\xE7\xF5"
                                                                    "es"},
                                           AnsiPair{"€ 1.000,00", "\x80 1.000,00"},
                                           AnsiPair{"“Ação” – Œuvre Ÿ ‰ ™ š",
                                                    "\x93"
                                                    "A\xE7\xE3o\x94 \x96 \x8Cuvre \x9F \x89 \x99 \x9A"},
                                           AnsiPair{"ÿ ß ª º ° ±", "\xFF \xDF \xAA \xBA \xB0 \xB1"}));

TEST(PlatformAnsiEdges, UnmappableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(platform::utf8ToAnsi("日本 ā 😀"), "?? ? ?");
}

TEST(PlatformAnsiEdges, InvalidUtf8PassesAsAnsiBytes)
{
    const std::string cases[] = {
        "C:\\Pasta A\xE7\xE3o\\",  // already Windows-1252
        "\x80",                    // stray continuation byte
        "\xC0\xAF",                // overlong '/'
        "\xE2\x82",                // cut short
        "\xED\xA0\x80",            // surrogate
        "\xF5\x80\x80\x80",        // beyond U+10FFFF
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(platform::utf8ToAnsi(bytes), bytes);
    EXPECT_EQ(platform::utf8ToAnsi("Sa\xED"
                                   "da: ação"),
              "Sa\xED"
              "da: a\xE7\xE3o");  // mixed
}

TEST(PlatformAnsiEdges, EveryDefinedByteSurvivesTheRoundTrip)
{
    for (int b = 1; b < 256; ++b) {
        const std::string ansi(1, static_cast<char>(b));
        const std::string utf8 = platform::ansiToUtf8(ansi);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            EXPECT_EQ(utf8, "\xEF\xBF\xBD") << b;
        else
            EXPECT_EQ(platform::utf8ToAnsi(utf8), ansi) << b;
    }
}

// ---------------------------------------------------------------- paths

TEST(PlatformPaths, JoinsAndSplits)
{
    const std::string sep(1, platform::kPathSeparator);
    EXPECT_EQ(platform::joinPath("a", "b.xml"), "a" + sep + "b.xml");
    EXPECT_EQ(platform::joinPath("a" + sep, "b.xml"), "a" + sep + "b.xml");
    EXPECT_EQ(platform::fileNameOf("x" + sep + "y" + sep + "b.xml"), "b.xml");
    EXPECT_EQ(platform::fileNameOf("b.xml"), "b.xml");
    EXPECT_EQ(platform::folderWithSeparatorOf("x" + sep + "b.xml"), "x" + sep);
    EXPECT_EQ(platform::folderWithSeparatorOf("b.xml"), "");
}

TEST(PlatformPaths, ExecutablePathIsThisProgram)
{
    const std::string path = platform::executablePath();
    EXPECT_TRUE(platform::fileExists(path)) << path;
    EXPECT_EQ(QFileInfo(QFile::decodeName(path.c_str())).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

// ---------------------------------------------------------------- masks and listings

struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

class PlatformMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PlatformMask, MatchesLikeWindows)
{
    EXPECT_EQ(platform::matchesMask(GetParam().name, GetParam().mask), GetParam().matches)
        << GetParam().mask << " ~ " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformMask,
    ::testing::Values(
        MaskCase{"*-rec.xml*", "000000000000420-pro-rec.xml", true},
        MaskCase{"*-rec.xml*", "x-REC.XML", true}, MaskCase{"*-rec.xml*", "x-rec.xml.tmp", true},
        MaskCase{"*-rec.xml*", "x-rec.xm", false}, MaskCase{"*-rec.xml*", "rec.xml", false},
        MaskCase{"NFe*-num-lot.xml*", "NFe35240612345678000190550010000012341000012345-num-lot.xml", true},
        MaskCase{"NFe*-num-lot.xml*", "nfe1-NUM-LOT.xml", true},
        MaskCase{"NFe*-num-lot.xml*", "000000000000042-num-lot.xml", false},
        MaskCase{"*uninfe-alt-con.err*", "20240611T101010-uninfe-alt-con.err", true},
        MaskCase{"*uninfe-alt-con.err*", "uninfe-alt-con.err", true},
        MaskCase{"*uninfe-alt-con.err*", "uninfe-alt-con.er", false}, MaskCase{"?.txt", "a.txt", true},
        MaskCase{"?.txt", "ab.txt", false}, MaskCase{"?.txt", ".txt", false}, MaskCase{"*ab", "aab", true},
        MaskCase{"a*b*c", "aXbYbZc", true}, MaskCase{"a*b*c", "acb", false}, MaskCase{"*.*", "README", true},
        MaskCase{"*", "", true}, MaskCase{"", "x", false}));

class PlatformFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string at(const std::string& name) const { return platform::joinPath(dirPath(dir), name); }
};

TEST_F(PlatformFiles, ListsMatchingFilesSortedWithoutRegardToCase)
{
    for (const char* name : {"b-rec.xml", "a-rec.xml", "C-REC.XML", "A-rec.xml", "x.txt", ".h-rec.xml"})
        writeBytes(at(name), name);
    ASSERT_TRUE(platform::createDirectory(at("d-rec.xml")));

    const std::vector<std::string> expected = {"A-rec.xml", "a-rec.xml", "b-rec.xml", "C-REC.XML"};
    EXPECT_EQ(platform::listFiles(dirPath(dir), "*-rec.xml*"), expected);
    EXPECT_EQ(platform::listFiles(dirPath(dir), "*.*").size(), 5u);
    EXPECT_TRUE(platform::listFiles(dirPath(dir), "").empty());
    EXPECT_TRUE(platform::listFiles(at("missing"), "*").empty());
}

TEST_F(PlatformFiles, MoveReplacesOnlyWhenAsked)
{
    writeBytes(at("from"), "new");
    writeBytes(at("to"), "old");
    EXPECT_FALSE(platform::moveFile(at("from"), at("to"), false));
    EXPECT_EQ(readBytes(at("from")), "new");
    EXPECT_EQ(readBytes(at("to")), "old");

    EXPECT_TRUE(platform::moveFile(at("from"), at("to"), true));
    EXPECT_FALSE(platform::fileExists(at("from")));
    EXPECT_EQ(readBytes(at("to")), "new");

    EXPECT_TRUE(platform::moveFile(at("to"), at("elsewhere"), false));
    EXPECT_EQ(readBytes(at("elsewhere")), "new");
    EXPECT_FALSE(platform::moveFile(at("to"), at("again"), true));  // source gone
}

TEST_F(PlatformFiles, CopyFailsIfAskedWhenTheTargetExists)
{
    writeBytes(at("from"), "new");
    writeBytes(at("to"), "old");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(at("from"), old);

    EXPECT_FALSE(platform::copyFile(at("from"), at("to"), true));
    EXPECT_EQ(readBytes(at("to")), "old");

    EXPECT_TRUE(platform::copyFile(at("from"), at("to"), false));
    EXPECT_EQ(readBytes(at("to")), "new");
    EXPECT_EQ(readBytes(at("from")), "new");
    EXPECT_EQ(platform::lastWriteTime(at("to")), platform::lastWriteTime(at("from")));
    EXPECT_FALSE(platform::copyFile(at("missing"), at("x"), false));
}

TEST_F(PlatformFiles, CreatesOneLevelAndDeletesOnlyFiles)
{
    EXPECT_TRUE(platform::createDirectory(at("Retorno")));
    EXPECT_TRUE(platform::directoryExists(at("Retorno")));
    EXPECT_FALSE(platform::fileExists(at("Retorno")));
    EXPECT_FALSE(platform::createDirectory(at("Retorno")));  // already there
    EXPECT_FALSE(platform::createDirectory(platform::joinPath(at("Empresa"), "Retorno")));
    EXPECT_FALSE(platform::directoryExists(at("Empresa")));

    writeBytes(at("f.xml"), "x");
    EXPECT_TRUE(platform::fileExists(at("f.xml")));
    EXPECT_FALSE(platform::directoryExists(at("f.xml")));
    EXPECT_FALSE(platform::deleteFile(at("Retorno")));
    EXPECT_TRUE(platform::directoryExists(at("Retorno")));
    EXPECT_TRUE(platform::deleteFile(at("f.xml")));
    EXPECT_FALSE(platform::fileExists(at("f.xml")));
    EXPECT_FALSE(platform::lastWriteTime(at("f.xml")).has_value());
}

TEST_F(PlatformFiles, LastWriteTimeIsTheFileClock)
{
    writeBytes(at("f.xml"), "x");
    const auto written = platform::lastWriteTime(at("f.xml"));
    ASSERT_TRUE(written.has_value());
    const auto skew = std::chrono::abs(std::chrono::system_clock::now() - *written);
    EXPECT_LT(skew, std::chrono::seconds(60));
}

// ---------------------------------------------------------------- single instance

std::string uniqueKey()
{
    return "platform-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Starts the helper holding the guard for key; returns once it said "held".
void startHolder(QProcess& holder, const std::string& key)
{
    holder.start(QStringLiteral(MONITOR_TEST_HELPER),
                 {QStringLiteral("hold-instance"), QString::fromStdString(key)});
    ASSERT_TRUE(holder.waitForStarted(10000));
    while (!holder.canReadLine())
        ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");
}

TEST(PlatformSingleInstance, SecondGuardWaitsForTheFirstToGo)
{
    const std::string key = uniqueKey();
    auto first = std::make_unique<platform::SingleInstanceGuard>(key);
    platform::SingleInstanceGuard second(key);
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire());  // asking again keeps it
    EXPECT_FALSE(second.acquire());
    first.reset();
    EXPECT_TRUE(second.acquire());
    EXPECT_TRUE(platform::SingleInstanceGuard(uniqueKey()).acquire());  // other keys are free
}

TEST(PlatformSingleInstance, AnotherProcessHoldsItUntilItEnds)
{
    const std::string key = uniqueKey();
    QProcess holder;
    startHolder(holder, key);
    platform::SingleInstanceGuard guard(key);
    EXPECT_FALSE(guard.acquire());

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_TRUE(guard.acquire());

    QProcess refused;  // and now the other process is the second one
    refused.start(QStringLiteral(MONITOR_TEST_HELPER),
                  {QStringLiteral("hold-instance"), QString::fromStdString(key)});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_EQ(refused.readAllStandardOutput().trimmed(), "refused");
}

TEST(PlatformSingleInstance, LockHeldForHoursStaysHeld)
{
    const std::string key = uniqueKey();
    QProcess holder;
    startHolder(holder, key);
    // Age the lock file as if the monitor had been running all day.
    int aged = 0;
    for (const QString& folder : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()}) {
        if (folder.isEmpty())
            continue;
        for (const QFileInfo& file :
             QDir(folder).entryInfoList({QString::fromStdString(key) + u'*'}, QDir::Files)) {
            std::filesystem::last_write_time(QFile::encodeName(file.filePath()).toStdString(),
                                             std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(8));
            ++aged;
        }
    }
    ASSERT_GT(aged, 0);
    platform::SingleInstanceGuard guard(key);
    EXPECT_FALSE(guard.acquire());
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
}

TEST(PlatformSingleInstance, KilledHolderDoesNotBlock)
{
    const std::string key = uniqueKey();
    QProcess holder;
    startHolder(holder, key);
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    platform::SingleInstanceGuard guard(key);
    EXPECT_TRUE(guard.acquire());
}

// ---------------------------------------------------------------- processes

bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(PlatformProcessList, FindsThisProgram)
{
    const auto names = platform::makeSystemProcessList()->executables();
    const QFileInfo self(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(listed(names, QFile::encodeName(self.fileName()).toStdString()));
    EXPECT_TRUE(listed(names, QFile::encodeName(self.filePath()).toStdString()));
}

TEST(PlatformProcessList, FindsAScriptByItsFileName)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("tavlinEmpresa.exe"));
    writeBytes(QFile::encodeName(script).toStdString(), "#!/bin/sh\nwhile :; do sleep 1; done\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess erp;
    erp.start(script, {});
    ASSERT_TRUE(erp.waitForStarted(10000));

    const auto names = platform::makeSystemProcessList()->executables();
    EXPECT_TRUE(listed(names, "tavlinEmpresa.exe"));
    EXPECT_TRUE(listed(names, QFile::encodeName(script).toStdString()));
    erp.kill();
    erp.waitForFinished(10000);
}

}  // namespace

#ifdef __linux__
// A termination signal is read on the event loop, where the monitor decides what to do,
// not by a handler some library installed. A signal sent before anyone reads it waits.
TEST(PlatformSignals, TerminationSignalsReachTheEventLoop)
{
    platform::blockTerminationSignals();
    std::vector<int> received;
    {
        platform::TerminationSignals termination([&](int signal) { received.push_back(signal); });
        ASSERT_TRUE(termination.active());
        for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
            std::raise(signal);
            for (int i = 0; i < 200 && received.size() < 1; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            ASSERT_EQ(received, std::vector<int>{signal});
            received.clear();
        }
    }
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGHUP, SIGTERM, SIGINT})
        sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// A program the monitor starts must not inherit the blocked termination signals (the mask
// survives fork and exec): a logout or `kill` could not end it.
TEST(PlatformSignals, ProgramsStartedGetTheTerminationSignalsUnblocked)
{
    platform::blockTerminationSignals();
    QTemporaryDir dir;
    const std::string out = dir.path().toStdString() + "/status";
    // cp reads its own status (no shell in between: a shell may reset its mask itself).
    ASSERT_TRUE(platform::startDetachedProgram("/bin/cp", {"/proc/self/status", out}));
    std::string line;
    for (int i = 0; i < 400 && line.empty(); ++i) {
        QThread::msleep(25);
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = text.find("SigBlk:");
        const auto end = at == std::string::npos ? at : text.find('\n', at);
        if (end != std::string::npos)
            line = text.substr(at, end - at);
    }
    ASSERT_FALSE(line.empty());
    const unsigned long long blocked = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    const unsigned long long termination =
        (1ULL << (SIGHUP - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    EXPECT_EQ(blocked & termination, 0ULL) << line;

    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGHUP, SIGTERM, SIGINT})
        sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
#endif
