// The processing cycle: every 5 s, each emitting company's Retorno folder, kind by kind.
#include "cycle/UnPrincipal.h"

#include "cycle/AnswerFile.h"
#include "cycle/FolderLayout.h"
#include "cycle/TagReading.h"
#include "cycle/kinds/Kinds.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "startup/Configuration.h"

#include <QByteArray>

#include <cctype>
#include <initializer_list>

namespace {

// One kind's turn in the cycle. A null handler is a kind this build does not handle yet:
// its files wait in Retorno.
struct KindStep {
    const char* mask;
    KindHandler handler;
    bool pumpBefore;                                 // let queued window events run before the loop
    bool pumpAfter;                                  // ... and once after it
    std::initializer_list<std::string_view> labels;  // refreshed after the loop
    bool refreshEachFile = false;                    // refreshed after each file instead
    // The pass goes on only while the listing at the start of a turn holds more files than
    // the answers handled so far (frm.answersHandledInPass); the others wait a pass.
    bool endsEarly = false;
    // Files of these masks are left alone by this kind: not handed to it, not skipped.
    std::initializer_list<const char*> leaveAlone = {};
};

const std::vector<KindStep>& kindSteps()
{
    // A static array, aggregate-initialised in place: the label lists' arrays then live as
    // long as the table (copied into a vector from a braced list they would not).
    static const KindStep table[] = {
        {"*-nfe.err*", Pc_ProcessaErroNFe, false, false, {}},
        {"NFe*-num-lot.xml*",
         Pc_ProcessaNumeroLote,
         true,
         false,
         {"lblSolicitacaoInconsistente", "lblLotesProcessados", "lblLotesErro", "lblRecebtosErro",
          "lblPedidosGerados"}},
        {"*-pro-rec.xml*",
         Pc_ProcessaProtocolo,
         true,
         false,
         {"lblConfirmacaoRecebida", "lblConfirmacaoErro", "lblChaveNFeErro", "lblNFeErro", "lblNFeAutorizada",
          "lbConsultasNFe", "lbConsultasComErro"}},
        {"*-canc.xml*",
         Pc_ProcessaCancelamento,
         true,
         false,
         {"lblConfirmacaoErro", "lblNFeErro", "lblNFeCanceladas"}},
        {"*-inu.xml*",
         Pc_ProcessaInutilizacao,
         true,
         false,
         {"lblConfirmacaoRecebida", "lblConfirmacaoErro", "lblInutilizacaoHomologada"}},
        {"*-ret-env-cce.xml*",
         Pc_ProcessaCartaCorrecao,
         true,
         false,
         {"lblConfirmacaoRecebida", "lblCartaCorrecaoComErro", "lblCartaCorrecao"}},
        {"*-nfe-ret.xml*", Pc_ProcessaRetornoNFe, true, true, {}},
        {"*-pro-rec.err*", Pc_ProcessaErroProtocolo, false, true, {}},
        {"*-rec.err*", Pc_ProcessaErroRecibo, false, true, {}},
        {"*-cce.err*", Pc_ProcessaErroCartaCorrecao, false, false, {}},
        {"*-sit.err*", Pc_ProcessaErroSituacao, false, false, {"lbConsultasComErro"}, true},
        {"*-sit.xml*", Pc_ProcessaSituacao, false, false, {"lbConsultasNFe"}, false, true},
        // Every other error file of an NF-e (a cancellation's, a voiding's, UniNFe's own)
        // would wait unseen until a cleanup deleted it: the user learns of it here. Error
        // files of the named kinds that arrived after their turn wait for it; the errors of
        // a configuration change are the company turn's last step's.
        {.mask = "*.err",
         .handler = Pc_ProcessaErroSolicitacao,
         .pumpBefore = false,
         .pumpAfter = false,
         .labels = {},
         .leaveAlone = {"*-nfe.err*", "*-pro-rec.err*", "*-rec.err*", "*-cce.err*", "*-sit.err*",
                        "*uninfe-alt-con.err*"}},
    };
    static const std::vector<KindStep> steps(std::begin(table), std::end(table));
    return steps;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The file name after the last separator of either kind: process lists may hold Windows
// paths (a Wine process) as well as native ones.
std::string_view baseName(std::string_view path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Whether an answer of this size could leave Retorno for OK or Erro, whichever its kind
// picks. A kind commits what the answer says before it moves it: an answer that cannot
// leave (a read-only Retorno, a full disk under OK or Erro) would be written into its
// invoice again at every run.
bool answerCanLeave(const std::string& retorno, const std::string& ok, const std::string& erro,
                    std::uintmax_t size)
{
    if (!platform::folderAcceptsChanges(retorno))
        return false;
    // Another volume takes a copy; a block more for the folder entry.
    constexpr std::uintmax_t kSlack = 4096;
    for (const std::string& folder : {ok, erro}) {
        if (!platform::directoryExists(folder))
            continue;  // made by the kind when it first needs it
        if (!platform::folderAcceptsChanges(folder))
            return false;
        const auto free = platform::freeSpace(folder);
        if (free && *free < size + kSlack)
            return false;
    }
    return true;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.find(p) != std::string::npos)
            return true;
    return false;
}

}  // namespace

bool Fc_ProcessoEmExecucao(const platform::ProcessList& processes, const std::string& nome)
{
    for (const std::string& exe : processes.executables())
        if (equalsIgnoringCase(exe, nome) || equalsIgnoringCase(baseName(exe), nome))
            return true;
    return false;
}

void TfrmPrincipal::Timer1Timer()
{
    if (cycleRunning_)
        return;  // never a second cycle inside the first
    cycleRunning_ = true;
    Timer1.stop();
    FileListBox1.resetSkips();
    try {
        runCycle();
    } catch (const std::exception& e) {
        cycleFailed(e);
    }
    cycleRunning_ = false;
    runDeferred();
}

void TfrmPrincipal::runCycle()
{
    // A connection closed by an earlier failure is opened again when "Reiniciar" restarts
    // the cycle.
    if (!IBD_Banco.connected())
        IBD_Banco.open();
    QrEmpresas.close();
    QrEmpresas.open();
    openParameters();
    // A root this workstation cannot reach passes every company over, as a missing folder.
    if (const auto root = nfeRoot())
        for (QrEmpresas.first(); !QrEmpresas.eof(); QrEmpresas.next())
            processCompany(*root, QrEmpresas.asString("NO_CNPJ_CPF"));

    // A transaction that never ends holds back the garbage collection of the whole ERP
    // database: end it once per cycle (before the timer runs again: a failing commit is
    // the cycle's error).
    IBT_Banco.commit();
    Timer1.start();
    Pc_MostraArquivoLido("", "");

    const bool erpRunning = Fc_ProcessoEmExecucao(services_.processes, "tavlinEmpresa.exe") ||
                            Fc_ProcessoEmExecucao(services_.processes, "tavlinEmpresa4.exe");
    if (!erpRunning || !Fc_SistemaConectado(services_.executablePath, services_.dialogs, services_.app))
        Close();
}

void TfrmPrincipal::processCompany(const std::string& root, const std::string& cnpj)
{
    sDiretorioNFe = Fc_PastaEmpresa(root, cnpj);
    bErro = false;
    // Retorno is there once checked or made: no second look at it.
    if (!Pc_CriaPastasRetorno(sDiretorioNFe))
        return;  // the company folder itself is missing: nothing to do this turn
    const std::string retorno = Fc_RetornaPastaUninFe(3, sDiretorioNFe);

    // The answer to a configuration change: kept once in Retorno\OK, never replaced there.
    // Looked up in the folder's kept names (no call when Retorno is unchanged).
    const std::string altCon = retorno + "uninfe-ret-alt-con.xml";
    if (FileListBox1.folderHolds(retorno, "uninfe-ret-alt-con.xml")) {
        platform::copyFile(altCon, Fc_RetornaPastaUninFe(12, sDiretorioNFe) + "uninfe-ret-alt-con.xml", true);
        platform::deleteFile(altCon);
    }
    services_.app.processEvents();

    for (const KindStep& step : kindSteps()) {
        if (!step.handler)
            continue;
        listRetorno(step.mask);
        if (step.pumpBefore)
            services_.app.processEvents();
        const auto taken = [&step](const std::string& name) {
            for (const char* mask : step.leaveAlone)
                if (platform::matchesMask(name, mask))
                    return false;
            return true;
        };
        answersHandledInPass = 0;
        while (FileListBox1.selectFirst(taken)) {
            const std::size_t listed = FileListBox1.count();
            handleFile(step.handler, FileListBox1.fileName(), FileListBox1.selectedName());
            if (step.refreshEachFile)
                refreshLabels(step.labels);
            if (step.endsEarly && listed <= static_cast<std::size_t>(answersHandledInPass))
                break;
        }
        if (step.pumpAfter)
            services_.app.processEvents();
        refreshLabels(step.labels);
    }

    moveOrphanReceipts(retorno);

    // Errors of a configuration change: one is dropped per company turn.
    listRetorno("*uninfe-alt-con.err*");
    if (FileListBox1.count() > 0) {
        FileListBox1.selectFirst();
        platform::deleteFile(FileListBox1.fileName());
        listRetorno("");
        services_.app.processEvents();
    }
}

void TfrmPrincipal::listRetorno(const char* mask)
{
    FileListBox1.setMask(mask);
    FileListBox1.clear();
    FileListBox1.setDirectory(Fc_RetornaPastaUninFe(3, sDiretorioNFe));
    FileListBox1.update();
}

void TfrmPrincipal::handleFile(KindHandler handler, const std::string& path, const std::string& name)
{
    bErro = false;
    // A file that waits for the next run is counted when it is handled, not at each try.
    const Counters counted = counters();
    const auto uncount = [&] { setCounters(counted); };
    const std::string retorno = Fc_RetornaPastaUninFe(3, sDiretorioNFe);
    const auto passOver = [&] {
        FileListBox1.update();
        if (FileListBox1.contains(name))
            FileListBox1.skipForRun(name);
    };
    // Whatever stands under the listed name now: a link, a pipe or a folder put there after
    // the listing is never opened (a link is not followed out of the installation, a pipe
    // would block the cycle). Passed over, as a file gone.
    if (!platform::isListedFile(retorno, name)) {
        passOver();
        return;
    }
    if (!answerCanLeave(retorno, Fc_RetornaPastaUninFe(12, sDiretorioNFe),
                        Fc_RetornaPastaUninFe(5, sDiretorioNFe), platform::fileSize(path).value_or(0))) {
        fileProblem(path, EArquivoRetorno("O arquivo não pode sair da pasta Retorno (pasta somente leitura "
                                          "ou disco cheio): " +
                                          path));
        passOver();
        return;
    }
    try {
        handler(*this, path);
    } catch (const EArquivoIncompleto&) {
        // Still being written: it waits for the next run, with nothing to report.
        uncount();
        IBT_Banco.rollback();
    } catch (const EArquivoRetorno& e) {
        uncount();
        fileProblem(path, e);
    } catch (const db::EIBInterBaseError& e) {
        // The values a kind binds come from its answer: one too long for its column (a
        // protocol of SQL text, a 10,000-character reason) is that file's problem, not the
        // monitor's. It waits, logged once, as a row the ERP holds locked.
        if (!e.isLockConflict() && !e.isValueMisfit())
            throw;
        uncount();
        fileProblem(path, e);
    } catch (const EInOutError& e) {
        // The listed file gone between the listing and the reading (UniNFe or a user
        // removed it): there is nothing left to handle. Any other file error (this file
        // there but unreadable, a receipt, a query that cannot be written) is the cycle's.
        if (e.path() != path || platform::fileExists(path))
            throw;
        uncount();
        IBT_Banco.rollback();
    }
    // The kind re-reads the list; whatever is still listed after its turn waits for the
    // next run.
    passOver();
}

void TfrmPrincipal::fileProblem(const std::string& path, const std::exception& e)
{
    // Whatever this file's statements left uncommitted is undone; the file stays in
    // Retorno and is tried again next run. Logged once, not every 5 s.
    IBT_Banco.rollback();
    const std::string key = path + '\n' + e.what();
    if (loggedFileProblems_.insert(key).second)
        logError(e);
}

void TfrmPrincipal::moveOrphanReceipts(const std::string& retorno)
{
    // A receipt whose batch-number file is gone will never be matched: it goes to Erro.
    // While any batch-number file waits, no receipt counts as orphan.
    listRetorno("*-num-lot.xml*");
    services_.app.processEvents();
    if (FileListBox1.count() > 0)
        return;
    listRetorno("*-rec.xml*");
    services_.app.processEvents();
    // The first listed name decides, whatever the kinds skipped; a receipt this step could
    // not move is passed over, or the step would take it again forever.
    std::set<std::string> leftInPlace;
    while (FileListBox1.selectFirstExcept(leftInPlace)) {
        const std::string path = FileListBox1.fileName();
        const std::string name = FileListBox1.selectedName();
        if (path.find("-pro-rec") != std::string::npos) {
            listRetorno("");
            services_.app.processEvents();
            return;  // protocol answers are not receipts; later receipts wait a run
        }
        if (Fc_ArquivoDeNFe(path)) {
            ++iSolicitacaoInconsistente;
            Pc_MostraArquivoLido(name, retorno);
            platform::moveFile(path, Fc_RetornaPastaUninFe(5, sDiretorioNFe) + name, true);
        }
        FileListBox1.update();
        if (FileListBox1.contains(name))
            leftInPlace.insert(name);  // refused or not movable: never loop on it
    }
}

void TfrmPrincipal::cycleFailed(const std::exception& e)
{
    timerMsg.stop();
    TimerContigencia.stop();
    logError(e);
    IBD_Banco.close();
    const std::string text = e.what();
    // A connection lost with another text ("Error writing data to the connection." once a
    // first failure on it was logged elsewhere, "connection shutdown") is as final: the
    // monitor would otherwise sit in the tray with its timers stopped, looking alive.
    if (containsAny(text, {"Unable to complete network request to host", "Error reading data",
                           "unprepared dynamic SQL"}) ||
        connectionLost(e)) {
        services_.dialogs.messageBox("O sistema será finalizado. Erro: " + text, kTitleAvisoSistema,
                                     MsgIcon::Error);
        services_.app.requestQuit();
    }
}
