// An answer is read only once UniNFe has finished writing it: its root element closed. What
// is no XML at all, or was left unfinished long ago, is not waited for.
#include "cycle/AnswerFile.h"
#include "platform/FileTimes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace {

struct CompletenessCase {
    const char* name;
    std::string bytes;
    bool complete;
    bool waits;  // requireCompleteAnswer throws EArquivoIncompleto while the file is new
};

TEST(AnswerFile, IsCompleteOnlyWhenItsRootElementIsClosed)
{
    const std::string canc =
        "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1"
        "</idLote><cStat>128</cStat><retEvento versao=\"1.00\"><infEvento><cStat>135</cStat>";
    const CompletenessCase cases[] = {
        {"one line, no final newline", canc + "<nProt>1</nProt></infEvento></retEvento></retEnvEvento>", true,
         false},
        {"cut after the status", canc, false, true},
        {"cut inside the closing tag", canc + "</infEvento></retEvento></retEnvEv", false, true},
        {"BOM, declaration, CRLF and a final newline",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>420"
         "</NumeroLoteGerado>\r\n</DadosLoteNfe>\r\n",
         true, false},
        {"a comment before the root", "<!-- x --><Validacao><cStat>1</cStat></Validacao>", true, false},
        {"an empty-element root", "<retConsReciMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"/>\n", true,
         false},
        {"only the declaration", "<?xml version=\"1.0\"?>", false, true},
        {"closed by another element's tag", "<retInutNFe><infInut></infInut>", false, true},
        {"empty: just created", "", false, true},
        {"no XML at all", "ErrorCode|0000000007\r\nMessage|x", false, false},
        {"binary garbage", std::string("\x01\x02\xFF\xFEzz", 6), false, false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path().toStdString() + "/answer.xml";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(answerIsComplete(path), c.complete);
        if (c.waits) {
            EXPECT_THROW(requireCompleteAnswer(path), EArquivoIncompleto);
            // Untouched for ten minutes: UniNFe is not writing it any more.
            ASSERT_TRUE(platform::setLastWriteTime(path, std::chrono::system_clock::now() -
                                                             std::chrono::minutes(10)));
        }
        EXPECT_NO_THROW(requireCompleteAnswer(path));
    }
    EXPECT_FALSE(answerIsComplete(dir.path().toStdString() + "/missing.xml"));
    EXPECT_NO_THROW(requireCompleteAnswer(dir.path().toStdString() + "/missing.xml"));
}

}  // namespace

// A number of an answer is a whole number as written, blanks around it and one sign allowed;
// anything else is a problem of the file, never a number made of part of it.
TEST(AnswerFile, ANumberIsTheWholeNumberItsTextWrites)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> number;  // nothing: EArquivoRetorno
    };
    const Case cases[] = {
        {"420", 420},
        {" 000420\r\n", 420},
        {"+7", 7},
        {"-5", -5},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"++5", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"5\x01", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.number)
            EXPECT_EQ(numberFromAnswer(c.text, "cStat", "x.xml"), *c.number);
        else
            EXPECT_THROW(numberFromAnswer(c.text, "cStat", "x.xml"), EArquivoRetorno);
    }
}
