/*
 * Lays out an installation under base: the constructor writes empty files at the executable and
 * UniDanfe paths, the local INI naming the server INI, the server INI rebuilt from the database's
 * connection string, the NFe root and the update folder, then gives the executable and its update
 * copy one write time. seedStandard adds the rows and the emitting companies' subfolders.
 */
#include "support/Installation.h"

#include "platform/FileTimes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
// Example: "db/3050:/data/erp.fdb" gives Servidor=db/3050, path=/data/, name=erp.fdb; a plain
// "/data/erp.fdb" gives an empty Servidor with the same path and name.
std::string serverIniText(const std::string& connectionString)
{
    // "host:path" (the host perhaps "host/port") or a plain path, split back into the three
    // [Database] keys.
    std::string servidor, rest = connectionString;
    const auto colon = connectionString.find(':');
    // A leading '/' marks a plain path, so a colon later in it is not taken as the host separator.
    if (colon != std::string::npos && !connectionString.empty() && connectionString[0] != '/') {
        servidor = connectionString.substr(0, colon);
        rest = connectionString.substr(colon + 1);
    }
    // With no slash, cut is npos and cut + 1 wraps to 0: path comes out empty and name takes the
    // whole rest.
    const auto cut = rest.find_last_of('/');
    return "[Database]\r\nServidor=" + servidor + "\r\npath=" + rest.substr(0, cut + 1) +
           "\r\nname=" + rest.substr(cut + 1) + "\r\n";
}
}  // namespace

// Every path derives from base, which comes from dir, so both must be declared before the other
// members for this initialization order to hold.
Installation::Installation(DbForm form, const std::string& schema, const std::string& server)
    : base(dir.path().toStdString()), exePath(base + "/Monitor/tavlinMonitorDanfe.exe"),
      localIni(base + "/Monitor/tavlinempresa.ini"), serverIni(base + "/Dados/SERVIDOR.INI"),
      dados(base + "/Dados/"), nfeRoot(base + "/NFe"), uniDanfe(base + "/unidanfe.exe"),
      updateFolder(base + "/Update"), db(form, schema, server)
{
    // The executable must exist for makeUpdateCurrent to set its write time.
    writeFile(exePath, "");
    writeFile(uniDanfe, "");
    writeFile(localIni, "[IniServidor]\r\nnomearquivo=" + serverIni + "\r\n");
    writeFile(serverIni, serverIniText(db.connectionString()));
    QDir().mkpath(QString::fromStdString(nfeRoot));
    writeFile(updateFolder + "/tavlinAtualizador.exe", "MZ");
    makeUpdateCurrent();
}

void Installation::makeUpdateCurrent()
{
    const std::string copy = updateFolder + "/tavlinMonitorDanfe.exe";
    // An existing copy keeps its contents; only a missing one is created, empty.
    if (!exists(copy))
        writeFile(copy, "");
    const auto when = std::chrono::system_clock::from_time_t(1553482800);  // 2019-03-25
    // Both files get the same fixed moment; if either cannot be set, construction fails with an
    // exception.
    if (!platform::setLastWriteTime(exePath, when) || !platform::setLastWriteTime(copy, when))
        throw std::runtime_error("cannot set the file times of " + exePath);
}

void Installation::seedStandard()
{
    db.execStatements({
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) values "
        "(1, 'Normal', 10, '1')",
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) values "
        "(3, 'Producao', 11, '1')",
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) values "
        "(4, 'Homologacao', 11, '2')",
        "insert into tab_parametro (id_parametro, nm_caminho_raiz_nfe, id_forma_emissao_nfe, "
        "nm_site_servicos_nfe) values (1, '" +
            nfeRoot + "', 1, 'https://status.example/nfe')",
        std::string("insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, "
                    "st_emitente_nfe) values (1, '") +
            kCnpjMatriz + "', 'MATRIZ', 'S', 'S')",
        std::string("insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, "
                    "st_emitente_nfe) values (2, '") +
            kCnpjFilial + "', 'FILIAL', 'S', 'S')",
        std::string("insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, "
                    "st_emitente_nfe) values (3, '") +
            kCnpjNaoEmite + "', 'DEPOSITO', 'S', 'N')",
    });
    // Only the two emitting companies get folders; the non-emitting one has none.
    for (const char* cnpj : {kCnpjMatriz, kCnpjFilial})
        for (const char* sub : {"Envio", "Retorno", "Retorno/OK", "Erro", "Validar/Validado"})
            QDir().mkpath(QString::fromStdString(folder(cnpj, sub)));
}

std::string Installation::company(const std::string& cnpj) const
{
    return nfeRoot + "/" + cnpj;
}

std::string Installation::folder(const std::string& cnpj, const std::string& sub) const
{
    // The trailing slash lets callers append a file name directly.
    return company(cnpj) + "/" + sub + "/";
}

// Paths are bytes here (a Windows-1252 name is not valid UTF-8): std::filesystem, not Qt.
void Installation::writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        throw std::runtime_error("cannot write " + path);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Installation::readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Installation::exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}
