// Helper program the tests start as a separate process.
//   hold-instance <key>   take the single-instance guard, print "held", keep it until
//                         standard input closes.
#include "platform/SingleInstance.h"

#include <QCoreApplication>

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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "hold-instance") == 0)
        return holdInstance(argv[2]);
    std::cerr << "usage: " << argv[0] << " hold-instance <key>" << std::endl;
    return 64;
}
