#pragma once
// Blocking pauses and the local clock, replaced in tests so that they run fast and
// deterministic.
#include <QDateTime>
#include <memory>

namespace platform {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepMs(int milliseconds) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;  // local time
};

std::unique_ptr<Sleeper> makeSystemSleeper();
std::unique_ptr<Clock> makeSystemClock();

}  // namespace platform
