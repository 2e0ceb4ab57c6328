#pragma once
// A file that appears under its name whole or not at all. UniNFe polls Envio and the
// monitor lists Retorno every 5 s: a file written in place could be read half-written.
// The bytes go to a temporary file beside the target, under a name that no mask of
// UniNFe or of the monitor matches (".tavlin-monitor-XXXXXX.tmp"), and the finished file is
// renamed over the target, replacing a file of that name.
#include <memory>
#include <string>
#include <string_view>

class QTemporaryFile;

namespace platform {

class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile();  // drops the temporary file when the write was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false when it cannot be created.
    bool open();
    bool write(std::string_view bytes);  // false on a write error
    // Closes the temporary file and renames it over the target; false when the bytes could
    // not all be written or the rename failed (the target is then left as it was).
    bool commit();

    const std::string& target() const { return target_; }

private:
    std::string target_;
    std::unique_ptr<QTemporaryFile> file_;
    bool failed_ = false;
};

// The whole of bytes as the file at target, through AtomicFile. false on any failure.
bool writeFileAtomically(const std::string& target, std::string_view bytes);

}  // namespace platform
