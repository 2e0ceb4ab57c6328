// The main window's handlers and the core of its other windows (warnings, company picker,
// notice). The widgets call these; what they need from the database and the folders is
// done here, so it runs without a display.
#include "cycle/FolderLayout.h"
#include "cycle/UnPrincipal.h"

#include <string>
#include <vector>

namespace {

constexpr int kPendingWarningsInterval = 3600000;  // one hour

constexpr const char* kSqlDocPendentes =
    "select count(*)\n"
    "from mov_nfe nfe\n"
    "inner join mov_nf_comercio mc on (mc.id_nf_comercio = nfe.id_nf_comercio)\n"
    "where nfe.cd_chave_acesso_nfe is not null\n"
    "and nfe.cd_st_nfe not in (100, 110, 205, 301, 302)";

constexpr const char* kSqlQtdDocInutlizado = " select count(*) from mov_nfe_inutil a\n"
                                             " where\n"
                                             "  a.cd_resposta <> 102";

constexpr const char* kSqlDocExcluidos =
    "select count(*)\n"
    "from mov_nfe nfe\n"
    "left join mov_nf_comercio mc on (mc.id_nf_comercio = nfe.id_nf_comercio)\n"
    "where nfe.cd_chave_acesso_nfe is not null\n"
    "and nfe.cd_st_nfe in (100, 110, 205, 301, 302)\n"
    "and mc.id_nf_comercio is null";

constexpr const char* kSqlEmpresasPicker =
    "select a.no_cnpj_cpf, a.nm_pesquisa from cad_pessoa a where a.ct_empresa = 'S'\n"
    "and a.st_emitente_nfe ='S'";

std::int64_t countOf(TfrmPrincipal& frm, const char* sql)
{
    db::Query query(frm.IBD_Banco, frm.IBT_Banco);
    query.setSql(sql);
    query.open();
    return query.eof() ? 0 : query.asInt("COUNT");
}

}  // namespace

// ---- the main window -----------------------------------------------------------------------

void TfrmPrincipal::FormShow()
{
    // Shown again after a cycle error closed the connection: the check needs it.
    if (!IBD_Banco.connected())
        IBD_Banco.open();
    db::Query query(IBD_Banco, IBT_Banco);
    query.setSql("select NM_CAMINHO_RAIZ_NFE from tab_parametro");
    query.open();
    // No parameter row reads as a null root too.
    if (query.eof() || query.isNull("NM_CAMINHO_RAIZ_NFE")) {
        services_.dialogs.messageBox("Não foi informada a Pasta para controle da NF-e. Verifique em "
                                     "Configurações Gerais.",
                                     kTitleAvisoSistema, MsgIcon::Warning);
        Close();
    }
}

void TfrmPrincipal::FormActivate()
{
    if (view_)
        view_->selectControlPage();
    if (!IBD_Banco.connected())
        IBD_Banco.open();
    if (!IBT_Banco.active())
        IBT_Banco.start();
}

void TfrmPrincipal::BitBtn3Click()
{
    // Pressed between two files of a cycle, the restart waits for the cycle's end: the
    // cleanups walk the cycle's own company list.
    runWhenIdle([this] {
        pc_ApagarArquivosPastaRetorno(true);
        pc_ApagarArquivosPastaErro(true);
        Pc_ZeraContadores();
    });
}

void TfrmPrincipal::BitBtn4Click()
{
    if (view_)
        view_->showCompanyPicker();
}

void TfrmPrincipal::btnSituacaoServicoClick()
{
    std::string address;
    {
        db::Query query(IBD_Banco, IBT_Banco);
        query.setSql("select nm_site_servicos_nfe from tab_parametro");
        query.open();
        if (!query.eof())
            address = query.asString(std::size_t{0});
    }
    // An empty address: the shell has nothing to open and nothing shows.
    ComandoExecutar("open", address, 1);
}

// ---- pending NF-e warnings ---------------------------------------------------------------

void TfrmPrincipal::timerMsgTimer()
{
    // Off while the window is open; its closing starts it again, an hour away.
    timerMsg.stop();
    timerMsg.setInterval(kPendingWarningsInterval);
    const PendingCounts counts = pendingCounts();
    if (view_)
        view_->showPendingWarnings(counts);
}

PendingCounts TfrmPrincipal::pendingCounts()
{
    PendingCounts counts;
    counts.emitidas = countOf(*this, kSqlDocPendentes);
    counts.inutilizacoes = countOf(*this, kSqlQtdDocInutlizado);
    counts.excluidas = countOf(*this, kSqlDocExcluidos);
    return counts;
}

std::vector<std::string> TfrmPrincipal::pendingWarningTexts(const PendingCounts& counts)
{
    return {
        "Existem " + std::to_string(counts.emitidas) +
            " NF-e emitidas e não autorizadas pela Receita Estadual.",
        "Existem " + std::to_string(counts.inutilizacoes) +
            " inutilizações de numeração de NF-e não autorizadas pela Receita Estadual.",
        "Existem " + std::to_string(counts.excluidas) +
            " NF-e autorizadas/denegadas que foram excluídas da sua base de dados.",
    };
}

// ---- company picker ------------------------------------------------------------------------

std::vector<EmittingCompany> TfrmPrincipal::pickerCompanies()
{
    db::Query query(IBD_Banco, IBT_Banco);
    query.setSql(kSqlEmpresasPicker);
    query.open();
    std::vector<EmittingCompany> companies;
    for (query.first(); !query.eof(); query.next())
        companies.push_back({query.asString("NO_CNPJ_CPF"), query.asString("NM_PESQUISA")});
    return companies;
}

void TfrmPrincipal::openCompanyFolder(const std::string& cnpj)
{
    // The cycle's company list and parameters: nothing to open before they were first read.
    if (QrEmpresas.recordCount() == 0)
        return;
    if (const auto root = nfeRoot())
        ComandoExecutar("open", Fc_PastaEmpresa(*root, cnpj), 1);
}

// ---- notice window -------------------------------------------------------------------------

void TfrmPrincipal::Pc_MostraAviso(const std::string& Texto, bool ComConfirmacao, bool FecharAposEspera)
{
    if (view_)
        view_->showNotice(Texto, ComConfirmacao, FecharAposEspera);
}
