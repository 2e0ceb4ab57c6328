/*
 * Shows the program's message boxes as modal QMessageBox dialogs, mapping its icon and button
 * choices onto Qt's, and tells whether an object is a top-level window widget.
 */
#include "ui/QtDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

MsgResult QtDialogs::messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                                MsgButtons buttons)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(title));
    // "\r\n" is replaced first, so "a\r\nb" gives one line break rather than two.
    box.setText(QString::fromStdString(text).replace("\r\n", "\n").replace('\r', '\n'));
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // Any choice other than YesNo gets the single OK button and returns Ok.
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText("&Sim");
        box.button(QMessageBox::No)->setText(QString::fromUtf8("&Não"));
        // Escape or the close box gives something other than Yes, which counts as No.
        return box.exec() == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgResult::Ok;
}

bool isWindowWidget(const QObject* o)
{
    const auto* widget = qobject_cast<const QWidget*>(o);
    // A null pointer or a non-widget object gives false.
    return widget && widget->isWindow();
}
