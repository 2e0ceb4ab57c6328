// Where the startup sequence meets the update check: the update paths before the database
// is connected, the check itself at the very end of a successful start.
#include "cycle/UnPrincipal.h"
#include "update/UnFuncaoTavlin.h"

void TfrmPrincipal::beforeConnection()
{
    Pc_DefinePastasAtualizacao(localIniServidor, services_.executablePath);
}

void TfrmPrincipal::afterStartup()
{
    UpdateServices update{services_.dialogs, services_.app, services_.launcher,
                          [this](const std::string& text) { Pc_MostraAviso(text, false, true); },
                          [this](const std::exception& e) { logError(e); }};
    Pc_VerificaAtualizacao(update, IBD_Banco, 1);
}
