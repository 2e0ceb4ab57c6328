#pragma once
// A whole installation in a temp folder, as the monitor meets it on a workstation:
//
//   Monitor/tavlinMonitorDanfe.exe   the "executable" (an empty file: only its path counts)
//   Monitor/tavlinempresa.ini        [IniServidor] nomearquivo -> Dados/SERVIDOR.INI
//   Dados/SERVIDOR.INI               [Database] Servidor/path/name -> the test database
//   NFe/<CNPJ>/...                   the NF-e root with the emitting companies' folders
//   unidanfe.exe                     UniDANFE's stand-in
//   Update/tavlinAtualizador.exe     the maker's updater (a stand-in: never started here)
//   Update/tavlinMonitorDanfe.exe    the current copy of the executable, same file time
//
// plus a real database seeded with the parameter row, emission modes and companies.
#include "support/Fakes.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

#include <string>

inline constexpr const char* kCnpjMatriz = "11222333000181";
inline constexpr const char* kCnpjFilial = "11222333000262";
inline constexpr const char* kCnpjNaoEmite = "44555666000199";

class Installation {
public:
    explicit Installation(DbForm form = DbForm::Embedded, const std::string& schema = "erp-schema.sql",
                          const std::string& server = "127.0.0.1");

    QTemporaryDir dir;
    std::string base;  // the temp folder, no trailing separator
    std::string exePath;
    std::string localIni;
    std::string serverIni;
    std::string dados;    // with trailing separator
    std::string nfeRoot;  // no trailing separator
    std::string uniDanfe;
    std::string updateFolder;  // no trailing separator
    TestDatabase db;
    FakeWorld world;

    Services services() { return world.services(exePath, uniDanfe); }

    // Seeds the parameter row (root = nfeRoot, normal emission), the option codes, the
    // two emitting companies and one that is not; creates the emitting companies' folders.
    void seedStandard();
    // Company folder under the NF-e root, and one of its sub-folders ("Retorno", "Erro",
    // "Retorno/OK", "Envio"), with a trailing separator.
    std::string company(const std::string& cnpj) const;
    std::string folder(const std::string& cnpj, const std::string& sub) const;

    // Gives the executable and its copy in the update folder the same file time, so that a
    // start finds the monitor current.
    void makeUpdateCurrent();

    // Writes a file of exactly these bytes (folders created).
    static void writeFile(const std::string& path, const std::string& bytes);
    static std::string readFile(const std::string& path);
    static bool exists(const std::string& path);
};
