#pragma once
// What the platform tests use instead of Qt: they also run as a Windows program (built with
// mingw-w64, run under Wine), where only the platform layer and GoogleTest are at hand.
#include <string>

namespace platform_testing {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& name) const;  // a name inside it

private:
    std::string path_;
};

void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);

// A name no other test or run uses (single-instance keys, folder names).
std::string uniqueName(const std::string& prefix);

// Writes a file the listings must leave out as hidden: on Windows by its attribute, elsewhere
// by a leading dot in its name. Returns the name it has in the folder.
std::string writeHiddenFile(const TempFolder& folder, const std::string& name);
// Writes a file marked as a system file (Windows only; false elsewhere, where there are none).
bool writeSystemFile(const TempFolder& folder, const std::string& name);

}  // namespace platform_testing
