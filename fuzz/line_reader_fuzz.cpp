// libFuzzer target: any bytes as an answer file, read the way the kinds read them.
//
// Invariants: no crash, no hang, no sanitizer report; a current line never holds a line
// feed; a tag's value is a piece of the line it came from; filled numbers have their width;
// an element's slice is a piece of the answer.
#include "FuzzSupport.h"
#include "cycle/AnswerFile.h"
#include "cycle/TagReading.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzz::check;
using fuzz::workFolder;
using fuzz::writeFile;

void checkValue(const std::string& line, const char* tag)
{
    const std::string value = Fc_ValorTag(line, tag);
    check(value.empty() || line.find(value) != std::string::npos);
    check(value.size() <= line.size());
}

const char* const kTags[] = {"cStat", "xMotivo", "nRec", "dhRecbto", "nProt", "NumeroLoteGerado", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = workFolder() + "000000000000001-pro-rec.xml";
    if (!writeFile(path, data, size))
        return 0;

    {
        // A kind's fixed order: status, reason, values on the same or later lines.
        LineReader reader(path);
        const std::string cStat = reader.advanceUnbounded("cStat", true);
        const std::string xMotivo = reader.advanceBounded("xMotivo");
        const std::string dh = reader.advanceBounded("dhRecbto");
        try {
            const std::string converted = dateTimeFromAnswer(dh, "dhRecbto", path);
            check(converted.empty() || converted.size() == 19);
        } catch (const EArquivoRetorno&) {
        }
        check(Fc_DataHoraBanco(dh).size() <= 19);
        check(Fc_ZerosEsquerda(cStat, 15).size() == 15);
        check(reader.after("</verAplic><cStat>", 3).size() <= 3);
        reader.readUntil("<xMotivo>", false);
        reader.advanceUnbounded("nProt", true);
        check(reader.current().find('\n') == std::string::npos);
        (void)xMotivo;
    }
    {
        // Every line, every tag.
        LineReader reader(path);
        while (!reader.eof()) {
            check(reader.readLine());
            check(reader.current().find('\n') == std::string::npos);
            for (const char* tag : kTags)
                checkValue(reader.current(), tag);
        }
        check(!reader.readLine() && reader.current().empty());
    }

    {
        // Events and protocols within their own bounds, and the authorisation time: each
        // slice and each value a piece of the answer.
        const std::string answer = readWholeAnswer(path);
        const auto inside = [&](std::string_view piece) {
            return piece.empty() || (piece.data() >= answer.data() &&
                                     piece.data() + piece.size() <= answer.data() + answer.size());
        };
        for (const char* name : {"retEvento", "protNFe", "infProt"})
            for (std::string_view slice : elementsNamed(answer, name)) {
                check(inside(slice));
                checkValue(std::string(slice), "cStat");
            }
        check(inside(textBeforeElement(answer, "retEvento")));
        const std::string time = authorisationTime(answer);
        check(time.empty() || answer.find(time) != std::string::npos);
        LineReader reader(path);
        reader.advanceUnbounded("chNFe", true);
        const std::string lineTime = readAuthorisationTime(reader);
        check(lineTime.empty() || answer.find(lineTime) != std::string::npos);
    }

    // The NF-e / MDF-e decision may rename the file: clear both names.
    Fc_ArquivoDeNFe(path);
    platform::deleteFile(path);
    platform::deleteFile(workFolder() + "MDFe000000000000001-pro-rec.xml");
    return 0;
}
