// Placeholders until the maintenance routines and the window handlers land.
#include "cycle/UnPrincipal.h"

// Each body below is empty and returns at once. The parameters are unnamed because nothing reads
// them.
void TfrmPrincipal::startupMaintenance() {}
void TfrmPrincipal::FormShow() {}
void TfrmPrincipal::FormActivate() {}
void TfrmPrincipal::BitBtn3Click() {}
void TfrmPrincipal::BitBtn4Click() {}
void TfrmPrincipal::btnSituacaoServicoClick() {}
void TfrmPrincipal::timerMsgTimer() {}
void TfrmPrincipal::pc_ApagarArquivosPastaRetorno(bool) {}
void TfrmPrincipal::pc_ApagarArquivosPastaErro(bool) {}
void TfrmPrincipal::TimerContigenciaTimer() {}
void TfrmPrincipal::Pc_CriaPastasEmpresa(const std::string&, const std::string&) {}
