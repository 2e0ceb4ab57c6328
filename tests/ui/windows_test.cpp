// The pending warnings window, the company picker and the notice window.
#include "errors/UnTratarExceptionSistema.h"
#include "support/CycleRig.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"
#include "ui/UnMensagemConfirmarGenerica.h"
#include "ui/unEmpresas.h"
#include "ui/unMensagem.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs once the modal window opened by the next call is up.
void whenModalIsUp(std::function<void()> action)
{
    // A zero-delay single shot fires only once an event loop runs, so the action waits for the
    // modal window's own loop to start and then runs inside it while the opening call is still
    // blocked.
    QTimer::singleShot(0, qApp, std::move(action));
}

void flushDeletes()
{
    // Windows released by deferred deletion only go away when these posted events are delivered;
    // without this, the guard checks that follow would still see the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- pending warnings -----------------------------------------------------------------------

TEST(UiWarnings, ShowsTheThreeCountLines)
{
    CycleRig rig;
    // The three counts land in order on the emitted, inutilized and excluded lines: 3, 0 and 12
    // appear in the first, second and third label respectively.
    auto* w = new TfrmMessagens(rig.frm, PendingCounts{3, 0, 12});
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Pendências de NF-e"));
    EXPECT_EQ(w->lblDocumentoEmitidos->text(),
              QString::fromUtf8("Existem 3 NF-e emitidas e não autorizadas pela Receita Estadual."));
    EXPECT_EQ(w->lblDocumentoInutlizado->text(),
              QString::fromUtf8(
                  "Existem 0 inutilizações de numeração de NF-e não autorizadas pela Receita Estadual."));
    EXPECT_EQ(
        w->lblDocumentoExcluidos->text(),
        QString::fromUtf8("Existem 12 NF-e autorizadas/denegadas que foram excluídas da sua base de dados."));
    // The blog label opens the help address through the rig's shell, which records it as one call.
    w->lblBlogClick();
    ASSERT_EQ(rig.inst.world.shell.calls.size(), 1u);
    EXPECT_EQ(rig.inst.world.shell.calls[0].target, kPendenciasHelpUrl);
    // Deleted directly because this window was never shown or closed.
    delete w;
}

TEST(UiWarnings, ClosingTheWindowRearmsItsTimerWhicheverWayItGoes)
{
    // Each of the three closing routes must lead to the same re-arming of the main form's timer.
    const std::pair<const char*, std::function<void(TfrmMessagens*)>> ways[] = {
        {"OK", [](TfrmMessagens* w) { w->btOk->click(); }},
        {"title-bar close", [](TfrmMessagens* w) { w->close(); }},
        {"Escape",
         [](TfrmMessagens* w) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(w, &esc);
         }},
    };
    CycleRig rig;
    for (const auto& [name, closeIt] : ways) {
        SCOPED_TRACE(name);
        // The timer is stopped before each round, so the isActive checks show whether the close
        // restarted it. The interval is set to 3600000 ms, one hour.
        rig.frm.timerMsg.stop();
        rig.frm.timerMsg.setInterval(3600000);
        // frmMessagens is a global guard that is checked with isNull. Each round assigns it a
        // fresh window.
        frmMessagens = new TfrmMessagens(rig.frm, PendingCounts{});
        frmMessagens->show();
        // Showing the pending window is expected to have stopped the timer.
        EXPECT_FALSE(rig.frm.timerMsg.isActive());
        closeIt(frmMessagens);
        flushDeletes();
        EXPECT_TRUE(rig.frm.timerMsg.isActive());
        EXPECT_EQ(rig.frm.timerMsg.interval(), 3600000);
        // The guard reads null only because the deferred deletes were flushed just above.
        EXPECT_TRUE(frmMessagens.isNull()) << "released when closed";
    }
}

TEST(UiWarnings, TheTimerOpensTheWindowWithTheDatabaseCounts)
{
    CycleRig rig;
    MainWindow window(rig.frm);
    // One inutilization row is added so that the count shown on the second line becomes 1.
    rig.inst.db.exec("insert into mov_nfe_inutil (id_nfe_inutil, cd_resposta) values (1, '563')");
    QString shownLine;
    bool timerOffWhileOpen = false;
    // The action is scheduled before the timer handler runs. It checks the window from inside the
    // modal loop and then closes it with OK.
    whenModalIsUp([&] {
        ASSERT_FALSE(frmMessagens.isNull());
        shownLine = frmMessagens->lblDocumentoInutlizado->text();
        timerOffWhileOpen = !rig.frm.timerMsg.isActive();
        frmMessagens->btOk->click();
    });
    // The timer is started so the handler has a running timer to stop while the window is open.
    rig.frm.timerMsg.start();

    // The handler is called directly. It returns only after the modal window has been closed.
    rig.frm.timerMsgTimer();

    // Only the prefix is checked, and it carries the count.
    EXPECT_TRUE(shownLine.startsWith("Existem 1 ")) << shownLine.toStdString();
    EXPECT_TRUE(timerOffWhileOpen);
    EXPECT_TRUE(rig.frm.timerMsg.isActive());
    EXPECT_EQ(rig.frm.timerMsg.interval(), 3600000);
}

// A count that fails (the database unreachable) is logged, and the timer runs again an hour
// later: with no window there is no closing to re-arm it, and the warnings stopped for good.
TEST(UiWarnings, AFailingCountIsLoggedAndTheTimerRunsAgain)
{
    CycleRig rig;
    std::vector<std::string> logged;
    rig.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
    // Closing the connection makes the count query throw.
    rig.frm.IBD_Banco.close();
    rig.frm.timerMsg.start();

    rig.frm.timerMsgTimer();

    // No window is opened on failure.
    EXPECT_TRUE(frmMessagens.isNull());
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_TRUE(rig.frm.timerMsg.isActive());
    EXPECT_EQ(rig.frm.timerMsg.interval(), 3600000);
}

// ---- error log --------------------------------------------------------------------------------

// An error inside a dialog that has a parent (the company picker over the main window) is
// logged with that dialog as its form: the nearest window, not the top-level one.
TEST(UiErrorLog, TheFormLoggedIsTheNearestWindow)
{
    CycleRig rig;
    MainWindow window(rig.frm);
    TfrmEmpresas picker(rig.frm, &window);
    // The window test is installed so windowInQuestion can recognise widgets as windows. It is
    // cleared afterwards so other tests are not affected.
    TException::setWindowTest(isWindowWidget);
    // Starting from a button inside the picker, the lookup walks up to the nearest window and
    // yields that window's object name and caption.
    const auto [form, caption] = TException::windowInQuestion(picker.findChild<QObject*>("btSelecionar"));
    const auto [mainForm, mainCaption] = TException::windowInQuestion(window.findChild<QObject*>("BitBtn3"));
    TException::setWindowTest(nullptr);
    EXPECT_EQ(form, "frmEmpresas");
    EXPECT_EQ(caption, "Empresas Emitentes de NF-e");
    EXPECT_EQ(mainForm, "frmPrincipal");
    EXPECT_EQ(mainCaption, "tavlin Monitor DANFE");
}

// ---- company picker -------------------------------------------------------------------------

TEST(UiPicker, ListsTheEmittingCompaniesAndOpensTheSelectedOnesFolder)
{
    CycleRig rig;
    // One cycle run fills the company list that the picker reads. The grid below expects two rows
    // from it.
    rig.frm.Timer1Timer();  // the cycle's company list and parameters are read
    TfrmEmpresas picker(rig.frm);
    picker.show();
    EXPECT_EQ(picker.windowTitle(), "Empresas Emitentes de NF-e");
    EXPECT_EQ(picker.size(), QSize(510, 238));
    ASSERT_EQ(picker.DBGrid1->rowCount(), 2);
    EXPECT_EQ(picker.DBGrid1->horizontalHeaderItem(0)->text(), "Empresa");
    EXPECT_EQ(picker.DBGrid1->horizontalHeaderItem(1)->text(), "CNPJ");

    // The second row's CNPJ, taken from column 1, is used to look up the folder the shell should
    // have been asked to open.
    picker.DBGrid1->selectRow(1);
    const std::string cnpj = picker.DBGrid1->item(1, 1)->text().toStdString();
    picker.btSelecionar->click();
    ASSERT_EQ(rig.inst.world.shell.calls.size(), 1u);
    EXPECT_EQ(rig.inst.world.shell.calls[0].target, rig.inst.company(cnpj));
    EXPECT_TRUE(picker.isVisible()) << "the picker stays open for another folder";
}

TEST(UiPicker, AbrirPastaNFeOpensItModallyAndCancelarClosesIt)
{
    CycleRig rig;
    MainWindow window(rig.frm);
    int rows = -1;
    whenModalIsUp([&] {
        ASSERT_FALSE(frmEmpresas.isNull());
        // Opened through the main window's BitBtn4, the picker must be modal.
        EXPECT_TRUE(frmEmpresas->isModal());
        rows = frmEmpresas->DBGrid1->rowCount();
        frmEmpresas->btCancelar->click();
    });
    // This click blocks until Cancelar ends the modal loop, so rows has already been set when it
    // returns.
    window.findChild<QPushButton*>("BitBtn4")->click();
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(frmEmpresas.isNull());
}

// ---- notice window --------------------------------------------------------------------------

TEST(UiNotice, OkIsEnabledOnlyWhileTheBoxIsTicked)
{
    // The sleeper records every requested pause; an empty list means no self-closing pause
    // happened.
    RecordingSleeper sleeper;
    TfrmMensagemConfirmarGenerica* w =
        Pc_MostraAviso("Uma nova versão está disponível.", true, false, sleeper);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(frmMensagemConfirmarGenerica.data(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->size(), QSize(540, 200));
    EXPECT_EQ(w->lblMensagem->text(), QString::fromUtf8("Uma nova versão está disponível."));
    EXPECT_TRUE(w->ckbConcordo->isVisible());
    EXPECT_FALSE(w->btnOk->isEnabled());

    // Each tick or untick flips OK: enabled, then disabled, then enabled again before it is
    // clicked.
    w->ckbConcordo->click();
    EXPECT_TRUE(w->btnOk->isEnabled());
    w->ckbConcordo->click();
    EXPECT_FALSE(w->btnOk->isEnabled());
    w->ckbConcordo->click();
    w->btnOk->click();
    flushDeletes();
    EXPECT_TRUE(frmMensagemConfirmarGenerica.isNull());
    EXPECT_TRUE(sleeper.pauses.empty());
}

TEST(UiNotice, TheTextAloneClosesItselfAfterFiveSeconds)
{
    CycleRig rig;
    MainWindow window(rig.frm);
    bool shownDuringPause = false;
    // The hook runs during the pause, so it sees the window while it is on screen. It then has
    // height 80, no agreement box and the given text.
    rig.inst.world.sleeper.onSleep = [&](int) {
        auto* w = frmMensagemConfirmarGenerica.data();
        shownDuringPause = w && w->isVisible() && w->height() == 80 && !w->ckbConcordo->isVisible() &&
                           w->lblMensagem->text() == "AVISO: Atualizando";
    };

    // The opposite flags: no agreement box, and a pause before the window releases itself.
    rig.frm.Pc_MostraAviso("AVISO: Atualizando", false, true);

    EXPECT_TRUE(shownDuringPause);
    // Exactly one pause of 5000 ms, which is five seconds.
    EXPECT_EQ(rig.inst.world.sleeper.pauses, std::vector<int>{5000});
    flushDeletes();
    EXPECT_TRUE(frmMensagemConfirmarGenerica.isNull());
}

}  // namespace
