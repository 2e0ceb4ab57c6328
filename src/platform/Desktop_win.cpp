/*
 * Finds the current user's desktop folder and writes a shell shortcut (.lnk) file there that
 * points at a target. desktopFolder gives the path ending in a backslash, or an empty string when
 * the shell call fails. writeShortcut names the file with shortcutFileName, joins it to the folder
 * and saves a ShellLink object through its IPersistFile interface.
 */
#ifdef _WIN32
#include "platform/Desktop.h"

#include "platform/Paths.h"

#include <windows.h>
// after windows.h, which they need
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

namespace platform {

std::string desktopFolder()
{
    char path[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    std::string folder = path;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

std::string shortcutFileName(const std::string& name)
{
    return name + ".lnk";
}

bool writeShortcut(const std::string& folder, const std::string& name, const std::string& target,
                   const std::string& description)
{
    // COM must be set up on this thread before CoCreateInstance; S_FALSE (already set up) also
    // counts as success and needs its own CoUninitialize.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool written = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetDescription(description.c_str());
        link->SetPath(target.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const std::string path = joinPath(folder, shortcutFileName(name));
            // Save takes a wide path: this first call returns the length, terminator included, of
            // the ANSI-code-page conversion.
            const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
            std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
            MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
            written = SUCCEEDED(file->Save(wide.c_str(), FALSE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return written;
}

}  // namespace platform
#endif
