#include "startup/ProgramEntry.h"

// Fails only when another process already holds the instance name, and shows the warning before
// returning.
bool acquireSingleInstance(platform::SingleInstanceGuard& guard, Dialogs& dialogs)
{
    if (guard.acquire())
        return true;
    dialogs.messageBox("Já existe uma estação do tavlin Monitor Danfe em execução.", "Aviso do sistema",
                       MsgIcon::Warning);
    return false;
}
