// libFuzzer target: any bytes as a validation answer ("NFe<key>-nfe-ret.xml"), read the way
// the validation kind reads it.
//
// Invariants: no crash, no hang, no sanitizer report, no exception at all (the answer is
// sorted, never left waiting); the status and the reason are pieces of the answer; only a
// status "1" goes to Retorno\OK; the status registered is the one read.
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
    const std::string path =
        fuzz::workFolder() + "NFe35261212345678000190550010000012341000056780-nfe-ret.xml";
    if (!fuzz::writeFile(path, data, size))
        return 0;
    const readings::ValidationAnswer a = readings::readValidationAnswer(path);
    check(within(input, a.cStat));
    check(a.succeeded == (a.cStat == "1"));
    if (a.statusToRegister) {
        check(a.statusToRegister->first == a.cStat);
        check(within(input, a.statusToRegister->second));
    }
    check(a.cStat.empty() || input.find("<cStat>") != std::string::npos);
    return 0;
}
