// The launcher files an installation of the maker's programs leaves beside an executable:
// "Exec-" + name is removed at every start; "Exec-" + name with ".ini" marks the first start
// after an installation or a move, which puts a shortcut on the desktop and, for the ERP's
// main executables, fills the update folder from the installation's master folder.
#include "errors/Errors.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "update/UnFuncaoTavlin.h"

std::string launcherExecutablePath()
{
    return platform::joinPath(sPastaExecutavel, "Exec-" + sNomeExecutavel);
}

std::string launcherConfigurationPath()
{
    std::string name = "Exec-" + sNomeExecutavel;
    bool replaced = false;
    for (std::size_t at = name.find(".exe"); at != std::string::npos; at = name.find(".exe", at + 4)) {
        name.replace(at, 4, ".ini");
        replaced = true;
    }
    // An executable without ".exe" (a Linux one) would otherwise share the launcher's name.
    if (!replaced)
        name += ".ini";
    return platform::joinPath(sPastaExecutavel, name);
}

void Pc_VerificaArquivosExec()
{
    const std::string configuracao = launcherConfigurationPath();
    if (platform::fileExists(configuracao)) {
        Pc_CriaAtalhoDesktop();
        platform::deleteFile(launcherExecutablePath());
        if (sNomeExecutavel == "tavlinEmpresa.exe" || sNomeExecutavel == "tavlinEmpresa4.exe")
            Pc_CopiaExecutaveisPastaMestre();
        platform::deleteFile(configuracao);
    }
    platform::deleteFile(launcherExecutablePath());
}

std::string Fc_PastaDesktop()
{
    return platform::desktopFolder();
}

void Pc_CriaAtalhoDesktop()
{
    const std::string desktop = Fc_PastaDesktop();
    if (desktop.empty())
        throw EInOutError("A pasta da área de trabalho não foi encontrada.");
    const std::string programa = programNameOf(sNomeExecutavel);
    const std::string nome = "Novo " + programa;
    if (!platform::writeShortcut(desktop, nome, platform::joinPath(sPastaExecutavel, sNomeExecutavel),
                                 programa))
        throw EInOutError("Não foi possível criar o atalho " + nome + " em " + desktop,
                          platform::joinPath(desktop, platform::shortcutFileName(nome)));
}

void Pc_CopiaExecutaveisPastaMestre()
{
    const std::string mestre =
        platform::readProfileString(launcherConfigurationPath(), "configuracao", "pastamestre");
    // No master folder named, nothing to copy (rather than the root of the current drive).
    if (mestre.empty())
        return;
    for (const std::string& nome : platform::listFiles(mestre, "*.exe")) {
        const std::string destino = platform::joinPath(sPastaAtualizacao, nome);
        // What the update folder already holds is never replaced.
        if (!platform::fileExists(destino))
            platform::copyFile(platform::joinPath(mestre, nome), destino, true);
    }
}
