#pragma once
// The shell's "open": a file with its associated program, a folder, a web address.
#include <memory>
#include <string>

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;
    // The outcome is not reported: when nothing can handle the request, nothing happens.
    virtual void execute(const std::string& verb, const std::string& target, int showCmd) = 0;
};

std::unique_ptr<Shell> makeSystemShell();

}  // namespace platform
