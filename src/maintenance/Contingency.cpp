// The hand-over of validated NF-e to UniNFe's Envio folder while the ERP emits in the normal
// mode: two minutes after start, then every three hours.
#include "cycle/FolderLayout.h"
#include "cycle/UnPrincipal.h"
#include "platform/FileSystem.h"

#include <string>

namespace {

constexpr int kContingencyInterval = 10800000;  // three hours
constexpr int kPauseBetweenCompanies = 3000;

// The emission mode's code is text up to 15 characters; a CHAR column brings it padded.
std::string trimmedRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

void TfrmPrincipal::TimerContigenciaTimer()
{
    TimerContigencia.stop();
    TimerContigencia.setInterval(kContingencyInterval);
    try {
        // Read again: the ERP may have switched to or from a contingency mode.
        openParameters();
        const bool normalMode =
            !qrParametro.eof() && trimmedRight(qrParametro.asString("CD_OPCAO_TABELA")) == "1";
        const auto root = normalMode ? nfeRoot() : std::nullopt;
        if (root) {
            QrEmpresaContgiencia.close();
            QrEmpresaContgiencia.open();
            for (QrEmpresaContgiencia.first(); !QrEmpresaContgiencia.eof(); QrEmpresaContgiencia.next()) {
                const std::string cnpj = QrEmpresaContgiencia.asString("NO_CNPJ_CPF");
                Pc_CriaPastasEmpresa(*root, cnpj);
                services_.sleeper.sleepMs(kPauseBetweenCompanies);

                const std::string company = Fc_PastaEmpresa(*root, cnpj);
                const std::string envio = Fc_RetornaPastaUninFe(1, company);
                const std::string validado = Fc_RetornaPastaUninFe(8, company);
                // Plain files only: hidden ones and sub-folders stay where they are.
                for (const std::string& name : platform::listFiles(validado, "*.*"))
                    platform::moveFile(validado + name, envio + name, true);
            }
        }
    } catch (...) {
        // The next run comes anyway; the error goes on to the global handler.
        TimerContigencia.start();
        throw;
    }
    TimerContigencia.start();
}

void TfrmPrincipal::Pc_CriaPastasEmpresa(const std::string& root, const std::string& cnpj)
{
    const std::string folderRoot = Fc_PastaEmpresa(root, "");

    db::Query query(IBD_Banco, IBT_Banco);
    query.setSql(" select no_cnpj_cpf from  cad_pessoa where ct_empresa ='S'\n"
                 " and st_emitente_nfe ='S'\n"
                 " and ((no_cnpj_cpf is not null) and (trim(no_cnpj_cpf) <> ''))\n"
                 " and no_cnpj_cpf = ?");
    query.bindText(cnpj);
    query.open();
    for (query.first(); !query.eof(); query.next()) {
        // One level each: when the root itself is missing nothing is created, silently.
        const std::string company = folderRoot + query.asString("NO_CNPJ_CPF");
        if (!platform::directoryExists(company))
            platform::createDirectory(company);
        const std::string envio = Fc_RetornaPastaUninFe(1, company);
        if (!platform::directoryExists(envio))
            platform::createDirectory(envio);
    }
}
