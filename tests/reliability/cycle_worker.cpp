// The processing cycle over an installation that outlives the process: the crash-consistency
// test starts it, kills it at random moments and starts it again.
//
//   reliability_cycle_worker EXECUTABLE-PATH CONNECTION-STRING [CYCLES]
//
// EXECUTABLE-PATH is the installation's Monitor/tavlinMonitorDanfe.exe (the INI files and
// the error log sit beside it); CONNECTION-STRING the ERP database. It prints "attached"
// once connected, then runs the cycle CYCLES times (0 or none: until killed), with no pause
// between cycles, and ends with status 0.
#include "QuietMonitor.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s EXECUTABLE-PATH CONNECTION-STRING [CYCLES]\n", argv[0]);
        return 2;
    }
    const long cycles = argc > 3 ? std::stol(argv[3]) : 0;
    quiet::Monitor monitor(argv[1], argv[2]);
    std::printf("attached\n");
    std::fflush(stdout);
    for (long c = 0; cycles == 0 || c < cycles; ++c) {
        monitor.frm.Timer1Timer();
        // A failed cycle leaves Timer1 off (the user would press "Reiniciar"): say so and
        // stop, the test reads it as a fault.
        if (!monitor.frm.Timer1.isActive() || monitor.app.quit) {
            std::fprintf(stderr, "the cycle failed or asked to quit at cycle %ld\n", c + 1);
            return 1;
        }
    }
    return 0;
}
