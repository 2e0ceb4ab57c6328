#pragma once
// An installation as a Linux workstation meets it: the ERP runs under Wine, so its INI files
// and its database hold Windows paths, which reach this workstation's folders through the
// user's Wine prefix (drive letters) or the local INI's [Caminhos] table (shares).
#include "support/Installation.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <optional>
#include <string>

// A Wine prefix laid out in a temp folder, WINEPREFIX pointing at it while the object lives.
class TestWinePrefix {
public:
    TestWinePrefix();
    ~TestWinePrefix();
    TestWinePrefix(const TestWinePrefix&) = delete;
    TestWinePrefix& operator=(const TestWinePrefix&) = delete;

    // dosdevices/<letter>: -> target, a symbolic link as Wine makes it (letter in lower case).
    void mapDrive(char letter, const std::string& target);

    QTemporaryDir dir;
    std::string path;  // the prefix folder

private:
    std::optional<QByteArray> previous_;
};

// How the Windows paths of a WindowsInstallation reach the temp installation.
enum class WindowsMapping {
    WineDrive,    // "T:\..." with T: of the Wine prefix on the installation's folder
    SharePrefix,  // "\\SERVIDOR\tavlin\..." through [Caminhos] of the local INI
};

// A seeded Installation whose local INI, server INI and tab_parametro hold Windows paths
// (in other cases than the folders have: Windows does not care), with the mapping that
// leads them back to the same temp folders. The local database is named by a Windows path
// too ("D:\" + its file name, D: on the database's folder, or a share of [Caminhos]).
struct WindowsInstallation {
    explicit WindowsInstallation(WindowsMapping mapping);

    // Rewrites the local INI with nomearquivo and, for SharePrefix, the [Caminhos] rows.
    void writeLocalIni(const std::string& nomearquivo);

    TestWinePrefix wine;
    Installation inst;
    WindowsMapping mapping;
    std::string caminhos;    // the [Caminhos] rows of the local INI (CRLF lines)
    std::string nfeRoot;     // NM_CAMINHO_RAIZ_NFE as the ERP stores it
    std::string serverIni;   // nomearquivo as the ERP stores it
    std::string dataFolder;  // the server data folder in Windows form, with its "\"
};
