#pragma once
// The list of running processes, as executable file names and full paths.
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ProcessList {
public:
    virtual ~ProcessList() = default;
    // For each running process, its executable's full path and/or file name (both may be
    // listed; callers match either).
    virtual std::vector<std::string> executables() const = 0;
};

std::unique_ptr<ProcessList> makeSystemProcessList();

}  // namespace platform
