#include "interaction/Dialogs.h"

#include <QCoreApplication>
#include <QMetaObject>

void QtAppControl::requestQuit()
{
    quitRequested_ = true;
    // Queued, so that it takes effect at the event loop's next turn, also when the
    // request comes before the loop has started.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void QtAppControl::processEvents()
{
    QCoreApplication::processEvents();
}
