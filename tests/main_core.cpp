#include "errors/UnTratarExceptionSistema.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The program's own application type, so that errors escaping event handlers reach
    // the global handler here as they do in the monitor.
    GuardedApplication<QCoreApplication> app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
