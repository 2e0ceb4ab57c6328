// libFuzzer target: any bytes as a correction-letter answer ("<key>-<seq2>-ret-env-cce.xml"),
// put through the line-breaking rewrite and read the way the correction-letter kind does,
// under the standard name and under the input's first line taken as a name.
//
// Invariants: no crash, no hang, no sanitizer report, no exception but "the file waits";
// the key and the sequence come from the name; each event's values are pieces of the
// answer, its sequence the number its nSeqEvento (or else the name) writes; only an
// accepted event has a registration time (a real one) and a protocol.
#include "FuzzSupport.h"
#include "cycle/LineBreaks.h"
#include "cycle/TagReading.h"
#include "cycle/kinds/AnswerReadings.h"
#include "platform/Blank.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzz::check;
using fuzz::within;

void read(std::string_view answer, const std::string& name, const std::string& path)
{
    readings::CorrectionLetterAnswer c;
    if (fuzz::waits([&] { c = readings::readCorrectionLetterAnswer(answer, name, path); }))
        return;
    check(name.starts_with(c.key) && c.key.find('-') == std::string::npos);
    check(c.sequenceFromName.size() <= 2 && within(name, c.sequenceFromName));
    for (const readings::CorrectionLetterEvent& e : c.events) {
        check(within(answer, e.status) && within(answer, e.xMotivo) && within(answer, e.chNFe) &&
              within(answer, e.nProt));
        check(e.hasReason || e.xMotivo.empty());
        check(e.status == platform::trimmed(e.status) && e.chNFe == platform::trimmed(e.chNFe));
        // The sequence is the event's nSeqEvento or, without one, the name's.
        check(within(answer, fuzz::digitsOf(e.sequence)) ||
              within(c.sequenceFromName, fuzz::digitsOf(e.sequence)));
        if (!readings::isAcceptedEvent(e.status))
            check(e.registeredAt.empty() && e.nProt.empty());
        check(e.registeredAt.empty() || fuzz::isDatabaseDateTime(e.registeredAt));
    }
    for (const auto& [code, reason] : c.statusesToRegister)
        check(within(answer, code) && within(answer, reason));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string name = "35261212345678000190550010000012341000056780-01-ret-env-cce.xml";
    const std::string path = fuzz::workFolder() + name;
    read(input, input.substr(0, input.find('\n')), path);
    fuzz::readAsCameAndRewritten(path, data, size,
                                 [&](const std::string& answer) { read(answer, name, path); });
    return 0;
}
