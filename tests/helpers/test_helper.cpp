// Helper program the tests start as a separate process.
//   hold-instance <key>   take the single-instance guard, print "held", keep it until
//                         standard input closes.
//   quit-in-start         a quit requested while a modal loop runs before the main loop
//                         (a box of the start): prints "ended" when that loop ends.
#include "interaction/Dialogs.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int holdInstance(const std::string& key)
{
    platform::SingleInstanceGuard guard(key);
    if (!guard.acquire()) {
        std::cout << "refused" << std::endl;
        return 2;
    }
    std::cout << "held" << std::endl;
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

int quitInStart()
{
    QtAppControl control;
    QEventLoop modal;
    QTimer::singleShot(0, &modal, [&] { control.requestQuit(); });
    modal.exec();
    std::cout << "ended" << std::endl;
    return control.quitRequested() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "hold-instance") == 0)
        return holdInstance(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "quit-in-start") == 0)
        return quitInStart();
    std::cerr << "usage: " << argv[0] << " hold-instance <key>" << std::endl;
    return 64;
}
