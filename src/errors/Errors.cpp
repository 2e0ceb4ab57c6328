/*
 * Names any caught exception and tells whether it reports a lost connection; the monitor's own
 * errors answer through their virtual methods, other exceptions by their C++ type name or false.
 */
#include "errors/Errors.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

std::string errorClassName(const std::exception& e)
{
    if (auto* own = dynamic_cast<const MonitorError*>(&e))
        return own->className();
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    // When demangling fails, the raw mangled name is returned instead.
    return status == 0 && demangled ? demangled.get() : mangled;
}

bool connectionLost(const std::exception& e)
{
    auto* own = dynamic_cast<const MonitorError*>(&e);
    return own && own->connectionLost();
}
