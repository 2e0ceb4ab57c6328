#pragma once
// Starting another program with an argument text, as the shell's "open" does, and ending
// this process at once. The update check hands over to the maker's updater this way; tests
// record both instead.
#include <memory>
#include <string>

namespace platform {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts program with the argument text (arguments separated by blanks), no working
    // folder, normal window. true only when the program really started.
    virtual bool open(const std::string& program, const std::string& arguments) = 0;
    // Ends the process now with this exit code: no window is closed, nothing is shut down.
    // A test's launcher records the call and returns.
    virtual void exitProcess(int code) = 0;
};

std::unique_ptr<ProgramLauncher> makeSystemLauncher();

// The "§" that stands for a blank of a folder path in an argument text, in the encoding of
// file names on this platform (Windows-1252 on Windows, UTF-8 elsewhere).
extern const char* const kArgumentBlank;

}  // namespace platform
