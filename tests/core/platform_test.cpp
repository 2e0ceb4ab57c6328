// The platform layer where the tests need Qt: other processes, the executable's path as Qt
// sees it. What runs without Qt (and so also under Wine) is in tests/platform.
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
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

namespace {

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// ---------------------------------------------------------------- paths

TEST(PlatformPaths, ExecutablePathIsThisProgram)
{
    const std::string path = platform::executablePath();
    EXPECT_TRUE(platform::fileExists(path)) << path;
    EXPECT_EQ(QFileInfo(QFile::decodeName(path.c_str())).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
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

// The caller learns whether the program really started: an updater that cannot start must
// not end the monitor.
TEST(PlatformSignals, AProgramThatCannotStartIsReportedAsSuch)
{
    QTemporaryDir dir;
    EXPECT_FALSE(platform::startDetachedProgram(dir.path().toStdString() + "/missing-program", {}));
    const std::string notExecutable = dir.path().toStdString() + "/plain.txt";
    std::ofstream(notExecutable) << "text";
    EXPECT_FALSE(platform::startDetachedProgram(notExecutable, {}));
    EXPECT_TRUE(platform::startDetachedProgram("/bin/true", {}));
}
#endif
