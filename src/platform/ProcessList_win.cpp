/*
 * Lists running processes on Windows from a Toolhelp snapshot. Each process adds its executable
 * file name and, when it can be opened for a limited query, its full image path too, so callers
 * can match either form.
 */
#include "platform/ProcessList.h"

#include <windows.h>

#include <tlhelp32.h>

namespace platform {
namespace {

// The full path of a process's image, when the process lets itself be asked.
std::string imagePathOf(DWORD processId)
{
    // Limited-information access is the smallest right to ask for. A process that refuses it only
    // adds no full path.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return {};
    char buffer[MAX_PATH * 4];
    DWORD length = sizeof buffer;
    std::string path;
    // On success length is changed to the number of characters written, and that sets the size of
    // the returned path.
    if (QueryFullProcessImageNameA(process, 0, buffer, &length))
        path.assign(buffer, length);
    CloseHandle(process);
    return path;
}

class Win32ProcessList : public ProcessList {
public:
    std::vector<std::string> executables() const override
    {
        std::vector<std::string> names;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return names;
        PROCESSENTRY32 entry{};
        // Process32First needs dwSize set to the size of the structure before the first call.
        entry.dwSize = sizeof entry;
        for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
            names.emplace_back(entry.szExeFile);
            std::string path = imagePathOf(entry.th32ProcessID);
            if (!path.empty())
                names.push_back(std::move(path));
        }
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
