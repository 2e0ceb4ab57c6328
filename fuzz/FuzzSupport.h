#pragma once
// What the libFuzzer targets share: a private work folder that goes away at exit, a way
// to put the input in a file, and a check that stops the run on a broken invariant.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace fuzz {

inline const std::string& workFolder()
{
    static const std::string folder = [] {
        const auto base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (;;) {
            const auto candidate = base / ("monitor-fuzz-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                static const std::string made = candidate.string();
                std::atexit([] {
                    std::error_code ignored;
                    std::filesystem::remove_all(made, ignored);
                });
                return made + "/";
            }
        }
    }();
    return folder;
}

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace fuzz
