// libFuzzer target: any bytes as a cancellation answer ("-ret-env-canc.xml"), put through
// the line-breaking rewrite and read the way the cancellation kind does; the raw bytes are
// read the same way too, as an answer the rewrite left alone.
//
// Invariants: no crash, no hang, no sanitizer report, no exception but "the file waits";
// each event's values are pieces of the answer, its status and protocol the numbers they
// write, its registration time a real one made of the answer's digits; no more events than
// retEvento elements opened; a refused batch registers the one status before the events.
#include "FuzzSupport.h"
#include "cycle/LineBreaks.h"
#include "cycle/TagReading.h"
#include "cycle/kinds/AnswerReadings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzz::check;
using fuzz::within;

std::size_t occurrences(std::string_view text, std::string_view part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void read(std::string_view answer, const std::string& path)
{
    readings::CancellationAnswer c;
    if (fuzz::waits([&] { c = readings::readCancellationAnswer(answer, path); }))
        return;
    check(c.events.size() <= occurrences(answer, "<retEvento"));
    for (const readings::CancellationEvent& e : c.events) {
        check(within(answer, e.cStat) && within(answer, e.xMotivo) && within(answer, e.chNFe));
        check(fuzz::isNumberOf(e.status, e.cStat));
        check(e.registeredAt.empty() || fuzz::isDatabaseDateTime(e.registeredAt));
        check(!e.nProt || within(answer, fuzz::digitsOf(*e.nProt)));
    }
    check(c.statusesToRegister.size() == (c.events.empty() ? 1 : c.events.size()));
    for (const auto& [code, reason] : c.statusesToRegister)
        check(within(answer, code) && within(answer, reason));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        fuzz::workFolder() + "35261212345678000190550010000012341000056780-ret-env-canc.xml";
    fuzz::readAsCameAndRewritten(path, data, size, [&](const std::string& answer) { read(answer, path); });
    return 0;
}
