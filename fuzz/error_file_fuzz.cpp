// libFuzzer target: any bytes as one of UniNFe's error files (".err": "Field|value" lines
// with CRLF between them, a message that may span lines), under the names the error kinds
// meet, put through what the monitor does with one: the NF-e/MDF-e decision (which reads
// the first line for names that do not tell), the completeness check by size, and the
// line reading that gives that first line.
//
// Invariants: no crash, no hang, no sanitizer report, no exception; the decision is the
// name's, else the first line's namespace; only an MDF-e's file is renamed, to "MDFe" +
// its name, and nothing else is; the file's bytes are never changed; a file is complete
// only at the size listed; the lines read are the file's bytes, split at each line feed,
// with the byte order mark at the start and one carriage return before each line feed
// dropped and nothing else lost.
#include "FuzzSupport.h"
#include "cycle/TagReading.h"
#include "cycle/kinds/AnswerReadings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzz::check;

// The lines the reading must give, worked out on the bytes in memory.
std::vector<std::string> expectedLines(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        std::string line(bytes.substr(0, lf));
        if (lf == std::string_view::npos) {
            lines.push_back(line);
            break;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

const char* const kNames[] = {
    "NFe35261212345678000190550010000012341000056780-nfe.err",
    "000000000000420-pro-rec.err",
    "000000000000420-rec.err",
    "35261212345678000190550010000012341000056780-01-ret-env-cce.err",
    "35261212345678000190550010000012341000056780-sit.err",
    "MDFe35261212345678000190580010000012341000056780-sit.err",
    "UniNFeErro_20261212T093000.err",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    {
        const std::string path = fuzz::workFolder() + "lines.err";
        if (!fuzz::writeFile(path, data, size))
            return 0;
        LineReader reader(path);
        while (reader.readLine())
            lines.push_back(reader.current());
        check(reader.eof() && reader.current().empty());
    }
    check(lines == expectedLines(input));
    const std::string firstLine = lines.empty() ? std::string() : lines.front();

    for (const char* name : kNames) {
        const std::string path = fuzz::workFolder() + name;
        const std::string renamed = fuzz::workFolder() + "MDFe" + name;
        if (!fuzz::writeFile(path, data, size))
            return 0;
        const bool nfe = Fc_ArquivoDeNFe(path);
        const bool byName = nameTellsNFe(name);
        const AnswerOwner owner = ownerByFirstLine(firstLine);
        check(nfe == (byName || owner == AnswerOwner::NFe));
        const bool moves = !byName && owner == AnswerOwner::MDFe &&
                           std::string_view(name).find("MDFe") == std::string_view::npos;
        const std::string now = moves ? renamed : path;
        check(fuzz::exists(now) && (moves ? !fuzz::exists(path) : !fuzz::exists(renamed)));
        check(fuzz::readFile(now) == input);
        check(readings::errorFileIsComplete(now, size));
        check(!readings::errorFileIsComplete(now, size + 1));
        check(!readings::errorFileIsComplete(now, std::nullopt));
        std::error_code ignored;
        std::filesystem::remove(now, ignored);
    }
    return 0;
}
