// libFuzzer target: any bytes as a protocol file ("-pro-rec.xml"), read and checked the way
// the protocol kind does before it writes anything.
//
// Invariants: no crash, no hang, no sanitizer report, no exception but "the file waits";
// every value is a piece of the answer; the statuses are at most 3 bytes; the statuses to
// register are the ones read, with reasons from the answer; the checked batch status,
// protocol and protocol status are the numbers their texts write; the processing date is a
// real one made of the answer's digits; an accepted protocol has a status.
#include "FuzzSupport.h"
#include "cycle/kinds/AnswerReadings.h"

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz::check;
using fuzz::within;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::workFolder() + "351000098765432-pro-rec.xml";
    if (!fuzz::writeFile(path, data, size))
        return 0;

    const readings::ProtocolAnswer a = readings::readProtocolAnswer(path);
    for (const std::string* value :
         {&a.nRec, &a.tpAmb, &a.batchStatus, &a.chNFe, &a.dhRecbto, &a.nProt, &a.protocolStatus})
        check(within(input, *value));
    check(a.batchStatus.size() <= 3 && a.protocolStatus.size() <= 3);
    check(a.statusesToRegister.size() <= 2);
    for (const auto& [code, reason] : a.statusesToRegister) {
        check(code == a.batchStatus || code == a.protocolStatus);
        check(within(input, reason));
    }

    readings::ProtocolValues v;
    if (fuzz::waits([&] { v = readings::checkProtocolAnswer(a, path); }))
        return 0;
    check(fuzz::isNumberOf(v.batchStatus, a.batchStatus));
    check(!(v.queryAgain && v.processed));
    check(!v.queryAgain || v.batchAnswer || !a.tpAmb.empty());
    check(v.protocol.has_value() == (v.processed && !a.nProt.empty()));
    check(!v.protocol || fuzz::isNumberOf(*v.protocol, a.nProt));
    check(v.processed ? fuzz::isDateTimeOf(v.processedAt, a.dhRecbto) : v.processedAt.empty());
    check(!v.protocolStatus || fuzz::isNumberOf(*v.protocolStatus, a.protocolStatus));
    check(!v.accepted || (v.protocolStatus && *v.protocolStatus >= 100 && *v.protocolStatus <= 307));
    return 0;
}
