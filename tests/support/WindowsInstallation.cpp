/*
 * Sets up a Wine prefix and an installation whose stored paths are in Windows form. TestWinePrefix
 * creates dosdevices and drive_c, maps c: and z: and points WINEPREFIX at itself. Its destructor
 * restores the previous value, or unsets it if there was none. WindowsInstallation seeds a
 * standard installation, then adds either drive letters T: and D: or [Caminhos] share rows. It
 * then rewrites the local INI, the server INI and the NF-e root in tab_parametro with Windows
 * paths. wine is declared before inst, so the prefix outlives the installation.
 */
#include "support/WindowsInstallation.h"

#include <QtGlobal>

#include <cctype>
#include <filesystem>

TestWinePrefix::TestWinePrefix() : path(dir.path().toStdString())
{
    std::filesystem::create_directories(path + "/dosdevices");
    std::filesystem::create_directories(path + "/drive_c");
    mapDrive('c', "../drive_c");
    mapDrive('z', "/");
    if (qEnvironmentVariableIsSet("WINEPREFIX"))
        previous_ = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", QByteArray::fromStdString(path));
}

TestWinePrefix::~TestWinePrefix()
{
    if (previous_)
        qputenv("WINEPREFIX", *previous_);
    else
        qunsetenv("WINEPREFIX");
}

void TestWinePrefix::mapDrive(char letter, const std::string& target)
{
    // For example, 'T' becomes dosdevices/t:. The target is used as given, so "../drive_c" is
    // relative to dosdevices. create_symlink throws if that letter is already mapped.
    std::filesystem::create_symlink(target,
                                    path + "/dosdevices/" + static_cast<char>(std::tolower(letter)) + ":");
}

WindowsInstallation::WindowsInstallation(WindowsMapping m) : mapping(m)
{
    inst.seedStandard();
    const std::string database = inst.db.connectionString();  // embedded: the file's path
    // For example, "<folder>/erp.fdb" gives "erp.fdb".
    const std::string databaseFile = database.substr(database.find_last_of('/') + 1);
    std::string databaseFolder;
    if (mapping == WindowsMapping::WineDrive) {
        // T: is the installation folder, so t:\DADOS has to reach the Dados folder despite the
        // different case.
        wine.mapDrive('t', inst.base);
        wine.mapDrive('d', inst.db.folder());
        nfeRoot = "T:\\nfe";
        serverIni = "t:\\DADOS\\servidor.ini";
        dataFolder = "t:\\DADOS\\";
        databaseFolder = "D:\\";
    } else {
        // Two CRLF rows, each mapping a share prefix to a local folder: tavlin to the installation
        // and Banco to the database folder.
        caminhos =
            "\\\\SERVIDOR\\tavlin=" + inst.base + "\r\n\\\\SERVIDOR\\Banco=" + inst.db.folder() + "\r\n";
        nfeRoot = "\\\\SERVIDOR\\tavlin\\NFe\\";
        serverIni = "\\\\servidor\\TAVLIN\\Dados\\SERVIDOR.INI";
        dataFolder = "\\\\servidor\\TAVLIN\\Dados\\";
        databaseFolder = "\\\\SERVIDOR\\Banco\\";
    }
    writeLocalIni(serverIni);
    // Servidor is left empty. path and name give the database as, for example, "D:\" with
    // "erp.fdb".
    Installation::writeFile(inst.serverIni, "[Database]\r\nServidor=\r\npath=" + databaseFolder +
                                                "\r\nname=" + databaseFile + "\r\n");
    // Replaces the NF-e root that seedStandard stored.
    inst.db.exec("update tab_parametro set nm_caminho_raiz_nfe = '" + nfeRoot + "'");
}

void WindowsInstallation::writeLocalIni(const std::string& nomearquivo)
{
    // The [Caminhos] section is written only when there are rows, that is, for SharePrefix.
    Installation::writeFile(inst.localIni, "[IniServidor]\r\nnomearquivo=" + nomearquivo + "\r\n" +
                                               (caminhos.empty() ? "" : "[Caminhos]\r\n" + caminhos));
}
