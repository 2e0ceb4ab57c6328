/*
 * Builds the paths of a company folder and of its fixed sub-folders, and makes sure the answer
 * sub-folders exist. subFolder maps a kind number to a relative path written with '/',
 * Fc_RetornaPastaUninFe turns each '/' into the platform separator and appends the result to a
 * company folder, Fc_PastaEmpresa joins a root and a company identifier, and Pc_CriaPastasRetorno
 * uses Fc_RetornaPastaUninFe to test and create three sub-folders. No path is cached: each call
 * builds its string again.
 */
#include "cycle/FolderLayout.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

// The sub-folder of each kind, with '/' standing for the platform's separator.
const char* subFolder(int kind)
{
    switch (kind) {
    case 1: return "/Envio/";
    case 2: return "/EnvioEmLote/";
    case 3: return "/Retorno/";
    case 4: return "/Enviado/";
    case 5: return "/Erro/";
    case 6: return "/Validar/";
    case 8: return "/Validar/Validado/";
    case 9: return "/Enviado/Autorizados/";
    case 10: return "/Enviado/Denegados/";
    case 11: return "/Enviado/EmProcessamento/";
    case 12: return "/Retorno/OK/";
    default: return "";
    }
}

}  // namespace

std::string Fc_RetornaPastaUninFe(int FcTipo, const std::string& FcCaminho)
{
    std::string folder = FcCaminho;
    // For kind 12 under Windows, "C:\x" plus "/Retorno/OK/" gives "C:\x\Retorno\OK\"; an unknown
    // kind gives an empty string, so the loop does not run and the folder is returned as given.
    for (const char* c = subFolder(FcTipo); *c != '\0'; ++c)
        folder += *c == '/' ? platform::kPathSeparator : *c;
    return folder;
}

std::string Fc_PastaEmpresa(const std::string& root, const std::string& cnpj)
{
    std::string folder = root;
    // An empty root still gets a separator, so root "" with identifier "123" gives the separator
    // followed by "123".
    if (folder.empty() || folder.back() != platform::kPathSeparator)
        folder += platform::kPathSeparator;
    return folder + cnpj;
}

bool Pc_CriaPastasRetorno(const std::string& companyFolder)
{
    bool retornoThere = false;
    // Kind 12 lies inside kind 3, so Retorno is attempted before Retorno/OK.
    for (const int kind : {3, 5, 12}) {
        const std::string folder = Fc_RetornaPastaUninFe(kind, companyFolder);
        // A creation that fails is looked at again: another process may have made it.
        const bool there = platform::directoryExists(folder) || platform::createDirectory(folder) ||
                           platform::directoryExists(folder);
        // Only Retorno's outcome is returned; a failure on Erro or Retorno/OK leaves the result
        // unchanged.
        if (kind == 3)
            retornoThere = there;
    }
    return retornoThere;
}
