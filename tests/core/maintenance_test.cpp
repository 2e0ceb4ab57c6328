// Folder cleanup, the contingency hand-over, the counter reset, and the core of the main
// window's handlers and its other windows, against a real database and real folders.
#include "support/CycleRig.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every file of a folder, hidden ones included; no sub-folders.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // Files, Hidden and System together list dot-files such as .oculto, which the cleanup tests
    // count; leaving out Dirs keeps sub-folders out, and sorting by name lets the expected lists
    // be written alphabetically.
    const auto entries =
        QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const auto& n : entries)
        names.push_back(n.toStdString());
    return names;
}

using Names = std::vector<std::string>;

// Writes a one-byte file and then sets its modification time, so a cleanup that goes by file dates
// sees exactly the age the test chose. If an ASSERT below fails, it returns only from this helper,
// but the test is still marked failed.
void writeDated(const std::string& path, const QDateTime& changed)
{
    Installation::writeFile(path, "x");
    QFile f(QString::fromStdString(path));
    // QFile::setFileTime needs an open file, so the file is reopened after being written.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(changed, QFileDevice::FileModificationTime));
}

bool dirExists(const std::string& path)
{
    return QDir(QString::fromStdString(path)).exists();
}

// Used to make a folder absent, so that a later creation, or its absence, can be observed.
void removeDir(const std::string& path)
{
    QDir(QString::fromStdString(path)).removeRecursively();
}

// The view with the other windows recorded.
struct WindowsView : RecordingView {
    // Records calls to the other windows instead of showing them: how many times the control page
    // was selected or the picker was shown, and every PendingCounts handed to the warning window.
    void selectControlPage() override { ++controlPageSelected; }
    void showCompanyPicker() override { ++pickerShown; }
    void showPendingWarnings(const PendingCounts& counts) override { warnings.push_back(counts); }
    int controlPageSelected = 0;
    int pickerShown = 0;
    std::vector<PendingCounts> warnings;
};

// FixedClock's "now" is 12/12/2026 09:30:15.
const QDateTime kLastWeek(QDate(2026, 12, 5), QTime(10, 0));
// One second before midnight, so it falls just before today; together with kMidnight it marks the
// edge that the startup cleanup of Erro goes by.
const QDateTime kYesterdayLate(QDate(2026, 12, 11), QTime(23, 59, 58));
const QDateTime kMidnight(QDate(2026, 12, 12), QTime(0, 0));
const QDateTime kThisMorning(QDate(2026, 12, 12), QTime(8, 0));
const QDateTime kTomorrow(QDate(2026, 12, 13), QTime(8, 0));

// Old, today's, future and hidden files in Retorno and Erro of both emitting companies,
// plus what must never be touched: the sub-folders' files and a non-emitting company's.
void seedAnswerFolders(Installation& inst)
{
    // Both emitting companies get the same set: old, hidden, today's, midnight and future files,
    // so each cleanup is judged on age, visibility and folder depth at once.
    for (const char* cnpj : {kCnpjMatriz, kCnpjFilial}) {
        const std::string retorno = inst.folder(cnpj, "Retorno");
        writeDated(retorno + "velho-pro-rec.xml", kLastWeek);
        writeDated(retorno + "hoje-num-lot.xml", kThisMorning);
        writeDated(retorno + ".oculto", kLastWeek);
        // This file is as old as those that get removed; only its place in the OK sub-folder must
        // spare it.
        writeDated(inst.folder(cnpj, "Retorno/OK") + "guardado.xml", kLastWeek);
        const std::string erro = inst.folder(cnpj, "Erro");
        writeDated(erro + "velho.err", kLastWeek);
        writeDated(erro + "ontem.err", kYesterdayLate);
        writeDated(erro + ".oculto.err", kLastWeek);
        writeDated(erro + "meia-noite.err", kMidnight);
        writeDated(erro + "hoje.err", kThisMorning);
        writeDated(erro + "futuro.err", kTomorrow);
        // An old file in a sub-folder of Erro; the cleanup takes only the folder's own files, so
        // it must survive.
        writeDated(erro + "lote/antigo.err", kLastWeek);
    }
    // A company outside the emitting ones, with old files; only the company filter can keep them.
    writeDated(inst.folder(kCnpjNaoEmite, "Retorno") + "alheio.xml", kLastWeek);
    writeDated(inst.folder(kCnpjNaoEmite, "Erro") + "alheio.err", kLastWeek);
}

void expectUntouchedAround(Installation& inst)
{
    // Checked after every cleanup: the sub-folders' files and the other company's files are still
    // there.
    for (const char* cnpj : {kCnpjMatriz, kCnpjFilial}) {
        EXPECT_EQ(filesIn(inst.folder(cnpj, "Retorno/OK")), Names{"guardado.xml"}) << cnpj;
        EXPECT_EQ(filesIn(inst.folder(cnpj, "Erro/lote")), Names{"antigo.err"}) << cnpj;
    }
    EXPECT_EQ(filesIn(inst.folder(kCnpjNaoEmite, "Retorno")), Names{"alheio.xml"});
    EXPECT_EQ(filesIn(inst.folder(kCnpjNaoEmite, "Erro")), Names{"alheio.err"});
}

// ---- folder cleanup -------------------------------------------------------------------------

TEST(MaintenanceCleanup, StartupEmptiesRetornoAndKeepsErroFilesOfToday)
{
    // The root as the ERP stores it, with or without its closing separator.
    for (const bool trailingSeparator : {false, true}) {
        SCOPED_TRACE(trailingSeparator ? "root with separator" : "root without separator");
        Installation inst;
        inst.seedStandard();
        if (trailingSeparator)
            inst.db.exec("update tab_parametro set nm_caminho_raiz_nfe = '" + inst.nfeRoot + "/'");
        seedAnswerFolders(inst);
        Services services = inst.services();
        RecordingView view;
        TfrmPrincipal frm(services);
        frm.setView(&view);

        // FormCreate runs the startup cleanup across every emitting company.
        ASSERT_NO_THROW(frm.FormCreate());

        for (const char* cnpj : {kCnpjMatriz, kCnpjFilial}) {
            SCOPED_TRACE(cnpj);
            EXPECT_EQ(filesIn(inst.folder(cnpj, "Retorno")), Names{});
            // Erro keeps files changed from today's midnight on, the future one included; the
            // hidden and older files go, yesterday 23:59:58 among them.
            EXPECT_EQ(filesIn(inst.folder(cnpj, "Erro")),
                      (Names{"futuro.err", "hoje.err", "meia-noite.err"}));
        }
        expectUntouchedAround(inst);
        // The last character of sDiretorioNFe must match kCnpjFilial[13], so the folder variable
        // still points into the company handled last.
        EXPECT_EQ(frm.sDiretorioNFe.back(), kCnpjFilial[13]) << "left on the last company walked";
    }
}

TEST(MaintenanceCleanup, ReiniciarEmptiesBothFoldersIncludingTodaysFiles)
{
    CycleRig rig;
    seedAnswerFolders(rig.inst);
    rig.frm.iNFeAutorizada = 7;
    rig.frm.iLotesErro = 2;
    // Puts 7 and 2 on the labels first, so that reading "0" afterwards proves the labels were
    // rewritten, not just left as they were.
    rig.frm.refreshAllCounterLabels();

    // Reiniciar empties Retorno and Erro entirely, today's and future files included, unlike the
    // cleanup at startup.
    rig.frm.BitBtn3Click();

    for (const char* cnpj : {kCnpjMatriz, kCnpjFilial}) {
        EXPECT_EQ(filesIn(rig.inst.folder(cnpj, "Retorno")), Names{}) << cnpj;
        EXPECT_EQ(filesIn(rig.inst.folder(cnpj, "Erro")), Names{}) << cnpj;
    }
    expectUntouchedAround(rig.inst);
    EXPECT_EQ(rig.frm.iNFeAutorizada, 0);
    EXPECT_EQ(rig.view.label("lblNFeAutorizada"), "0");
    EXPECT_EQ(rig.view.label("lblLotesErro"), "0");
    EXPECT_TRUE(rig.frm.Timer1.isActive());
}

TEST(MaintenanceCleanup, RequestedDuringACycleRunsAfterIt)
{
    CycleRig rig;
    // Names no kind of answer takes: the cycle leaves them where they are.
    Installation::writeFile(rig.retorno() + "sobra.txt", "x");
    Installation::writeFile(rig.erro() + "velho.err", "x");
    // A nonzero counter that the deferred Reiniciar must bring back to 0 once the cycle has ended.
    rig.frm.iLotesProcessados = 3;

    bool pressed = false;
    bool waitedForTheCycle = false;
    rig.inst.world.app.onProcessEvents = [&] {
        // The hook fires on each event pass during the cycle; the flag makes sure the button is
        // pressed only once.
        if (pressed)
            return;
        pressed = true;
        rig.frm.BitBtn3Click();  // "Reiniciar" pressed between two steps of the cycle
        rig.frm.pc_ApagarArquivosPastaErro(true);
        // While the cycle is still running, nothing may have been deleted and the counter must be
        // intact, which shows that both requests were held back.
        waitedForTheCycle = rig.frm.cycleRunning() && Installation::exists(rig.retorno() + "sobra.txt") &&
                            Installation::exists(rig.erro() + "velho.err") && rig.frm.iLotesProcessados == 3;
    };

    rig.frm.Timer1Timer();

    ASSERT_TRUE(pressed);
    EXPECT_TRUE(waitedForTheCycle);
    // Once Timer1Timer has returned, the deferred cleanup has run: both folders are empty and the
    // counter is zero.
    EXPECT_EQ(filesIn(rig.retorno()), Names{});
    EXPECT_EQ(filesIn(rig.erro()), Names{});
    EXPECT_EQ(rig.frm.iLotesProcessados, 0);
    EXPECT_EQ(rig.view.label("lblLotesProcessados"), "0");
}

// ---- counter reset --------------------------------------------------------------------------

TEST(MaintenanceCounters, ResetZeroesEveryCounterAndRestartsTheCycleTimer)
{
    CycleRig rig;
    std::int32_t n = 1;
    for (const auto& c : TfrmPrincipal::counterLabels())
        rig.frm.*c.counter = n++ * 1000;
    // This counter is set and checked outside the loop over counterLabels.
    rig.frm.iDocumentosNaoLocalizados = 5;
    rig.frm.refreshAllCounterLabels();
    rig.frm.Timer1.stop();  // as a failed cycle leaves it

    rig.frm.Pc_ZeraContadores();

    for (const auto& c : TfrmPrincipal::counterLabels()) {
        EXPECT_EQ(rig.frm.*c.counter, 0) << c.label;
        EXPECT_EQ(rig.view.label(c.label), "0") << c.label;
    }
    EXPECT_EQ(rig.frm.iDocumentosNaoLocalizados, 0);
    EXPECT_TRUE(rig.frm.Timer1.isActive());
    EXPECT_EQ(rig.frm.Timer1.interval(), 5000);
    // More than 4000 of the 5000 ms left shows that the timer was just started with the reset.
    EXPECT_GT(rig.frm.Timer1.remainingTime(), 4000);
}

// ---- contingency hand-over ------------------------------------------------------------------

TEST(MaintenanceContingency, NormalModeMovesValidatedFilesToEnvioForEachCompany)
{
    // A CHAR column brings the mode's code blank-padded; it is still the normal mode.
    for (const char* schema : {"erp-schema.sql", "erp-schema-variant.sql"}) {
        SCOPED_TRACE(schema);
        CycleRig rig(DbForm::Embedded, schema);
        const std::string validadoMatriz = rig.inst.folder(kCnpjMatriz, "Validar/Validado");
        const std::string validadoFilial = rig.inst.folder(kCnpjFilial, "Validar/Validado");
        // Matriz's Envio is removed, so the hand-over has to create it again.
        removeDir(rig.envio(kCnpjMatriz));
        Installation::writeFile(validadoMatriz + "a-nfe.xml", "a");
        Installation::writeFile(validadoMatriz + "c-nfe.xml", "c");
        Installation::writeFile(validadoMatriz + ".oculto-nfe.xml", "h");
        Installation::writeFile(validadoMatriz + "lote/x-nfe.xml", "x");
        // The filial's Envio already holds b-nfe.xml with "antigo"; the validated file with "novo"
        // must replace it.
        Installation::writeFile(rig.envio(kCnpjFilial) + "b-nfe.xml", "antigo");
        Installation::writeFile(validadoFilial + "b-nfe.xml", "novo");
        // Started here, so the test can see that the handler leaves it running with the three-hour
        // interval.
        rig.frm.TimerContigencia.start();

        rig.frm.TimerContigenciaTimer();

        EXPECT_EQ(filesIn(rig.envio(kCnpjMatriz)), (Names{"a-nfe.xml", "c-nfe.xml"}));
        EXPECT_EQ(filesIn(validadoMatriz), Names{".oculto-nfe.xml"}) << "hidden files stay";
        EXPECT_EQ(filesIn(validadoMatriz + "lote"), Names{"x-nfe.xml"}) << "sub-folders stay";
        EXPECT_EQ(filesIn(rig.envio(kCnpjFilial)), Names{"b-nfe.xml"});
        EXPECT_EQ(Installation::readFile(rig.envio(kCnpjFilial) + "b-nfe.xml"), "novo");
        EXPECT_EQ(filesIn(validadoFilial), Names{});
        // The non-emitting company's folder must not be created by the hand-over.
        EXPECT_FALSE(Installation::exists(rig.inst.company(kCnpjNaoEmite)));
        // Two pauses of 3000 ms, as many as the emitting companies in this setup.
        EXPECT_EQ(rig.inst.world.sleeper.pauses, (std::vector<int>{3000, 3000}));
        EXPECT_TRUE(rig.frm.TimerContigencia.isActive());
        EXPECT_EQ(rig.frm.TimerContigencia.interval(), 10800000);
    }
}

TEST(MaintenanceContingency, ContingencyModeDoesNothingButTakesTheThreeHourInterval)
{
    CycleRig rig;
    rig.inst.db.exec("update tab_parametro set id_forma_emissao_nfe = 4");  // code '2'
    removeDir(rig.envio(kCnpjMatriz));
    const std::string validado = rig.inst.folder(kCnpjMatriz, "Validar/Validado");
    Installation::writeFile(validado + "a-nfe.xml", "a");
    rig.frm.TimerContigencia.start();

    rig.frm.TimerContigenciaTimer();

    // In contingency the Envio folder stays absent, the files stay put and nothing pauses; only
    // the interval changes.
    EXPECT_FALSE(dirExists(rig.envio(kCnpjMatriz)));
    EXPECT_EQ(filesIn(validado), Names{"a-nfe.xml"});
    EXPECT_TRUE(rig.inst.world.sleeper.pauses.empty());
    EXPECT_TRUE(rig.frm.TimerContigencia.isActive());
    EXPECT_EQ(rig.frm.TimerContigencia.interval(), 10800000);
}

TEST(MaintenanceContingency, AFailedRunStillRearmsTheTimer)
{
    CycleRig rig;
    rig.frm.TimerContigencia.start();
    // With the database closed the run throws, yet the timer must still be running with its
    // interval.
    rig.frm.IBD_Banco.close();
    EXPECT_ANY_THROW(rig.frm.TimerContigenciaTimer());
    EXPECT_TRUE(rig.frm.TimerContigencia.isActive());
    EXPECT_EQ(rig.frm.TimerContigencia.interval(), 10800000);
}

TEST(MaintenanceContingency, CompanyFoldersAreCreatedOnlyForAnEmittingCompany)
{
    CycleRig rig;
    // An emitting company whose CNPJ is only blanks, so a blank CNPJ can reach the folder
    // creation.
    rig.inst.db.exec("insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, "
                     "st_emitente_nfe) values (9, '   ', 'SEM CNPJ', 'S', 'S')");
    removeDir(rig.inst.company(kCnpjMatriz));
    struct Case {
        std::string root, cnpj;
        bool created;
    };
    // Only an emitting CNPJ under an existing root creates folders, with or without a closing
    // separator; the non-emitting, blank, empty and quoted CNPJs and a root that does not exist
    // create nothing and do not throw.
    const Case cases[] = {
        {rig.inst.nfeRoot, kCnpjMatriz, true},
        {rig.inst.nfeRoot + "/", kCnpjMatriz, true},
        {rig.inst.nfeRoot, kCnpjNaoEmite, false},
        {rig.inst.nfeRoot, "   ", false},
        {rig.inst.nfeRoot, "", false},
        {rig.inst.nfeRoot, "11'22", false},
        {rig.inst.base + "/SemRaiz", kCnpjMatriz, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("root " + c.root + ", CNPJ '" + c.cnpj + "'");
        // Removed before each case, so each case starts without matriz's folder.
        removeDir(rig.inst.company(kCnpjMatriz));
        // A snapshot of the root's sub-folders; a case that creates nothing must leave this list
        // unchanged.
        const auto before =
            QDir(QString::fromStdString(rig.inst.nfeRoot)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_NO_THROW(rig.frm.Pc_CriaPastasEmpresa(c.root, c.cnpj));
        EXPECT_EQ(dirExists(rig.envio(kCnpjMatriz)), c.created);
        if (!c.created) {
            EXPECT_EQ(
                QDir(QString::fromStdString(rig.inst.nfeRoot)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                before);
        }
    }
    // The missing root is not created either.
    EXPECT_FALSE(dirExists(rig.inst.base + "/SemRaiz"));
}

// ---- pending NF-e warnings ------------------------------------------------------------------

TEST(MaintenanceWarnings, CountsRealRowsWithTheirNullEdgeCases)
{
    for (const char* schema : {"erp-schema.sql", "erp-schema-variant.sql"}) {
        SCOPED_TRACE(schema);
        CycleRig rig(DbForm::Embedded, schema);
        rig.inst.db.execStatements({
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (1, 1)",
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (2, 2)",
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (3, 3)",
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (4, 4)",
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (5, 5)",
            // invoice present: pending unless the status is final; null status and no key never count
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (1, 1, "
            "'K1', 204)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (2, 2, "
            "'K2', 101)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (3, 3, "
            "'K3', null)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (4, 4, "
            "null, 204)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (5, 5, "
            "'K5', 100)",
            // invoice gone: deleted when the status is final; neither otherwise
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (6, 96, "
            "'K6', 100)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (7, 97, "
            "'K7', 302)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (8, null, "
            "'K8', 110)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (9, 99, "
            "'K9', null)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (10, 98, "
            "null, 100)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, cd_st_nfe) values (11, 95, "
            "'K11', 539)",
            // voidings: unanswered and approved ones are not pending
            "insert into mov_nfe_inutil (id_nfe_inutil, cd_resposta) values (1, null)",
            "insert into mov_nfe_inutil (id_nfe_inutil, cd_resposta) values (2, '102')",
            "insert into mov_nfe_inutil (id_nfe_inutil, cd_resposta) values (3, '563')",
            "insert into mov_nfe_inutil (id_nfe_inutil, cd_resposta) values (4, '241')",
        });

        // Both schemas must give the same totals; the rows cover a null status, a null key, a null
        // invoice link and a link to an invoice that does not exist, as the rule comments above
        // them describe.
        const PendingCounts counts = rig.frm.pendingCounts();

        EXPECT_EQ(counts.emitidas, 2);
        EXPECT_EQ(counts.inutilizacoes, 2);
        EXPECT_EQ(counts.excluidas, 3);
    }
}

TEST(MaintenanceWarnings, AZeroCountStillGivesItsLine)
{
    CycleRig rig;
    // Zero counts still give all three lines, with the number written out as 0.
    EXPECT_EQ(TfrmPrincipal::pendingWarningTexts(rig.frm.pendingCounts()),
              (std::vector<std::string>{
                  "Existem 0 NF-e emitidas e não autorizadas pela Receita Estadual.",
                  "Existem 0 inutilizações de numeração de NF-e não autorizadas pela Receita Estadual.",
                  "Existem 0 NF-e autorizadas/denegadas que foram excluídas da sua base de dados.",
              }));
}

TEST(MaintenanceWarnings, TheTimerShowsTheWindowOnceAndWaitsAnHour)
{
    CycleRig rig;
    WindowsView view;
    rig.frm.setView(&view);
    rig.inst.db.exec("insert into mov_nfe_inutil (id_nfe_inutil, cd_resposta) values (1, '563')");
    rig.frm.timerMsg.start();

    // The single voiding row inserted above is what makes inutilizacoes 1 in the one window shown.
    rig.frm.timerMsgTimer();

    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].inutilizacoes, 1);
    EXPECT_FALSE(rig.frm.timerMsg.isActive()) << "only the window's closing starts it again";
    EXPECT_EQ(rig.frm.timerMsg.interval(), 3600000);
}

// ---- the main window's handlers -------------------------------------------------------------

TEST(MaintenanceWindow, ShowingTheWindowWithoutAnNFeRootWarnsAndEnds)
{
    struct Case {
        const char* root;  // SQL value
        bool ends;
    };
    // Only a null root ends the application; an empty string counts as a value and lets the window
    // show without a warning.
    for (const Case& c : {Case{"null", true}, Case{"'/nfe'", false}, Case{"''", false}}) {
        SCOPED_TRACE(c.root);
        CycleRig rig;
        rig.inst.db.exec(std::string("update tab_parametro set nm_caminho_raiz_nfe = ") + c.root);
        rig.frm.IBD_Banco.close();  // as a failed cycle leaves it

        rig.frm.FormShow();

        const auto& shown = rig.inst.world.dialogs.shown;
        // Asking to quit and the single warning dialog go together: both happen only when the root
        // is null.
        EXPECT_EQ(rig.inst.world.app.quitRequested(), c.ends);
        ASSERT_EQ(shown.size(), c.ends ? 1u : 0u);
        if (c.ends) {
            EXPECT_EQ(shown[0].text, "Não foi informada a Pasta para controle da NF-e. Verifique em "
                                     "Configurações Gerais.");
            EXPECT_EQ(shown[0].title, "Aviso do Sistema");
            EXPECT_EQ(shown[0].icon, MsgIcon::Warning);
        }
    }
}

TEST(MaintenanceWindow, ActivationSelectsControlAndReconnects)
{
    CycleRig rig;
    WindowsView view;
    rig.frm.setView(&view);
    rig.frm.IBD_Banco.close();

    // FormActivate must connect the database and open the transaction again after the close above,
    // besides selecting the control page once.
    rig.frm.FormActivate();

    EXPECT_EQ(view.controlPageSelected, 1);
    EXPECT_TRUE(rig.frm.IBD_Banco.connected());
    EXPECT_TRUE(rig.frm.IBT_Banco.active());
}

TEST(MaintenanceWindow, ServiceStatusOpensTheParameterAddress)
{
    struct Case {
        const char* value;  // SQL value
        const char* opened;
    };
    // A null parameter still makes one "open" call to the shell, with an empty target.
    for (const Case& c :
         {Case{"'https://status.example/nfe'", "https://status.example/nfe"}, Case{"null", ""}}) {
        SCOPED_TRACE(c.value);
        CycleRig rig;
        rig.inst.db.exec(std::string("update tab_parametro set nm_site_servicos_nfe = ") + c.value);
        // Every case expects showCmd 1 on the shell call.
        rig.frm.btnSituacaoServicoClick();
        const auto& calls = rig.inst.world.shell.calls;
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].verb, "open");
        EXPECT_EQ(calls[0].target, c.opened);
        EXPECT_EQ(calls[0].showCmd, 1);
    }
}

TEST(MaintenanceWindow, PickerListsTheEmittingCompaniesAndOpensTheirFolder)
{
    for (const bool trailingSeparator : {false, true}) {
        SCOPED_TRACE(trailingSeparator ? "root with separator" : "root without separator");
        CycleRig rig;
        const std::string root = rig.inst.nfeRoot + (trailingSeparator ? "/" : "");
        rig.inst.db.exec("update tab_parametro set nm_caminho_raiz_nfe = '" + root + "'");
        WindowsView view;
        rig.frm.setView(&view);

        // The button only shows the picker; the company list is read on its own below.
        rig.frm.BitBtn4Click();
        EXPECT_EQ(view.pickerShown, 1);

        auto companies = rig.frm.pickerCompanies();
        std::vector<std::string> listed;
        for (const auto& c : companies)
            listed.push_back(c.nome + " " + c.cnpj);
        // Sorted so the check does not depend on the order the list is returned in.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{std::string("FILIAL ") + kCnpjFilial,
                                                    std::string("MATRIZ ") + kCnpjMatriz}));

        // Before the cycle's company list was first read, "Confirmar" does nothing.
        rig.frm.openCompanyFolder(kCnpjFilial);
        EXPECT_TRUE(rig.inst.world.shell.calls.empty());

        // A cycle reads the company list, after which "Confirmar" can open the chosen folder.
        rig.frm.Timer1Timer();
        rig.frm.openCompanyFolder(kCnpjFilial);
        ASSERT_EQ(rig.inst.world.shell.calls.size(), 1u);
        EXPECT_EQ(rig.inst.world.shell.calls[0].verb, "open");
        // The target is the company's folder path, the same with or without a closing separator on
        // the root.
        EXPECT_EQ(rig.inst.world.shell.calls[0].target, rig.inst.company(kCnpjFilial));
    }
}

}  // namespace
