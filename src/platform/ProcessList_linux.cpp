#include "platform/ProcessList.h"

#include <cctype>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace platform {
namespace {

std::string baseName(const std::string& path)
{
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void addPath(std::vector<std::string>& names, const std::string& path)
{
    if (path.empty())
        return;
    names.push_back(path);
    std::string name = baseName(path);
    if (!name.empty() && name != path)
        names.push_back(std::move(name));
}

// Linux: a process shows its executable three ways. The exe link names the binary that
// runs (for a script, its interpreter; for a Windows program under Wine, the loader);
// comm holds the first 15 bytes of the file name that was executed; argv[0] is what the
// starter named it (Wine puts the Windows path of the program there). A script is known
// by comm naming the file in argv[1].
class ProcProcessList : public ProcessList {
public:
    std::vector<std::string> executables() const override
    {
        std::vector<std::string> names;
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr)
            return names;
        while (const dirent* entry = ::readdir(proc)) {
            const std::string pid = entry->d_name;
            if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
                continue;
            const std::string base = "/proc/" + pid + "/";

            char target[PATH_MAX];
            const ssize_t length = ::readlink((base + "exe").c_str(), target, sizeof target);
            if (length > 0) {
                std::string exe(target, static_cast<std::size_t>(length));
                const std::string deleted = " (deleted)";
                if (exe.size() > deleted.size() &&
                    exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
                    exe.resize(exe.size() - deleted.size());
                addPath(names, exe);
            }

            std::string comm = readSmallFile(base + "comm");
            if (!comm.empty() && comm.back() == '\n')
                comm.pop_back();

            const std::string cmdline = readSmallFile(base + "cmdline");
            const std::size_t end0 = cmdline.find('\0');
            const std::string argv0 = cmdline.substr(0, end0);
            addPath(names, argv0);
            if (end0 != std::string::npos && !comm.empty()) {
                const std::size_t end1 = cmdline.find('\0', end0 + 1);
                const std::string argv1 = cmdline.substr(end0 + 1, end1 - end0 - 1);
                if (!argv1.empty() && baseName(argv1).compare(0, 15, comm) == 0 &&
                    baseName(argv0).compare(0, 15, comm) != 0)
                    addPath(names, argv1);
            }
            if (!comm.empty())
                names.push_back(comm);
        }
        ::closedir(proc);
        return names;
    }
};

}  // namespace

std::unique_ptr<ProcessList> makeSystemProcessList()
{
    return std::make_unique<ProcProcessList>();
}

}  // namespace platform
