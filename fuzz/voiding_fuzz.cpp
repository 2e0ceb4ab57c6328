// libFuzzer target: any bytes as a number-voiding answer ("<id41>-inu.xml"), read and
// checked the way the number-voiding kind does before it writes anything.
//
// Invariants: no crash, no hang, no sanitizer report, no exception but "the file waits";
// the values are pieces of the answer; the status is a number; only 102 and 563 carry a
// date and a protocol; the date is a real one made of the answer's digits; the protocol of
// a 563 whose reason names one is the text after "nProt:" up to "]"; the reason fits its
// column; the identifier is the name up to its first "-".
#include "FuzzSupport.h"
#include "cycle/kinds/AnswerReadings.h"
#include "platform/Blank.h"

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz::check;
using fuzz::within;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string identifier = "35261234567800019055001000001234000001240";
    const std::string path = fuzz::workFolder() + identifier + "-inu.xml";
    if (!fuzz::writeFile(path, data, size))
        return 0;

    readings::VoidingAnswer a;
    if (fuzz::waits([&] { a = readings::readVoidingAnswer(path); }))
        return 0;
    for (const std::string* value : {&a.cStat, &a.xMotivo, &a.dhRecbto, &a.nProt, &a.status, &a.reason})
        check(within(input, *value));
    check(a.status == platform::trimmed(a.cStat));
    check(fuzz::isDateTimeOf(a.processedAt, a.dhRecbto));
    if (a.status != "102" && a.status != "563")
        check(a.dhRecbto.empty() && a.nProt.empty());
    const std::size_t marker = a.xMotivo.find("nProt:");
    if ((a.status == "102" || a.status == "563") && marker != std::string::npos) {
        const std::string rest = a.xMotivo.substr(marker + 6);
        check(a.nProt == rest.substr(0, rest.find(']')) || rest.find(']') == std::string::npos);
    }
    check(a.reason.size() <= 255 && a.reason == platform::trimmed(a.reason));
    check(a.identifier == identifier);
    return 0;
}
