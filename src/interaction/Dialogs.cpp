#include "interaction/Dialogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void QtAppControl::requestQuit()
{
    quitRequested_ = true;
    // Queued, so that it takes effect at the event loop's next turn, also when the
    // request comes before the loop has started. Every loop of the thread ends: the main
    // one, and a modal box's, also one of the start (before the main loop runs, where
    // quit() alone does nothing and a logout would wait for the user's OK).
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [] {
                QCoreApplication::quit();
                QThread::currentThread()->exit(0);
            },
            Qt::QueuedConnection);
}

void QtAppControl::processEvents()
{
    QCoreApplication::processEvents();
}
