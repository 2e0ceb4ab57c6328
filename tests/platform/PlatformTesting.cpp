/*
 * Shared helpers that let the platform tests run without Qt: a throwaway folder under the system
 * temp folder, whole-file byte reads and writes, random names that do not repeat, and files marked
 * hidden or system by each platform's own rule. TempFolder takes its name from uniqueName, so
 * folders from parallel runs do not collide. The hidden and system writers build on writeBytes and
 * TempFolder::at.
 */
#include "PlatformTesting.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform_testing {

TempFolder::TempFolder()
{
    const std::string base = std::filesystem::temp_directory_path().string();
    path_ = platform::joinPath(base, uniqueName("monitor-platform-test-"));
    // This is the throwing overload, so a failure to create the folder ends the test with an
    // exception instead of leaving a path with no folder behind it.
    std::filesystem::create_directory(path_);
}

TempFolder::~TempFolder()
{
    // This is the error_code overload because a destructor must not throw; a folder that cannot be
    // removed is silently left behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::at(const std::string& name) const
{
    return platform::joinPath(path_, name);
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // ASSERT_TRUE inside a void helper returns only from the helper. The calling test records the
    // failure and keeps running.
    ASSERT_TRUE(out.good()) << path;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string uniqueName(const std::string& prefix)
{
    // One generator serves the whole process and is seeded once from random_device, so later calls
    // continue its sequence instead of starting it again.
    static std::mt19937_64 random{std::random_device{}()};
    return prefix + std::to_string(random());
}

std::string writeHiddenFile(const TempFolder& folder, const std::string& name)
{
#ifdef _WIN32
    writeBytes(folder.at(name), name);
    EXPECT_TRUE(SetFileAttributesA(folder.at(name).c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_NE(GetFileAttributesA(folder.at(name).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "the file system keeps no hidden attribute";
    return name;
#else
    // Outside Windows, hiding is done by the name alone: the file is stored as "." plus the name,
    // and callers must use the name returned here.
    writeBytes(folder.at("." + name), name);
    return "." + name;
#endif
}

bool writeSystemFile(const TempFolder& folder, const std::string& name)
{
#ifdef _WIN32
    writeBytes(folder.at(name), name);
    EXPECT_TRUE(SetFileAttributesA(folder.at(name).c_str(), FILE_ATTRIBUTE_SYSTEM));
    EXPECT_NE(GetFileAttributesA(folder.at(name).c_str()) & FILE_ATTRIBUTE_SYSTEM, 0u)
        << "the file system keeps no system attribute";
    return true;
#else
    (void)folder;
    (void)name;
    return false;
#endif
}

}  // namespace platform_testing
