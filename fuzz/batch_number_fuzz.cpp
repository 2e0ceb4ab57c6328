// libFuzzer target: any bytes as a batch-number file ("NFe<key>-num-lot.xml") and as the
// batch's receipt ("<batch15>-rec.xml"), read the way the batch-number kind reads them; the
// first line of the input also stands for a file name, to try the numbers taken from it.
//
// Invariants: no crash, no hang, no sanitizer report, no exception but "the file waits";
// the invoice number and numeric code are the name's; the batch is a piece of the file and
// its number the one it writes; the answers' names are 15 characters ending in the batch;
// the receipt's values are pieces of the answer, its numbers the ones they write, its date
// a real one made of the answer's digits.
#include "FuzzSupport.h"
#include "cycle/kinds/AnswerReadings.h"
#include "platform/Blank.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzz::check;
using fuzz::isDateTimeOf;
using fuzz::isNumberOf;
using fuzz::within;

constexpr const char* kName = "NFe35261212345678000190550010000012341000056780-num-lot.xml";

void checkBatchFile(const readings::BatchFile& b, const std::string& input, const std::string& name)
{
    check(isNumberOf(b.invoiceNumber, name.substr(28, 9)));
    check(isNumberOf(b.numericCode, name.substr(38, 8)));
    check(within(input, b.batch));
    check(b.hasBatch == !platform::isBlank(std::string_view(b.batch)));
    check(!b.hasBatch || isNumberOf(b.batchNumber, b.batch));
    check(b.answersStem.size() == 15);
    const std::string_view batch = platform::trimmed(b.batch);
    if (batch.size() <= 15) {
        check(b.answersStem.ends_with(batch));
        check(b.answersStem.find_first_not_of('0') >= 15 - batch.size());
    }
}

void checkReceipt(const readings::Receipt& r, const std::string& input)
{
    for (const std::string* value : {&r.cStat, &r.xMotivo, &r.nRec, &r.dhRecbto, &r.tMed})
        check(within(input, *value));
    check(isNumberOf(r.status, r.cStat));
    check(r.receiptNumber.has_value() == !r.nRec.empty());
    check(!r.receiptNumber || isNumberOf(*r.receiptNumber, r.nRec));
    check(r.averageTime.has_value() == !r.tMed.empty());
    check(!r.averageTime || isNumberOf(*r.averageTime, r.tMed));
    check(isDateTimeOf(r.receivedAt, r.dhRecbto));
    check(r.hasReason || r.xMotivo.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::workFolder() + kName;
    if (!fuzz::writeFile(path, data, size))
        return 0;
    readings::BatchFile b;
    if (!fuzz::waits([&] { b = readings::readBatchFile(path); }))
        checkBatchFile(b, input, kName);

    const std::string receipt = fuzz::workFolder() + "000000000000420-rec.xml";
    if (!fuzz::writeFile(receipt, data, size))
        return 0;
    readings::Receipt r;
    if (!fuzz::waits([&] { r = readings::readReceipt(receipt); }))
        checkReceipt(r, input);

    // A name of the input's first line (a plain name of this folder): the numbers in it
    // are read, or the file waits.
    const std::string name = input.substr(0, input.find('\n'));
    if (!name.empty() && name.size() <= 200 &&
        name.find_first_of(std::string("/\0", 2)) == std::string::npos && name != "." && name != "..") {
        const std::string named = fuzz::workFolder() + name;
        if (fuzz::writeFile(named, data, size)) {
            if (!fuzz::waits([&] { b = readings::readBatchFile(named); }))
                checkBatchFile(b, input, name);
            std::error_code ignored;
            std::filesystem::remove(named, ignored);
        }
    }
    return 0;
}
