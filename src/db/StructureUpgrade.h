#pragma once
// The monitor's only change to the ERP's structure: two columns of tab_parametro that older
// databases lack, script_rodado (the last ERP update script applied) and VERSAO_ERP.
#include "db/Firebird.h"

// Adds whichever of the two columns is missing and gives a column that is null its first
// value (script_rodado: the highest no_log_atualizacao; VERSAO_ERP: "Versao Inicial").
// Each column is tested, added and filled on its own, in a transaction of its own that is
// rolled back when a statement fails; the other column is still handled, then the first
// error is raised again.
void Pc_AtualizaEstruturaBanco(db::Connection& Banco);
