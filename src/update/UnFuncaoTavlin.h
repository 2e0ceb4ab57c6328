#pragma once
// Self-update and installation maintenance: the update folder and the comparison of the
// running executable with its copy there, the maker's updater (fetched when missing,
// started when the copy differs), the launcher files and desktop shortcut an installation
// leaves, and the structure upgrade of the parameter table.
#include "db/Firebird.h"
#include "db/StructureUpgrade.h"
#include "interaction/Dialogs.h"
#include "platform/ProgramLauncher.h"
#include "update/WebAccess.h"

#include <exception>
#include <functional>
#include <string>

// ---- update paths, set once at startup by Pc_DefinePastasAtualizacao ----------------------
extern std::string sNomeExecutavel;    // the running executable's file name (monitor.exe)
extern std::string sPastaExecutavel;   // its folder, no trailing separator
extern std::string sPastaAtualizacao;  // the update folder, no trailing separator
// The two folders as the updater's blank-separated command line carries them: every blank
// replaced by "§".
extern std::string sPastaAtualizacaoArgumento;
extern std::string sPastaExecutavelArgumento;

inline constexpr const char* kAtualizador = "tavlinAtualizador.exe";
inline constexpr const char* kAtualizadorBaixado = "oldtavlinAtualizador.exe";
inline constexpr const char* kMarcaDesenvolvedor = "DebugarKalvor.tmp";
inline constexpr const char* kCaminhoAtualizadorNoSite =
    "/update/Atualizacao/tavlin%20Empresa/tavlinAtualizador.exe";

// Fixes the paths above from the server INI's path (the update folder is "Update" beside
// the INI's folder: .../ERP/Dados/SERVIDOR.INI gives .../ERP/Update) and the running
// executable's path. Runs before the database is connected.
void Pc_DefinePastasAtualizacao(const std::string& ArquivoIniServidor, const std::string& executablePath);

// What the update check needs from outside itself.
struct UpdateServices {
    Dialogs& dialogs;
    AppControl& app;
    platform::ProgramLauncher& launcher;
    std::function<void(const std::string&)> showNotice;   // Pc_MostraAviso(text, false, true)
    std::function<void(const std::exception&)> logError;  // the error log's block
};

// The update check that ends every start. Modo 1 adds the version comparison and the
// hand-over to the updater to the maintenance steps. A maintenance step that fails (launcher
// files, shortcut, structure upgrade) is logged and the check goes on. May ask the program
// to end, or end the process at once once the updater has really started; an updater that
// does not start is logged and the monitor runs on.
void Pc_VerificaAtualizacao(UpdateServices& services, db::Connection& Banco, int Modo);

// A file's last-change time as the locale writes a date and time, to the two seconds the
// comparison goes by; empty when the file has none.
std::string Fc_DataArquivo(const std::string& Arquivo);
// true when the two files' last-change times differ (two-second precision, local time).
bool fileTimesDiffer(const std::string& a, const std::string& b);

// The program name: the executable's name without its four-character extension (".exe");
// a name without one stays whole.
std::string programNameOf(const std::string& executableName);

// The body of a Windows executable starts with "MZ".
bool looksLikeExecutable(const std::string& path);

// ---- launcher files and desktop shortcut --------------------------------------------------
std::string launcherExecutablePath();     // "Exec-" + sNomeExecutavel beside the executable
std::string launcherConfigurationPath();  // the same with ".exe" made ".ini"
void Pc_VerificaArquivosExec();
void Pc_CriaAtalhoDesktop();
std::string Fc_PastaDesktop();  // with a trailing separator
void Pc_CopiaExecutaveisPastaMestre();
