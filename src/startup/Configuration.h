#pragma once
// The two INI files that lead to the ERP database, and the shared data folder's flag file.
//
// A local INI beside the executable ("tavlinempresa4.ini" when "tavlinempresa4.exe" sits
// there too, else "tavlinempresa.ini") names, in [IniServidor] nomearquivo, the server
// INI, whose [Database] Servidor/path/name locate the database. The server INI's folder is
// the installation's shared "Dados" folder, where "Conectado.txt" can tell every monitor
// to close. Paths and values are Windows-1252 bytes.
//
// The paths these files and the database hold are the installation's, Windows ones; each
// goes through localInstallationPath before it is used. On a Linux workstation a drive
// letter is found through the Wine prefix, and any other prefix (a share such as
// "\\SERVIDOR\NFe") through the local INI's own table:
//   [Caminhos]
//   \\SERVIDOR\NFe=/mnt/servidor/NFe
#include "interaction/Dialogs.h"
#include "platform/InstallationPath.h"

#include <string>
#include <vector>

// Full path of the local configuration file (it need not exist).
std::string Fc_ArquivoIniLocal(const std::string& executablePath);

// The [Caminhos] section of the local INI: one "prefix=local folder" per line.
std::vector<platform::PathPrefix> localPathPrefixes(const std::string& executablePath);

// A path of the installation (an INI or database value) as this workstation reaches it:
// through [Caminhos] and the Wine prefix; unchanged on Windows. A path nothing maps comes
// back unchanged (platform::isUnmappedWindowsPath tells it).
std::string localInstallationPath(const std::string& executablePath, const std::string& path);

struct ServerConfig {
    std::string localIniServidor;  // server INI path ("nomearquivo"), as this workstation reaches it
    std::string servidor;          // [Database] Servidor
    std::string path;              // [Database] path
    std::string name;              // [Database] name
    std::string connectionString;  // "Servidor:" + path + name, or path + name
};

// Reads both files; does not test whether the server INI exists. The path of a database on
// a server ("Servidor" set) is the server's own and reaches Firebird as it stands; a local
// database's path is translated like the others.
ServerConfig readServerConfig(const std::string& executablePath);

// The connection string from the [Database] values: "Servidor" + ":" + path + name when
// Servidor is not blank, else path + name; surrounding blanks of the result removed.
std::string composeConnectionString(const std::string& servidor, const std::string& path,
                                    const std::string& name);

// The shared data folder, with a trailing separator. Shows its message and requests the
// end of the program when the server INI named by the local INI is missing, or when there
// is no local INI and no "Dados" folder beside the executable's folder.
std::string Fc_RetornaPastaDadosServidor(const std::string& executablePath, Dialogs& dialogs,
                                         AppControl& app);

// false when the flag file's first line is exactly "DESCONECTAR". A flag file that exists
// but cannot be read shows its message and counts as connected: closing every monitor of
// the installation because a share hiccuped would stop invoice processing for nothing.
bool Fc_SistemaConectado(const std::string& executablePath, Dialogs& dialogs, AppControl& app);
