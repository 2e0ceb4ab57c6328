#pragma once
// UniNFe's folders: one per emitting company (the NF-e root + the company's CNPJ), with
// fixed sub-folders. UniNFe answers into Retorno; the monitor moves what it handled into
// Retorno/OK and what failed into Erro, and drops requests into Envio.
#include <string>

// FcCaminho (a company folder, without a trailing separator) followed by the sub-folder of
// kind FcTipo, which begins and ends with a separator:
//   1 Envio, 2 EnvioEmLote, 3 Retorno, 4 Enviado, 5 Erro, 6 Validar, 8 Validar/Validado,
//   9 Enviado/Autorizados, 10 Enviado/Denegados, 11 Enviado/EmProcessamento, 12 Retorno/OK.
// Kinds without a sub-folder (0, 7, above 12) give FcCaminho unchanged. Nothing is tested
// or created.
std::string Fc_RetornaPastaUninFe(int FcTipo, const std::string& FcCaminho);

// The company folder: the root as it stands (not trimmed), a separator when the root does
// not end with one, then the CNPJ. No trailing separator.
std::string Fc_PastaEmpresa(const std::string& root, const std::string& cnpj);

// Makes sure Retorno, Erro and Retorno/OK exist, in this order, one level each. When the
// company folder itself is missing the creations fail silently. Whether Retorno is there.
bool Pc_CriaPastasRetorno(const std::string& companyFolder);
