// libFuzzer target: any bytes as a one-line answer put through the line-breaking rewrite
// (Pc_QuebraLinhasXml), into another name and in place.
//
// Invariants: no crash, no hang, no sanitizer report, no exception; the answer is gone and
// its rewrite is there; the rewrite holds the answer's bytes (the byte order mark at the
// start aside) with nothing but line breaks and blanks added or dropped; no tag directly
// follows another in it; every line of it ends in CRLF; rewriting it again changes nothing,
// so that an answer that waits and is rewritten on the next run reads the same.
#include "FuzzSupport.h"
#include "cycle/LineBreaks.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzz::check;

std::string withoutBreaksAndBlanks(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ')
            out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::workFolder() + "35261212345678000190550010000012341000056780-sit.xml";
    const std::string target = fuzz::workFolder() + "rewritten-sit.xml";
    if (!fuzz::writeFile(path, data, size))
        return 0;
    breakLinesBetweenTags(path, target);
    check(!fuzz::exists(path) && fuzz::exists(target));
    const std::string output = fuzz::readFile(target);

    if (input.starts_with("\xEF\xBB\xBF"))
        input.remove_prefix(3);
    check(withoutBreaksAndBlanks(output) == withoutBreaksAndBlanks(input));
    check(output.find("><") == std::string::npos);
    check(output.empty() == input.empty());
    check(output.empty() || output.ends_with("\r\n"));

    if (!output.starts_with("\xEF\xBB\xBF")) {
        breakLinesBetweenTags(target, target);
        check(fuzz::readFile(target) == output);
    }
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    return 0;
}
