#pragma once
// The main window class TfrmPrincipal: the monitor's state and routines.
//
// It is a QObject, not a widget: counters, per-file fields, the database connection and
// its queries, the three timers, the processing cycle, the kinds' entry points and the
// maintenance routines live here. What it shows goes through MainView (the widgets in
// src/ui implement it; tests record it), what it says and asks goes through Dialogs.
#include "cycle/FileList.h"
#include "cycle/kinds/Kinds.h"
#include "db/Firebird.h"
#include "interaction/Dialogs.h"
#include "platform/ProcessList.h"
#include "platform/Shell.h"
#include "platform/Sleeper.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The three counts of the pending NF-e warnings window.
struct PendingCounts {
    std::int64_t emitidas = 0;       // sent, neither authorised nor denied
    std::int64_t inutilizacoes = 0;  // voiding requests answered other than 102
    std::int64_t excluidas = 0;      // authorised/denied NF-e whose invoice is gone
};

// A row of the company picker: bytes as the database holds them.
struct EmittingCompany {
    std::string cnpj;  // NO_CNPJ_CPF
    std::string nome;  // NM_PESQUISA
};

// What the core shows on the window. Texts are UTF-8.
class MainView {
public:
    virtual ~MainView() = default;
    // Sets a label by its name ("lblLotesProcessados", "lblVersao", "lblNomeArquivo"...)
    // and repaints it at once.
    virtual void setLabelText(std::string_view label, const std::string& text) = 0;
    virtual void showMainWindow() = 0;  // shown, in front, with its taskbar button
    virtual void hideMainWindow() = 0;  // hidden, taskbar button too
    virtual void setTrayIconVisible(bool visible) = 0;
    // The other windows. A view without them (a test's) does nothing.
    virtual void selectControlPage() {}                        // page "Controle" in front
    virtual void showCompanyPicker() {}                        // TfrmEmpresas, modal
    virtual void showPendingWarnings(const PendingCounts&) {}  // TfrmMessagens, modal
    // TfrmMensagemConfirmarGenerica, not modal; see TfrmPrincipal::Pc_MostraAviso.
    virtual void showNotice(const std::string& /*text*/, bool /*withConfirmation*/, bool /*closeAfterWait*/)
    {
    }
};

// Everything the monitor needs from outside itself. The program passes the real ones;
// tests pass scripted dialogs, a recording sleeper and shell, and a fixed process list.
struct Services {
    Dialogs& dialogs;
    AppControl& app;
    platform::Sleeper& sleeper;
    platform::Clock& clock;
    platform::ProcessList& processes;
    platform::Shell& shell;
    std::string executablePath;  // the running executable; INI files and the log sit beside it
    std::string uniDanfePath;    // UniDANFE's executable, only tested for presence
};

// true when a running process's executable has this file name or full path (any case).
bool Fc_ProcessoEmExecucao(const platform::ProcessList& processes, const std::string& nome);

// A fatal startup failure: its message has been shown; the program ends at once.
class StartupAborted : public std::exception {
public:
    const char* what() const noexcept override { return "startup aborted"; }
};

inline constexpr const char* kApplicationTitle = "tavlin Monitor de DANFE";
inline constexpr const char* kMainWindowCaption = "tavlin Monitor DANFE";
inline constexpr const char* kTitleAvisoSistema = "Aviso do Sistema";

class TfrmPrincipal : public QObject {
    Q_OBJECT
public:
    explicit TfrmPrincipal(Services& services, QObject* parent = nullptr);
    ~TfrmPrincipal() override;

    void setView(MainView* view) { view_ = view; }
    Services& services() { return services_; }

    // ---- startup -------------------------------------------------------------------
    // The startup sequence run when the main window is created. Throws StartupAborted
    // after showing the message of a fatal failure.
    void FormCreate();
    // true once the start got past its success message.
    bool started() const { return started_; }
    void Pc_LeConfiguracao();

    // ---- counters and labels --------------------------------------------------------
    std::int32_t iLotesProcessados = 0;
    std::int32_t iPedidosGerados = 0;
    std::int32_t iConfirmacaoRecebida = 0;
    std::int32_t iNFeAutorizada = 0;
    std::int32_t iInutilizacaoHomologada = 0;
    std::int32_t iNFeCancelada = 0;
    std::int32_t iConsultasNFe = 0;
    std::int32_t iCartaCorrecao = 0;
    std::int32_t iSolicitacaoInconsistente = 0;
    std::int32_t iLotesErro = 0;
    std::int32_t iRecebtosErro = 0;
    std::int32_t iConfirmacaoErro = 0;
    std::int32_t iChaveNFeErro = 0;
    std::int32_t iNFeErro = 0;
    std::int32_t iConsultasNFeErro = 0;
    std::int32_t iCartaCorrecaoErro = 0;
    std::int32_t iDocumentosNaoLocalizados = 0;

    struct CounterLabel {
        std::int32_t TfrmPrincipal::*counter;
        const char* label;    // the label that shows it
        const char* caption;  // the caption beside it on the window (UTF-8)
    };
    // The sixteen shown counters, in the window's order (eight per panel).
    static const std::vector<CounterLabel>& counterLabels();
    // All seventeen counters: the shown ones and iDocumentosNaoLocalizados.
    using Counters = std::vector<std::int32_t>;
    Counters counters() const;
    void setCounters(const Counters& values);

    // Rewrites the named counter labels from their counters ("###,##0", user's locale).
    void refreshLabels(std::initializer_list<std::string_view> labels);
    void refreshAllCounterLabels();
    static std::string formatCounter(std::int32_t value);
    void setLabel(std::string_view label, const std::string& text);

    void Pc_ZeraContadores();

    // ---- configuration and database ------------------------------------------------
    std::string localIniServidor;   // server INI path, as read from the local INI
    std::string sServidor;          // "Servidor" of the server INI
    std::string sConnectionString;  // composed database connection string

    db::Connection IBD_Banco;
    db::Transaction IBT_Banco;
    db::Query QrEmpresas;
    db::Query qrParametro;
    db::Query QrEmpresaContgiencia;
    db::Query IBQ_Gen;
    db::Query IBQ_Atualiza;
    void openParameters();  // re-opens qrParametro

    // ---- the installation's paths ---------------------------------------------------------
    // A path of the installation (the NF-e root, ...) as this workstation reaches it; nothing
    // when it stays a Windows path (a drive or share not mapped here), which the error log
    // hears of once. What it leads to is then passed over, as a missing folder is.
    std::optional<std::string> localPath(const std::string& installationPath);
    // NM_CAMINHO_RAIZ_NFE of qrParametro's current row (empty without a row), through localPath.
    std::optional<std::string> nfeRoot();

    // ---- timers --------------------------------------------------------------------
    QTimer Timer1;            // processing cycle, 5000 ms
    QTimer TimerContigencia;  // contingency hand-over, 120000 ms then three hours
    QTimer timerMsg;          // pending warnings, 60000 ms then one hour

    // ---- processing cycle ------------------------------------------------------------
    std::string sDiretorioNFe;  // company folder of the company being processed
    bool bErro = false;
    std::string sCStart, sNoProtocolo, sChNFe;
    // Answers a kind with a pass that ends early has handled in its current pass.
    int answersHandledInPass = 0;
    FileList FileListBox1;

    void Timer1Timer();

    // ---- reading and shared return-file helpers ------------------------------------------
    // Shows the file being read and its folder on the window (empty texts clear them).
    void Pc_MostraArquivoLido(const std::string& name, const std::string& folder);
    // Registers a status code in the catalogue (tab_opcao_tabela, group 52) once.
    void Pc_CadastraStatusRetorno(const std::string& code, const std::string& text);
    // The next key of a table's column: max + 1, 0 on an empty table.
    std::int64_t FcUltimoCodigo(const std::string& table, const std::string& field);
    // Rewrites an answer so that each element stands on its own line (via the folder of
    // kind folderKind of the current company), leaving it under its name in Retorno.
    void Pc_QuebraLinhasXml(const std::string& name, const std::string& path, int folderKind);
    // Asks whether to open an error file already moved to Erro.
    void Pc_arquivosComErro(const std::string& path);
    void ComandoExecutar(const std::string& operacao, const std::string& parametro, int showCmd);
    // Appends a dated line to the invoice's processing log (newest mov_nfe row).
    void Pc_GravaLogProcessoNFe(std::int64_t invoiceId, const std::string& text);
    bool cycleRunning() const { return cycleRunning_; }
    // Runs action now, or, when a cycle is running (events pumped inside it reach the
    // window), right after the cycle ends. Used for closing and "Reiniciar".
    void runWhenIdle(std::function<void()> action);

    // Writes one answer file problem or cycle error to the error log, as the global
    // handler does, naming this window.
    void logError(const std::exception& e);

    // ---- window actions --------------------------------------------------------------
    void BitBtn1Click();      // "Minimizar": hide to the tray
    void ShowWindow1Click();  // tray "&Abrir Monitor DANFE"
    void Exit1Click();        // tray "&Sair"
    void Close();             // close the main window: ends the program
    void FormClose();

    // Handlers of the window (the widgets call these; the work is the core's).
    void FormShow();                 // checks the NF-e root folder
    void FormActivate();             // page "Controle"; (re)connects the database
    void BitBtn3Click();             // "Reiniciar"
    void BitBtn4Click();             // "Abrir pasta NFe": the company picker
    void btnSituacaoServicoClick();  // the NF-e service-status page
    void timerMsgTimer();            // the pending NF-e warnings

    // The core of the other windows.
    PendingCounts pendingCounts();  // the warnings window's three statements
    // "Existem <n> ..." for each count, in the window's order.
    static std::vector<std::string> pendingWarningTexts(const PendingCounts& counts);
    std::vector<EmittingCompany> pickerCompanies();   // the picker's own company query
    void openCompanyFolder(const std::string& cnpj);  // the picker's "Confirmar"
    // Shows the notice window: the text alone (80 px high) or with its acknowledgement
    // box; closed by itself after a 5000 ms pause when FecharAposEspera.
    void Pc_MostraAviso(const std::string& Texto, bool ComConfirmacao, bool FecharAposEspera);

    // ---- folder maintenance and contingency ------------------------------------------
    void pc_ApagarArquivosPastaRetorno(bool pc_bTodosArquivos);
    void pc_ApagarArquivosPastaErro(bool pc_bTodosArquivos);
    void TimerContigenciaTimer();
    void Pc_CriaPastasEmpresa(const std::string& root, const std::string& cnpj);

    // The error log writer, set by the program (the global handler's); may be null.
    std::function<void(const std::exception&)> errorLogger;

signals:
    void closed();

private:
    // Folder cleanup at startup: every file of Retorno, Erro's files older than today.
    void startupMaintenance();
    // The update check that ends a successful start.
    void afterStartup();
    // The cycle's pieces.
    void runCycle();
    void processCompany(const std::string& root, const std::string& cnpj);
    void listRetorno(const char* mask);
    void handleFile(KindHandler handler, const std::string& path, const std::string& name);
    void fileProblem(const std::string& path, const std::exception& e);
    void moveOrphanReceipts(const std::string& retorno);
    void cycleFailed(const std::exception& e);

    void fatalStartup(const std::string& message, MsgIcon icon = MsgIcon::Error);
    // true, after one error-log block per value, for a path still Windows-shaped here.
    bool reportUnmappedPath(const std::string& path);
    void setVersionLabel();
    void runDeferred();

    Services& services_;
    MainView* view_ = nullptr;
    bool cycleRunning_ = false;
    bool closing_ = false;
    bool started_ = false;
    std::vector<std::function<void()>> deferred_;
    std::set<std::string> loggedFileProblems_;
    std::set<std::string> reportedPaths_;
};
