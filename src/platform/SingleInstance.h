#pragma once
// One monitor per user desktop. Held for the life of the object.
#include <memory>
#include <string>

namespace platform {

class SingleInstanceGuard {
public:
    // key names the program; the guard is per user and per desktop (display).
    explicit SingleInstanceGuard(const std::string& key);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // true when no other instance holds the guard (and this one now does).
    bool acquire();
    // Frees the guard before the object goes (for an end that skips destructors).
    void release();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
