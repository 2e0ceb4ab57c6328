// libFuzzer target: any bytes as a situation answer ("<key>-sit.xml"), put through the
// line-breaking rewrite and read and checked the way the situation kind does; the raw bytes
// are read the same way too, and the input's first line stands for a name.
//
// Invariants: no crash, no hang, no sanitizer report, no exception but "the file waits";
// the key is the name's first 44 characters; the status to record is the query's, 101 or a
// cancellation's; the protocol and the times are pieces of the answer; the date-time to
// record and each correction letter's are real ones; each letter is an event of type
// 110110 of this answer, its sequence the number its nSeqEvento writes.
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

void read(std::string_view answer, const std::string& name, const std::string& path)
{
    const readings::Situation s = readings::readSituationAnswer(answer, name);
    check(s.chNFe == name.substr(0, 44));
    check(within(answer, s.status) || s.status == "101");
    for (const std::string* value : {&s.protocol, &s.queryTime, &s.authorisedAt, &s.recordedAt})
        check(within(answer, *value));
    for (const readings::SituationEvent& e : s.events)
        for (const std::string* value :
             {&e.cStat, &e.xMotivo, &e.tpEvento, &e.xEvento, &e.nSeqEvento, &e.dhRegEvento, &e.nProt})
            check(within(answer, *value));
    check(!s.statusesToRegister.empty());

    readings::SituationValues v;
    if (fuzz::waits([&] { v = readings::checkSituationAnswer(s, path); }))
        return;
    check(fuzz::isDateTimeOf(v.recordedAt, s.recordedAt));
    for (const readings::SituationLetter& l : v.letters) {
        check(l.event >= s.events.data() && l.event < s.events.data() + s.events.size());
        check(l.event->tpEvento == "110110");
        check(fuzz::isNumberOf(l.sequence, l.event->nSeqEvento));
        check(fuzz::isDateTimeOf(l.registeredAt, l.event->dhRegEvento));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string name = "35261212345678000190550010000012341000056780-sit.xml";
    const std::string path = fuzz::workFolder() + name;
    read(input, input.substr(0, input.find('\n')), path);
    fuzz::readAsCameAndRewritten(path, data, size,
                                 [&](const std::string& answer) { read(answer, name, path); });
    return 0;
}
