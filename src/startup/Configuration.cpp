/*
 * Finds the ERP configuration in two steps. The local INI beside the executable names the server
 * INI, whose [Database] values make the Firebird connection string. The server INI's folder is the
 * shared data folder, where Conectado.txt is checked. Every installation path goes through
 * localInstallationPath, which rereads the [Caminhos] table on each call. Fc_SistemaConectado
 * relies on Fc_RetornaPastaDadosServidor, which may request the program's end yet still returns a
 * folder that the check then uses.
 */
#include "startup/Configuration.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

#include <fstream>

namespace {

std::string executableFolder(const std::string& executablePath)
{
    std::string folder = platform::folderWithSeparatorOf(executablePath);
    // Drops the final character, the separator, so that joinPath can add its own.
    if (!folder.empty())
        folder.pop_back();  // without its trailing separator
    return folder;
}

bool isBlank(const std::string& s)
{
    // Only spaces and tabs count as blank, and an empty string is blank too.
    return s.find_first_not_of(" \t") == std::string::npos;
}

std::string trimBlanks(const std::string& s)
{
    // Only spaces are trimmed here, whereas isBlank also accepts tabs. For example, "  srv:/db  "
    // becomes "srv:/db".
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

void fatalMessage(Dialogs& dialogs, const char* text)
{
    dialogs.messageBox(text, "Aviso do Sistema", MsgIcon::Error);
}

}  // namespace

std::string Fc_ArquivoIniLocal(const std::string& executablePath)
{
    const std::string folder = executableFolder(executablePath);
    const bool erp4 = platform::fileExists(platform::joinPath(folder, "tavlinempresa4.exe"));
    return platform::joinPath(folder, erp4 ? "tavlinempresa4.ini" : "tavlinempresa.ini");
}

std::string composeConnectionString(const std::string& servidor, const std::string& path,
                                    const std::string& name)
{
    // With servidor "srv", path "/dados/" and name "erp.fdb", the result is "srv:/dados/erp.fdb".
    // With a blank servidor it is "/dados/erp.fdb".
    return trimBlanks(isBlank(servidor) ? path + name : servidor + ":" + path + name);
}

std::vector<platform::PathPrefix> localPathPrefixes(const std::string& executablePath)
{
    std::vector<platform::PathPrefix> prefixes;
    for (auto& [prefix, folder] :
         platform::readProfileSection(Fc_ArquivoIniLocal(executablePath), "Caminhos"))
        prefixes.push_back({std::move(prefix), std::move(folder)});
    return prefixes;
}

std::string localInstallationPath(const std::string& executablePath, const std::string& path)
{
    // The table is read each time: a mapping added while the monitor runs serves at once.
    return platform::translateInstallationPath(path, localPathPrefixes(executablePath),
                                               platform::defaultWinePrefix());
}

ServerConfig readServerConfig(const std::string& executablePath)
{
    ServerConfig c;
    c.localIniServidor =
        localInstallationPath(executablePath, platform::readProfileString(Fc_ArquivoIniLocal(executablePath),
                                                                          "IniServidor", "nomearquivo"));
    // An empty server INI path leaves all three [Database] values empty, so the connection string
    // comes out empty.
    if (!c.localIniServidor.empty()) {
        c.servidor = platform::readProfileString(c.localIniServidor, "Database", "Servidor");
        c.path = platform::readProfileString(c.localIniServidor, "Database", "path");
        c.name = platform::readProfileString(c.localIniServidor, "Database", "name");
    }
    c.connectionString = composeConnectionString(c.servidor, c.path, c.name);
    // Only a local database path is translated; a server path stays as the server knows it.
    if (isBlank(c.servidor))
        c.connectionString = localInstallationPath(executablePath, c.connectionString);
    return c;
}

std::string Fc_RetornaPastaDadosServidor(const std::string& executablePath, Dialogs& dialogs, AppControl& app)
{
    const std::string localIni = Fc_ArquivoIniLocal(executablePath);
    if (platform::fileExists(localIni)) {
        const std::string serverIni = localInstallationPath(
            executablePath, platform::readProfileString(localIni, "IniServidor", "nomearquivo"));
        // requestQuit only asks for the end. The function still returns the folder, so callers
        // continue with it.
        if (!platform::fileExists(serverIni)) {
            fatalMessage(dialogs,
                         "Não foi encontrado o arquivo de inicialização dentro da pasta tavlin Empresa");
            app.requestQuit();
        }
        return platform::folderWithSeparatorOf(serverIni);
    }
    // Without a local INI, the data folder is "Dados" in the parent of the executable's folder.
    // For example, an executable in /opt/tav/bin gives /opt/tav/Dados/.
    const std::string parent = platform::folderWithSeparatorOf(executableFolder(executablePath));
    std::string dados = parent + "Dados";
    dados += platform::kPathSeparator;
    if (!platform::directoryExists(dados)) {
        fatalMessage(dialogs, "Não foi encontrado a pasta Dados no servidor");
        app.requestQuit();
    }
    return dados;
}

bool Fc_SistemaConectado(const std::string& executablePath, Dialogs& dialogs, AppControl& app)
{
    std::string firstLine;
    const std::string folder = Fc_RetornaPastaDadosServidor(executablePath, dialogs, app);
    const std::string flag = folder + "Conectado.txt";
    // A missing folder or flag file leaves firstLine empty, which counts as connected.
    if (platform::directoryExists(folder) && platform::fileExists(flag)) {
        std::ifstream in(flag, std::ios::binary);
        // A getline that fails at end of file, as on an empty file, is not treated as an error.
        // Only an unopened or failed stream shows the message.
        if (!in || (!std::getline(in, firstLine) && !in.eof())) {
            dialogs.messageBox("Não foi possível acessar a pasta Dados no Servidor.", "Aviso do Sistema",
                               MsgIcon::Error);
            return true;
        }
        // Removes the carriage return left by a Windows line ending, so that "DESCONECTAR\r\n"
        // still matches.
        if (!firstLine.empty() && firstLine.back() == '\r')
            firstLine.pop_back();
    }
    return firstLine != "DESCONECTAR";
}
