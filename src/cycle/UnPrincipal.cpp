/*
 * Implements the monitor's main-window core, which is a QObject: it builds the queries and timers,
 * keeps the counters and their labels, runs the startup sequence, maps installation paths and
 * handles the window's actions. FormCreate reads the configuration, opens the database, checks the
 * NF-e root and UniDANFE, cleans the folders, zeroes the counters, starts the cycle and
 * contingency timers and hides the window to the tray. One table pairs each shown counter with its
 * label and drives the label refresh, counters() and setCounters(). Closing goes through
 * runWhenIdle, so a close asked for during a cycle is queued in deferred_ until runDeferred runs
 * it.
 */
#include "cycle/UnPrincipal.h"

#include "errors/Errors.h"
#include "platform/FileSystem.h"
#include "platform/InstallationPath.h"
#include "platform/Paths.h"
#include "startup/Configuration.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Only the first row is read, and only its NM_CAMINHO_RAIZ_NFE column (FormCreate and nfeRoot);
// without a row the root counts as empty.
constexpr const char* kSqlParametro =
    "select nm_caminho_raiz_nfe,op.cd_opcao_tabela from tab_parametro tab\n"
    "inner join tab_opcao_tabela op on op.id_opcao_tabela = tab.id_forma_emissao_nfe";

constexpr const char* kSqlEmpresas =
    "select a.id_pessoa, a.no_cnpj_cpf, a.nm_pesquisa from cad_pessoa a where a.ct_empresa = 'S'\n"
    "and a.st_emitente_nfe ='S'";

// Selects the same companies as kSqlEmpresas but without id_pessoa.
constexpr const char* kSqlEmpresasContingencia =
    "select a.no_cnpj_cpf, a.nm_pesquisa from cad_pessoa a where a.ct_empresa = 'S'\n"
    "and a.st_emitente_nfe ='S'";

// The locale's time format without its seconds (and their separator) or time zone.
QString hoursAndMinutesFormat(const QLocale& locale)
{
    // Example: "HH:mm:ss t" loses ":ss" to the seconds pattern and " t" to the zone pattern, which
    // leaves "HH:mm"; "h:mm:ss AP t" becomes "h:mm AP".
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The optional leading character takes the separator before the seconds; hour, minute and
    // AM/PM letters and spaces are excluded so they are never eaten.
    static const QRegularExpression seconds(QStringLiteral("[^hHmaApP ]?s+"));
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    return format.remove(seconds).remove(zone).trimmed();
}

}  // namespace

// Each query binds to IBD_Banco and IBT_Banco, which the class declares before the queries, so
// both exist when the queries are built.
TfrmPrincipal::TfrmPrincipal(Services& services, QObject* parent)
    : QObject(parent), IBT_Banco(IBD_Banco), QrEmpresas(IBD_Banco, IBT_Banco),
      qrParametro(IBD_Banco, IBT_Banco), QrEmpresaContgiencia(IBD_Banco, IBT_Banco),
      IBQ_Gen(IBD_Banco, IBT_Banco), IBQ_Atualiza(IBD_Banco, IBT_Banco), services_(services)
{
    // The error handler names the window in question by these two.
    setObjectName("frmPrincipal");
    setProperty("caption", QString::fromUtf8(kMainWindowCaption));

    QrEmpresas.setSql(kSqlEmpresas);
    qrParametro.setSql(kSqlParametro);
    QrEmpresaContgiencia.setSql(kSqlEmpresasContingencia);

    // Every timer repeats, and each is parented to this object; the destructor undoes the
    // parenting because the timers are members.
    for (auto* t : {&Timer1, &TimerContigencia, &timerMsg}) {
        t->setParent(this);
        t->setSingleShot(false);
    }
    Timer1.setObjectName("Timer1");
    Timer1.setInterval(5000);
    TimerContigencia.setObjectName("TimerContigencia");
    TimerContigencia.setInterval(120000);
    timerMsg.setObjectName("timerMsg");
    timerMsg.setInterval(60000);
    connect(&Timer1, &QTimer::timeout, this, &TfrmPrincipal::Timer1Timer);
    connect(&TimerContigencia, &QTimer::timeout, this, &TfrmPrincipal::TimerContigenciaTimer);
    connect(&timerMsg, &QTimer::timeout, this, &TfrmPrincipal::timerMsgTimer);
}

TfrmPrincipal::~TfrmPrincipal()
{
    // The timers are members; keep QObject from deleting them a second time.
    for (auto* t : {&Timer1, &TimerContigencia, &timerMsg})
        t->setParent(nullptr);
    // The connection is closed last, after the timers can no longer fire into this object.
    IBD_Banco.close();
}

// ---- counters and labels ---------------------------------------------------------------

const std::vector<TfrmPrincipal::CounterLabel>& TfrmPrincipal::counterLabels()
{
    // The order here is the window's order and also the layout of counters() and setCounters(), so
    // moving an entry moves its slot in saved counter vectors.
    static const std::vector<CounterLabel> table = {
        {&TfrmPrincipal::iLotesProcessados, "lblLotesProcessados", "Lotes Processados ="},
        {&TfrmPrincipal::iPedidosGerados, "lblPedidosGerados", "Pedidos Gerados ="},
        {&TfrmPrincipal::iConfirmacaoRecebida, "lblConfirmacaoRecebida", "Confirmações Recebidas ="},
        {&TfrmPrincipal::iNFeAutorizada, "lblNFeAutorizada", "NF-e Autorizadas ="},
        {&TfrmPrincipal::iInutilizacaoHomologada, "lblInutilizacaoHomologada", "Inutilizações Homologadas ="},
        {&TfrmPrincipal::iNFeCancelada, "lblNFeCanceladas", "NF-e Canceladas ="},
        {&TfrmPrincipal::iConsultasNFe, "lbConsultasNFe", "Consultas da NFe ="},
        {&TfrmPrincipal::iCartaCorrecao, "lblCartaCorrecao", "Carta de Correção NFe ="},
        {&TfrmPrincipal::iSolicitacaoInconsistente, "lblSolicitacaoInconsistente",
         "Solicitações Inconsistentes ="},
        {&TfrmPrincipal::iLotesErro, "lblLotesErro", "Lotes com o Erro ="},
        {&TfrmPrincipal::iRecebtosErro, "lblRecebtosErro", "Recebimentos com Erro ="},
        {&TfrmPrincipal::iConfirmacaoErro, "lblConfirmacaoErro", "Confirmações com Erro ="},
        {&TfrmPrincipal::iChaveNFeErro, "lblChaveNFeErro", "Documentos não Localizados ="},
        {&TfrmPrincipal::iNFeErro, "lblNFeErro", "NF-e com Erro ="},
        {&TfrmPrincipal::iConsultasNFeErro, "lbConsultasComErro", "Consultas com Erro ="},
        {&TfrmPrincipal::iCartaCorrecaoErro, "lblCartaCorrecaoComErro", "Carta Correção NFe com Erro ="},
    };
    return table;
}

std::string TfrmPrincipal::formatCounter(std::int32_t value)
{
    // "###,##0": thousands grouped with the user's separator, no decimals.
    QLocale locale;
    // DefaultNumberOptions clears OmitGroupSeparator, so group separators are written: 1234567
    // gives "1.234.567" under a Brazilian locale and "1,234,567" under an English one.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value).toStdString();
}

void TfrmPrincipal::setLabel(std::string_view label, const std::string& text)
{
    if (view_)
        view_->setLabelText(label, text);
}

void TfrmPrincipal::refreshLabels(std::initializer_list<std::string_view> labels)
{
    // Names missing from the table are ignored, and labels are written in the order they are asked
    // for.
    for (std::string_view wanted : labels)
        for (const auto& c : counterLabels())
            if (wanted == c.label)
                setLabel(c.label, formatCounter(this->*c.counter));
}

void TfrmPrincipal::refreshAllCounterLabels()
{
    for (const auto& c : counterLabels())
        setLabel(c.label, formatCounter(this->*c.counter));
}

TfrmPrincipal::Counters TfrmPrincipal::counters() const
{
    Counters values;
    for (const auto& c : counterLabels())
        values.push_back(this->*c.counter);
    // The seventeenth slot, iDocumentosNaoLocalizados, has no label and always comes after the
    // sixteen table counters.
    values.push_back(iDocumentosNaoLocalizados);
    return values;
}

void TfrmPrincipal::setCounters(const Counters& values)
{
    // Reads the layout counters() writes. With fewer than seventeen values, at() throws
    // std::out_of_range after the counters before the missing slot have already been assigned.
    std::size_t i = 0;
    for (const auto& c : counterLabels())
        this->*c.counter = values.at(i++);
    iDocumentosNaoLocalizados = values.at(i);
}

void TfrmPrincipal::Pc_ZeraContadores()
{
    // Sixteen table counters plus iDocumentosNaoLocalizados gives seventeen zeros.
    setCounters(Counters(counterLabels().size() + 1, 0));
    refreshAllCounterLabels();
    // Restarted, so the next cycle comes a full interval later, also after a cycle error
    // had left the timer stopped.
    Timer1.stop();
    Timer1.start();
}

// ---- startup -----------------------------------------------------------------------------

void TfrmPrincipal::fatalStartup(const std::string& message, MsgIcon icon)
{
    // The message is shown before the throw, so callers never continue past a fatal failure.
    services_.dialogs.messageBox(message, kTitleAvisoSistema, icon);
    throw StartupAborted();
}

void TfrmPrincipal::setVersionLabel()
{
    // The executable's own modification time stands for its version: date and time to the
    // minute, in the user's short formats ("Versão: 25/03/2019 14:07" on a Brazilian system).
    QString text;
    // Without a modification time the label reads "Versão: " with nothing after it.
    if (const auto t = platform::lastWriteTime(services_.executablePath)) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count());
        const QLocale locale;
        text = locale.toString(when.date(), QLocale::ShortFormat) + " " +
               locale.toString(when.time(), hoursAndMinutesFormat(locale));
    }
    setLabel("lblVersao", "Versão: " + text.toStdString());
}

void TfrmPrincipal::Pc_LeConfiguracao()
{
    const ServerConfig config = readServerConfig(services_.executablePath);
    localIniServidor = config.localIniServidor;
    reportUnmappedPath(localIniServidor);
    // An unmapped path is logged first, so the error log says why the server INI then counts as
    // missing.
    if (!platform::fileExists(localIniServidor))
        fatalStartup("Não foi encontrado o arquivo de inicialização");
    sServidor = config.servidor;
    sConnectionString = config.connectionString;
    // A database on a server is named by the server's own path; only a local one is ours.
    if (sServidor.find_first_not_of(" \t") == std::string::npos)
        reportUnmappedPath(sConnectionString);
}

void TfrmPrincipal::openParameters()
{
    qrParametro.close();
    qrParametro.open();
}

// ---- the installation's paths -------------------------------------------------------------

bool TfrmPrincipal::reportUnmappedPath(const std::string& path)
{
    // The result is true on every call for an unmapped path; only the first call for each distinct
    // value writes to the log.
    if (!platform::isUnmappedWindowsPath(path))
        return false;
    // Every 5 s the same value would come back: one block tells the administrator.
    if (reportedPaths_.insert(path).second) {
        logError(MonitorError("O caminho \"" + path +
                              "\" da instalação não corresponde a nenhuma pasta desta estação. Mapeie a "
                              "unidade no prefixo do Wine (" +
                              platform::defaultWinePrefix() +
                              "/dosdevices) ou o início do caminho na seção "
                              "[Caminhos] de " +
                              Fc_ArquivoIniLocal(services_.executablePath) + "."));
    }
    return true;
}

std::optional<std::string> TfrmPrincipal::localPath(const std::string& installationPath)
{
    std::string path = localInstallationPath(services_.executablePath, installationPath);
    if (reportUnmappedPath(path))
        return std::nullopt;
    return path;
}

std::optional<std::string> TfrmPrincipal::nfeRoot()
{
    // With no parameter row, the empty path goes through localPath.
    return localPath(qrParametro.eof() ? std::string() : qrParametro.asString("NM_CAMINHO_RAIZ_NFE"));
}

void TfrmPrincipal::FormCreate()
{
    setVersionLabel();
    Pc_ZeraContadores();
    // Pc_ZeraContadores has just started Timer1; it stays stopped so no cycle runs before the
    // database is open.
    Timer1.stop();  // enabled only at the end of a successful start

    Pc_LeConfiguracao();
    // The connection is closed before its string changes, so the next open uses the new string.
    IBD_Banco.close();
    IBD_Banco.setConnectionString(sConnectionString);

    try {
        IBD_Banco.open();
    } catch (const std::exception& e) {
        fatalStartup("O Sistema não conseguiu conectar com a base de dados.\r" + errorClassName(e) + ": " +
                     e.what());
    }

    openParameters();
    // The root is tested as the database holds it, before localPath. Only spaces count as blank,
    // so a value of tabs passes.
    const std::string root = qrParametro.eof() ? std::string() : qrParametro.asString("NM_CAMINHO_RAIZ_NFE");
    if (root.find_first_not_of(' ') == std::string::npos)
        fatalStartup("Não foi informada a Pasta para controle da NF-e. Verifique em Configurações "
                     "Gerais no Tavlin Empresa.");

    // A missing UniDANFE only warns; startup goes on.
    if (!platform::fileExists(services_.uniDanfePath))
        services_.dialogs.messageBox(
            "O UniDANFe não está instado neste computador.\r\nA impressão do DANFE / CCe e envio "
            "da NF-e não serão feitos.",
            "Atenção", MsgIcon::Warning);

    startupMaintenance();

    // Zeroes the counters again after the maintenance and restarts Timer1 from a full interval;
    // timerMsg is not started here.
    Pc_ZeraContadores();
    Timer1.start();
    TimerContigencia.start();

    services_.dialogs.messageBox("O tavlin Monitor DANFE foi inicializado com sucesso.", kApplicationTitle,
                                 MsgIcon::None);
    // started_ is set only after the success message, so started() stays false whenever a fatal
    // step threw.
    started_ = true;
    BitBtn1Click();
    afterStartup();
}

// ---- window actions -----------------------------------------------------------------------

void TfrmPrincipal::BitBtn1Click()
{
    // A null view_ makes this a no-op, as in the other window actions.
    if (view_) {
        view_->hideMainWindow();
        view_->setTrayIconVisible(true);
    }
}

void TfrmPrincipal::ShowWindow1Click()
{
    if (view_) {
        view_->showMainWindow();
        view_->setTrayIconVisible(false);
    }
}

void TfrmPrincipal::Exit1Click()
{
    Close();
}

void TfrmPrincipal::Close()
{
    // Closing inside a cycle would destroy the window under it: wait for the cycle's end.
    runWhenIdle([this] { FormClose(); });
}

void TfrmPrincipal::FormClose()
{
    // Queued closes can reach this more than once; the flag makes the quit request and closed()
    // happen once.
    if (closing_)
        return;
    closing_ = true;
    Timer1.stop();
    TimerContigencia.stop();
    timerMsg.stop();
    if (view_) {
        view_->hideMainWindow();
        view_->setTrayIconVisible(false);
    }
    services_.app.requestQuit();
    emit closed();
}

void TfrmPrincipal::runWhenIdle(std::function<void()> action)
{
    // Actions run in the order they were queued.
    if (cycleRunning_)
        deferred_.push_back(std::move(action));
    else
        action();
}

void TfrmPrincipal::runDeferred()
{
    // The queue is moved out before it runs, so an action that calls runWhenIdle cannot invalidate
    // the loop; clear() gives the moved-from vector a known empty state.
    auto pending = std::move(deferred_);
    deferred_.clear();
    for (auto& action : pending)
        action();
}

void TfrmPrincipal::logError(const std::exception& e)
{
    // Without a logger the error is dropped.
    if (errorLogger)
        errorLogger(e);
}

// ---- hooks joined by later pieces ---------------------------------------------------------

void TfrmPrincipal::afterStartup() {}
