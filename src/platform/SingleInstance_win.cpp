/*
 * Keeps one running copy per user session through a named mutex in the "Local\" namespace. acquire
 * creates the mutex and holds its handle. release or the destructor closes that handle, which
 * frees the name for the next process.
 */
#include "platform/SingleInstance.h"

#include <windows.h>

namespace platform {

// A named mutex in the session's local namespace: one per user desktop.
struct SingleInstanceGuard::Impl {
    std::string name;
    HANDLE mutex = nullptr;
};

SingleInstanceGuard::SingleInstanceGuard(const std::string& key) : impl_(std::make_unique<Impl>())
{
    impl_->name = "Local\\" + key;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (impl_->mutex != nullptr)
        CloseHandle(impl_->mutex);
}

bool SingleInstanceGuard::acquire()
{
    if (impl_->mutex != nullptr)
        return true;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, impl_->name.c_str());
    if (mutex == nullptr)
        return false;
    // When another process already holds the name, CreateMutexA still returns a handle to that
    // mutex. acquire must close this handle and fail.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    impl_->mutex = mutex;
    return true;
}

void SingleInstanceGuard::release()
{
    if (impl_->mutex != nullptr)
        CloseHandle(impl_->mutex);
    impl_->mutex = nullptr;
}

}  // namespace platform
