/*
 * Real implementations of Sleeper and Clock, kept in an anonymous namespace and reachable only
 * through the two factory functions, which return owning pointers.
 */
#include "platform/Sleeper.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class SystemSleeper : public Sleeper {
public:
    void sleepMs(int milliseconds) override
    {
        // A zero or negative duration returns at once without calling sleep_for.
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace

std::unique_ptr<Sleeper> makeSystemSleeper()
{
    return std::make_unique<SystemSleeper>();
}

std::unique_ptr<Clock> makeSystemClock()
{
    return std::make_unique<SystemClock>();
}

}  // namespace platform
