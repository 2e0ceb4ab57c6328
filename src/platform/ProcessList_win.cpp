#include "platform/ProcessList.h"

#include <tlhelp32.h>
#include <windows.h>

namespace platform {
namespace {

class Win32ProcessList : public ProcessList {
public:
    std::vector<std::string> executables() const override
    {
        std::vector<std::string> names;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return names;
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry))
            names.emplace_back(entry.szExeFile);
        CloseHandle(snapshot);
        return names;
    }
};

}  // namespace

std::unique_ptr<ProcessList> makeSystemProcessList()
{
    return std::make_unique<Win32ProcessList>();
}

}  // namespace platform
