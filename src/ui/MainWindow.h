/*
 * Declares the Qt main window that implements the MainView interface for a TfrmPrincipal form. It
 * holds a tab widget of pages, a tray icon with its menu, and labels found by name, and it reacts
 * to show, state-change and close events.
 */
#pragma once
// The main window's widgets and the tray icon: what TfrmPrincipal shows.
#include "cycle/UnPrincipal.h"

#include <QIcon>
#include <QMap>
#include <QWidget>

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;

class MainWindow : public QWidget, public MainView {
    Q_OBJECT
public:
    explicit MainWindow(TfrmPrincipal& form);
    ~MainWindow() override;

    // MainView
    void setLabelText(std::string_view label, const std::string& text) override;
    void showMainWindow() override;
    void hideMainWindow() override;
    void setTrayIconVisible(bool visible) override;
    void selectControlPage() override;
    void showCompanyPicker() override;
    void showPendingWarnings(const PendingCounts& counts) override;
    void showNotice(const std::string& text, bool withConfirmation, bool closeAfterWait) override;

    // QMap::value gives nullptr when no label has this name.
    QLabel* label(const QString& name) const { return labels_.value(name); }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QTabWidget* pages() const { return pages_; }

    static QIcon programIcon();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildControlPage();
    QWidget* buildHelpPage();

    // A reference, so the form must outlive this window.
    TfrmPrincipal& form_;
    QMap<QString, QLabel*> labels_;
    QTabWidget* pages_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
};
