// libFuzzer target: any bytes as one of the installation's INI files, read the way the
// configuration reads them, and as an answer whose completeness is judged.
//
// Invariants: no crash, no hang, no sanitizer report; a value is never longer than the
// profile API returns and a lookup always ends.
#include "FuzzSupport.h"
#include "cycle/AnswerFile.h"
#include "platform/ProfileIni.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Lookup {
    const char* section;
    const char* key;
};

const Lookup kLookups[] = {
    {"IniServidor", "nomearquivo"}, {"Database", "Servidor"}, {"Database", "path"},
    {"Database", "name"},           {"Caminhos", "C:"},       {"", ""},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::workFolder() + "SERVIDOR.INI";
    if (!fuzz::writeFile(path, data, size))
        return 0;
    for (const Lookup& lookup : kLookups) {
        const std::string value = platform::readProfileString(path, lookup.section, lookup.key, "\x01");
        fuzz::check(value.size() <= platform::kProfileValueMax || value == "\x01");
    }
    (void)answerIsComplete(path);
    return 0;
}
