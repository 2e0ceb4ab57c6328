// An answer is read only once UniNFe has finished writing it: its root element closed.
#include "cycle/AnswerFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

struct CompletenessCase {
    const char* name;
    std::string bytes;
    bool complete;
};

TEST(AnswerFile, IsCompleteOnlyWhenItsRootElementIsClosed)
{
    const std::string canc =
        "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1"
        "</idLote><cStat>128</cStat><retEvento versao=\"1.00\"><infEvento><cStat>135</cStat>";
    const CompletenessCase cases[] = {
        {"one line, no final newline", canc + "<nProt>1</nProt></infEvento></retEvento></retEnvEvento>",
         true},
        {"cut after the status", canc, false},
        {"cut inside the closing tag", canc + "</infEvento></retEvento></retEnvEv", false},
        {"BOM, declaration, CRLF and a final newline",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>420"
         "</NumeroLoteGerado>\r\n</DadosLoteNfe>\r\n",
         true},
        {"a comment before the root", "<!-- x --><Validacao><cStat>1</cStat></Validacao>", true},
        {"only the declaration", "<?xml version=\"1.0\"?>", false},
        {"closed by another element's tag", "<retInutNFe><infInut></infInut>", false},
        {"empty", "", false},
        {"not XML", "ErrorCode|0000000007\r\nMessage|x", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.path().toStdString() + "/answer.xml";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(answerIsComplete(path), c.complete) << c.name;
        if (!c.complete) {
            EXPECT_THROW(requireCompleteAnswer(path), EArquivoIncompleto) << c.name;
        }
    }
    EXPECT_FALSE(answerIsComplete(dir.path().toStdString() + "/missing.xml"));
}

}  // namespace
