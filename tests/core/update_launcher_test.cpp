// Launcher files, desktop shortcut and master folder, in real temp folders; the desktop is a
// folder of the test named through the XDG user-dirs configuration.
#include "core/update_support.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/ProgramLauncher.h"
#include "support/Installation.h"
#include "update/UnFuncaoTavlin.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// An executable folder, an update folder and a desktop of the test's own.
struct LauncherRig {
    // Members are built in declaration order, so dir is created before base reads dir.path(). HOME
    // and XDG_CONFIG_HOME then point inside the temporary folder, so the desktop lookup reads the
    // test's own user-dirs file and never the real user's.
    explicit LauncherRig(const std::string& exeFolderName, const std::string& executable)
        : base(dir.path().toStdString()), exeFolder(base + "/" + exeFolderName), desktop(base + "/Mesa"),
          home("HOME", base + "/home"), config("XDG_CONFIG_HOME", base + "/config")
    {
        std::filesystem::create_directories(exeFolder);
        std::filesystem::create_directories(base + "/Update");
        std::filesystem::create_directories(desktop);
        std::filesystem::create_directories(base + "/home");
        // Names Mesa as the desktop folder. The file goes under base/config, which XDG_CONFIG_HOME
        // now points to, and its line is the only desktop setting the lookup can find.
        Installation::writeFile(base + "/config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
        Installation::writeFile(exeFolder + "/" + executable, "");
        // Records the server INI and executable paths that the launcher helpers work from.
        // Afterwards launcherExecutablePath() and launcherConfigurationPath() resolve inside
        // exeFolder, so every test must build the rig before calling them.
        Pc_DefinePastasAtualizacao(base + "/Dados/SERVIDOR.INI", exeFolder + "/" + executable);
    }
    std::string shortcut(const std::string& program) const
    {
        // The shortcut is named after the program without ".exe". For example, monitor.exe gives
        // Mesa/Novo monitor.desktop.
        return desktop + "/Novo " + program + ".desktop";
    }

    // Must stay declared before base: moving it below would make base read a directory that has
    // not been constructed yet.
    QTemporaryDir dir;
    std::string base, exeFolder, desktop;
    // Destroyed before the strings and dir, so the environment is restored before the temporary
    // folder is removed.
    ScopedEnv home, config;
};

// A launcher with no configuration file next to it is deleted, and no shortcut is made.
TEST(UpdateLauncher, WithoutConfigurationOnlyTheLauncherGoes)
{
    LauncherRig rig("Monitor", "monitor.exe");
    Installation::writeFile(launcherExecutablePath(), "launcher");
    Pc_VerificaArquivosExec();
    EXPECT_FALSE(Installation::exists(rig.exeFolder + "/Exec-monitor.exe"));
    EXPECT_TRUE(std::filesystem::is_empty(rig.desktop));
}

TEST(UpdateLauncher, ConfigurationPutsAShortcutOnTheDesktopAndBothFilesGo)
{
    struct Case {
        std::string executable, launcher, configuration, program;
    };
    // Covers a name ending in .exe and one with no extension. The launcher is "Exec-" plus the
    // executable name, and the configuration swaps ".exe" for ".ini" or appends it:
    // Exec-monitor.exe gives Exec-monitor.ini, and Exec-tavlinMonitorDanfe gives
    // Exec-tavlinMonitorDanfe.ini.
    const Case cases[] = {
        {"monitor.exe", "Exec-monitor.exe", "Exec-monitor.ini", "monitor"},
        {"tavlinMonitorDanfe", "Exec-tavlinMonitorDanfe", "Exec-tavlinMonitorDanfe.ini",
         "tavlinMonitorDanfe"},
    };
    for (const auto& c : cases) {
        LauncherRig rig("Monitor", c.executable);
        EXPECT_EQ(launcherExecutablePath(), rig.exeFolder + "/" + c.launcher);
        EXPECT_EQ(launcherConfigurationPath(), rig.exeFolder + "/" + c.configuration);
        Installation::writeFile(launcherExecutablePath(), "launcher");
        Installation::writeFile(launcherConfigurationPath(), "[configuracao]\r\n");
        // An existing shortcut is overwritten: the checks below find the new entry's lines, not
        // this text.
        Installation::writeFile(rig.shortcut(c.program), "an older shortcut");
        Pc_VerificaArquivosExec();
        EXPECT_FALSE(Installation::exists(rig.exeFolder + "/" + c.launcher)) << c.executable;
        EXPECT_FALSE(Installation::exists(rig.exeFolder + "/" + c.configuration)) << c.executable;
        const std::string entry = Installation::readFile(rig.shortcut(c.program));
        // Each key is searched with a newline on both sides. This means it must start its own line
        // and end in a bare LF, not CRLF.
        EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nName=Novo " + c.program + "\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nComment=" + c.program + "\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nExec=\"" + rig.exeFolder + "/" + c.executable + "\"\n"), std::string::npos)
            << entry;
        // The test requires the shortcut file to carry the executable bit.
        EXPECT_TRUE(QFileInfo(QString::fromStdString(rig.shortcut(c.program))).isExecutable());
    }
}

TEST(UpdateLauncher, ShortcutQuotesTheProgramPath)
{
    // A folder name with $ and % exercises escaping in the quoted Exec value.
    LauncherRig rig("Meu $Monitor 100%", "monitor.exe");
    // An empty configuration file is enough to produce the shortcut, even with no launcher
    // executable present.
    Installation::writeFile(launcherConfigurationPath(), "");
    Pc_VerificaArquivosExec();
    const std::string entry = Installation::readFile(rig.shortcut("monitor"));
    // The C++ literal "\\\\$" is the text \\$. Under the Desktop Entry rules, $ inside quotes gets
    // a backslash, which is itself doubled, and % becomes %% because it starts field codes. So
    // "Meu $Monitor 100%" must appear as "Meu \\$Monitor 100%%".
    EXPECT_NE(entry.find("\nExec=\"" + rig.base + "/Meu \\\\$Monitor 100%%/monitor.exe\"\n"),
              std::string::npos)
        << entry;
}

TEST(UpdateLauncher, ErpExecutablesFillTheUpdateFolderFromTheMasterFolder)
{
    struct Case {
        std::string executable;
        bool copies;
    };
    // Copying is expected for tavlinEmpresa.exe and tavlinEmpresa4.exe. It is not expected for
    // monitor.exe or for the capitalised TavlinEmpresa.exe, so the name match is case-sensitive.
    const Case cases[] = {{"tavlinEmpresa.exe", true},
                          {"tavlinEmpresa4.exe", true},
                          {"monitor.exe", false},
                          {"TavlinEmpresa.exe", false}};
    for (const auto& c : cases) {
        LauncherRig rig("ERP", c.executable);
        const std::string master = rig.base + "/Mestre";
        Installation::writeFile(master + "/tavlinEmpresa.exe", "from the master folder");
        Installation::writeFile(master + "/tavlinRelatorios.exe", "reports");
        Installation::writeFile(master + "/leia-me.txt", "notes");
        // The update folder already holds tavlinEmpresa.exe with different content. The check at
        // 118 expects "current" to survive, so existing files are not replaced by the master's
        // copy.
        Installation::writeFile(rig.base + "/Update/tavlinEmpresa.exe", "current");
        // The key is the lower-case pastamestre under [configuracao], with CRLF line ends as on
        // Windows.
        Installation::writeFile(launcherConfigurationPath(),
                                "[configuracao]\r\npastamestre=" + master + "\r\n");
        Pc_VerificaArquivosExec();
        EXPECT_EQ(Installation::readFile(rig.base + "/Update/tavlinEmpresa.exe"), "current") << c.executable;
        EXPECT_EQ(Installation::exists(rig.base + "/Update/tavlinRelatorios.exe"), c.copies) << c.executable;
        // Only executables are copied: the .txt file in the master folder never arrives.
        EXPECT_FALSE(Installation::exists(rig.base + "/Update/leia-me.txt")) << c.executable;
        // The configuration file is removed in every case, whether or not anything was copied.
        EXPECT_FALSE(Installation::exists(launcherConfigurationPath())) << c.executable;
    }
}

// No master folder named: nothing is copied (not the root of the current drive).
TEST(UpdateLauncher, EmptyMasterFolderCopiesNothing)
{
    LauncherRig rig("ERP", "tavlinEmpresa.exe");
    Installation::writeFile(launcherConfigurationPath(), "[configuracao]\r\npastamestre=\r\n");
    Pc_VerificaArquivosExec();
    EXPECT_TRUE(std::filesystem::is_empty(rig.base + "/Update"));
    EXPECT_FALSE(Installation::exists(launcherConfigurationPath()));
}

TEST(UpdateLauncher, DesktopFolderFallsBackToHome)
{
    LauncherRig rig("Monitor", "monitor.exe");
    // The returned folder always ends in "/".
    EXPECT_EQ(Fc_PastaDesktop(), rig.desktop + "/");
    // When the configured desktop folder does not exist, the lookup falls back to HOME. Once
    // HOME/Desktop exists, that folder is preferred over HOME itself.
    Installation::writeFile(rig.base + "/config/user-dirs.dirs",
                            "XDG_DESKTOP_DIR=\"" + rig.base + "/gone\"\n");
    EXPECT_EQ(Fc_PastaDesktop(), rig.base + "/home/");
    std::filesystem::create_directories(rig.base + "/home/Desktop");
    EXPECT_EQ(Fc_PastaDesktop(), rig.base + "/home/Desktop/");
}

TEST(UpdatePlatform, LastWriteTimeIsSetExactly)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/f";
    Installation::writeFile(file, "");
    // The added 250 ms checks that the sub-second part survives the round trip, since the
    // comparison at 153 is exact.
    const auto when = std::chrono::system_clock::from_time_t(1553522853) + std::chrono::milliseconds(250);
    ASSERT_TRUE(platform::setLastWriteTime(file, when));
    EXPECT_EQ(platform::lastWriteTime(file), when);
    // A missing file gives false rather than being created.
    EXPECT_FALSE(platform::setLastWriteTime(file + "-missing", when));
}

// The real launcher reports whether the program started.
TEST(UpdatePlatform, LauncherReportsWhetherTheProgramStarted)
{
    QTemporaryDir dir;
    const std::string script = dir.path().toStdString() + "/atualizador";
    Installation::writeFile(script, "#!/bin/sh\nexit 0\n");
    // owner_all gives the owner read, write and execute, so the script can run. The text file
    // keeps its default permissions and is not started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string text = dir.path().toStdString() + "/notes.txt";
    Installation::writeFile(text, "not a program");
    auto launcher = platform::makeSystemLauncher();
    // True here because the script starts and exits with status 0. The argument string is passed
    // through as given.
    EXPECT_TRUE(launcher->open(script, "@F1 @M/x @E/y @Az"));
    EXPECT_FALSE(launcher->open(text, ""));
    EXPECT_FALSE(launcher->open(dir.path().toStdString() + "/missing.exe", ""));
}

}  // namespace
