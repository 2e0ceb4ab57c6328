// Reading of answer files as UniNFe writes them: one-line SEFAZ answers without a final line
// feed, batch-number files with a declaration and CRLF (with and without a byte order
// mark), and the odd bytes an untrusted file may carry.
#include "cycle/AnswerFile.h"
#include "cycle/TagReading.h"
#include "errors/Errors.h"
#include "platform/FileSystem.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The UTF-8 byte order mark, prepended in some cases to check that only a leading one is skipped.
const std::string kBom = "\xEF\xBB\xBF";
// Declaration and CRLF line ends, no final line break. The number 420 sits alone on the third
// line, so reaching it needs reads past the first line.
const std::string kNumLot = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DadosLoteNfe>\r\n"
                            "<NumeroLoteGerado>420</NumeroLoteGerado>\r\n</DadosLoteNfe>";
// A complete answer on one line with no final line feed. Every tag lookup in the one-line test
// must succeed from this single line.
const std::string kRetEnviNFe =
    "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
    "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat><xMotivo>Lote recebido com "
    "sucesso</xMotivo><cUF>35</cUF><dhRecbto>2019-05-20T10:15:30-03:00</dhRecbto><infRec>"
    "<nRec>351000012345678</nRec><tMed>1</tMed></infRec></retEnviNFe>";

// The fixture owns a QTemporaryDir that is removed with it, so files written by one test never
// reach another.
class TagReading : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        // Binary mode writes CR, NUL and mark bytes unchanged. The temporary stream is flushed and
        // closed at the end of this statement, before the path is handed to a reader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string pathOf(const std::string& name) const
    {
        // Path only, no file is created. It serves files that must not exist, or names a call
        // under test may rename to.
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    std::vector<std::string> lines(const std::string& bytes)
    {
        // Each call reuses the same file name, overwriting what an earlier case left.
        LineReader reader(write("lines.txt", bytes));
        std::vector<std::string> out;
        // readLine is called until eof and current() is taken after each call, so input ending
        // without a line break still yields its last line.
        while (!reader.eof()) {
            reader.readLine();
            out.push_back(reader.current());
        }
        return out;
    }
    QTemporaryDir dir;
};

}  // namespace

// Fc_ValorTag returns the text between the first "<tag>" and the first "</tag>", and empty when
// either is missing or the closing comes first. Matching is exact: a different case, a namespace
// prefix or attributes on the tag all miss. Content, entities and NUL bytes included, is returned
// untouched.
TEST(TagValor, TakesTheTextBetweenFirstOpeningAndFirstClosingTag)
{
    const std::string answer = "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo>";
    struct Case {
        std::string line, tag, expected;
    };
    // Example: in "</a>x<a>y</a>" the first closing tag is at offset 0, before the opening at 5,
    // so the result is empty despite the later complete pair.
    const Case cases[] = {
        {answer, "cStat", "103"},
        {answer, "xMotivo", "Lote recebido com sucesso"},
        {"<cStat>", "cStat", ""},
        {"</cStat>103<cStat>", "cStat", ""},
        {"</a>x<a>y</a>", "a", ""},  // the first closing tag decides, even before the opening
        {"<cStat></cStat>", "cStat", ""},
        {"<xMotivo> a &amp; b </xMotivo>", "xMotivo", " a &amp; b "},
        {"<nProt>1</nProt><nProt>2</nProt>", "nProt", "1"},
        {"<CSTAT>1</CSTAT>", "cStat", ""},
        {"<ns:cStat>1</ns:cStat>", "cStat", ""},
        {"<infProt Id=\"ID1\"><a>1</a></infProt>", "infProt", ""},
        {"<xMotivo>Rejei\xC3\xA7\xC3\xA3o</xMotivo>", "xMotivo", "Rejei\xC3\xA7\xC3\xA3o"},
        {std::string("<a>\0b</a>", 9), "a", std::string("\0b", 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fc_ValorTag(c.line, c.tag), c.expected) << c.line << " / " << c.tag;
}

// Fc_DataHoraBanco slices by position. "2019-05-20T10:15:30-03:00" becomes day "20", month "05"
// and year "2019" joined by dots, then a space and the time, with the zone offset dropped. An
// empty input still gives ".. ", since nothing is checked.
TEST(TagDataHora, ReordersSefazDateTimeForTheDatabase)
{
    struct Case {
        std::string value, expected;
    };
    const Case cases[] = {
        {"2019-05-20T10:15:30-03:00", "20.05.2019 10:15:30"},
        {"2019-05-21T10:20:30", "21.05.2019 10:20:30"},
        {"2019-05-20", "20.05.2019 "},
        {"", ".. "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fc_DataHoraBanco(c.value), c.expected) << c.value;
}

// dateTimeFromAnswer validates where Fc_DataHoraBanco only slices. Empty stays empty, and a real
// leap day passes. February 29 in a non-leap year, month 13, hour 24, a date without a time,
// another layout and year 0 all throw EArquivoRetorno. The message must name the answer file.
TEST(TagDataHora, AnswerDateTimeIsEmptyOrValidOrAProblemOfTheFile)
{
    EXPECT_EQ(dateTimeFromAnswer("", "dhRecbto", "f.xml"), "");
    EXPECT_EQ(dateTimeFromAnswer("2024-02-29T23:59:59-03:00", "dhRecbto", "f.xml"), "29.02.2024 23:59:59");
    for (const char* bad : {"2023-02-29T10:00:00", "2019-13-01T10:00:00", "2019-05-20T24:00:00", "2019-05-20",
                            "garbage", "20/05/2019 10:15:30", "0000-01-01T00:00:00"}) {
        try {
            dateTimeFromAnswer(bad, "dhRecbto", "000000000000420-rec.xml");
            // Reached only when no exception was thrown.
            ADD_FAILURE() << bad << " accepted";
        } catch (const EArquivoRetorno& e) {
            EXPECT_NE(std::string(e.what()).find("000000000000420-rec.xml"), std::string::npos);
        }
    }
}

// Fc_ZerosEsquerda trims spaces, pads with zeros on the left to the width, and keeps the rightmost
// characters when the value is longer. For example, 16 digits at width 15 lose their leading "1".
// Width 0 gives an empty string. Fc_RepeteTexto gives an empty string for zero or negative counts,
// and Fc_SeTexto picks by its flag.
TEST(TagTextHelpers, ZerosRepeatAndChoice)
{
    struct Case {
        std::string value;
        int width;
        std::string expected;
    };
    const Case cases[] = {
        {"1234", 15, "000000000001234"},
        {" 77 ", 15, "000000000000077"},
        {"1234567890123456", 15, "234567890123456"},
        {"", 3, "000"},
        {"420", 3, "420"},
        {"12", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fc_ZerosEsquerda(c.value, c.width), c.expected) << "'" << c.value << "'";

    EXPECT_EQ(Fc_RepeteTexto("ab", 3), "ababab");
    EXPECT_EQ(Fc_RepeteTexto("ab", 0), "");
    EXPECT_EQ(Fc_RepeteTexto("ab", -2), "");
    EXPECT_EQ(Fc_SeTexto(true, "123", "null"), "123");
    EXPECT_EQ(Fc_SeTexto(false, "123", "null"), "null");
}

// Lines end only at LF, and a CR just before it is dropped while a lone CR stays. In "a\rb\n\r\n"
// the first line is "a\rb" and the second is the bare CR, emptied. A final LF adds no empty line.
// A mark is skipped only at the very start, and a file holding only the mark, like an empty file,
// has no lines.
TEST_F(TagReading, LinesEndAtLineFeedWithItsCarriageReturnDropped)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\n\r\n", {"a\rb", ""}},
        {kBom + "a\r\n" + kBom + "b", {"a", kBom + "b"}},  // only the leading mark goes
        {kBom, {}},
        {"", {}},
        {std::string("x\0y\n\0", 5), {std::string("x\0y", 3), std::string("\0", 1)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lines(c.bytes), c.expected);
}

// With or without the mark, the first line read is exactly the declaration, so the mark never
// becomes part of it.
TEST_F(TagReading, BatchNumberFileWithAndWithoutByteOrderMark)
{
    for (const std::string& prefix : {std::string(), kBom}) {
        LineReader reader(write("NFe-num-lot.xml", prefix + kNumLot));
        ASSERT_TRUE(reader.readLine());
        EXPECT_EQ(reader.current(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
        // With true, the search skips the current line and reads until a line holds the tag,
        // leaving that line current. The closing line is still unread, so eof is false.
        EXPECT_EQ(reader.advanceUnbounded("NumeroLoteGerado", true), "420");
        EXPECT_EQ(reader.current(), "<NumeroLoteGerado>420</NumeroLoteGerado>");
        EXPECT_FALSE(reader.eof());
    }
}

// The first unbounded search reads the only line and reaches eof. Later advanceBounded calls still
// find tags on that current line without reading. after(marker, 3) gives the three characters
// following the marker, or empty when the marker is absent.
TEST_F(TagReading, OneLineAnswerGivesEveryTagFromTheSameLine)
{
    LineReader reader(write("000000000000420-rec.xml", kRetEnviNFe));
    EXPECT_EQ(reader.advanceUnbounded("cStat", true), "103");
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.advanceBounded("xMotivo"), "Lote recebido com sucesso");
    EXPECT_EQ(reader.advanceBounded("nRec"), "351000012345678");
    EXPECT_EQ(reader.advanceBounded("dhRecbto"), "2019-05-20T10:15:30-03:00");
    EXPECT_EQ(reader.advanceBounded("tMed"), "1");
    EXPECT_EQ(reader.after("</verAplic><cStat>", 3), "103");
    EXPECT_EQ(reader.after("</nRec><cStat>", 3), "");
    // Unbounded from a new line: the only line is behind, the file has ended.
    EXPECT_EQ(reader.advanceUnbounded("cStat", true), "");
}

TEST_F(TagReading, SearchesGoForwardFromTheCurrentLine)
{
    LineReader reader(write("multi.xml", "<a>1</a>\r\n<b>2</b><c>3</c>\r\n<d>4</d>\r\n<b>5</b>"));
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.advanceBounded("b"), "2");
    EXPECT_EQ(reader.advanceBounded("c"), "3");           // same line, nothing read
    EXPECT_EQ(reader.advanceUnbounded("b", false), "2");  // the current line counts
    EXPECT_EQ(reader.advanceUnbounded("b", true), "5");   // skips the current line
    EXPECT_EQ(reader.advanceBounded("a"), "");            // behind: not found, file ended
    EXPECT_EQ(reader.current(), "<b>5</b>");              // the last line stays current
    EXPECT_TRUE(reader.eof());
    EXPECT_FALSE(reader.readLine());
    EXPECT_EQ(reader.current(), "");
}

// The leading mark is skipped and the first readLine yields the declaration.
TEST_F(TagReading, BoundedAdvanceStopsAtTheEndWhenTheTagIsMissing)
{
    LineReader reader(write("nfe-ret.xml", kBom +
                                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                               "<Validacao>\r\n  <cStat>1</cStat>\r\n"
                                               "  <xMotivo>XML assinado e validado com sucesso.</xMotivo>\r\n"
                                               "</Validacao>"));
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.advanceBounded("cStat"), "1");
    // readUntil moves to the line containing "<xMotivo>". The search for the absent nProt then
    // reads to the end and returns empty, leaving the last line current.
    EXPECT_TRUE(reader.readUntil("<xMotivo>", false));
    EXPECT_EQ(reader.advanceBounded("nProt"), "");
    EXPECT_EQ(reader.current(), "</Validacao>");
}

// An empty file is at eof right after opening, and both searches return empty. A missing path
// throws EInOutError from the constructor itself.
TEST_F(TagReading, EmptyFileAndMissingFile)
{
    LineReader reader(write("empty.xml", ""));
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.advanceUnbounded("cStat", true), "");
    EXPECT_EQ(reader.advanceBounded("cStat"), "");
    EXPECT_THROW(LineReader(pathOf("missing.xml")), EInOutError);
}

TEST_F(TagReading, TenMegabyteLineWithNulBytes)
{
    // A 10 MiB value with a NUL every 4093 bytes, starting at index 0. It must come back byte for
    // byte, and the next line must still be reachable after it.
    std::string big(10 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4093)
        big[i] = '\0';
    LineReader reader(write("big.xml", "<xMotivo>" + big + "</xMotivo>\r\n<cStat>217</cStat>"));
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.advanceBounded("xMotivo"), big);
    EXPECT_EQ(reader.advanceBounded("cStat"), "217");
}

// Fc_ArquivoDeNFe decides "-num-lot", "-rec.xml" and "-rec.err" names by name alone, since those
// files are never written. A "-pro-rec" name needs a file: a missing one is refused. It is
// accepted when its first line is the NFe receipt, and refused when that line is the declaration
// instead. An MDFe first line is refused and the file gets the prefix "MDFe", unless its name
// already starts with exactly "MDFe".
TEST_F(TagReading, ArquivoDeNFeDecidesByNameThenByFirstLine)
{
    const std::string nfe = "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">";
    const std::string mdfe =
        "<retConsReciMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">";
    const std::string key = "35190512345678000190550010000012341123456786";
    struct Case {
        std::string name;
        std::optional<std::string> content;  // nullopt: the file does not exist
        bool expected;
        std::string nameAfter;  // the name the file has afterwards
    };
    // Case-sensitive prefix: "mdfe…425" still gains "MDFe". A first line holding both receipt tags
    // counts as MDFe. A name starting "MDFe" or "NFe"+key is accepted over NFe content, and
    // "NFe"+key even over MDFe content.
    const std::vector<Case> cases = {
        {"NFe" + key + "-num-lot.xml", std::nullopt, true, ""},
        {"000000000000420-rec.xml", std::nullopt, true, ""},
        {"000000000000420-rec.err", std::nullopt, true, ""},
        {"000000000000421-pro-rec.xml", std::nullopt, false, ""},
        {"000000000000422-pro-rec.xml", nfe, true, "000000000000422-pro-rec.xml"},
        {"000000000000423-pro-rec.xml", mdfe, false, "MDFe000000000000423-pro-rec.xml"},
        {"MDFe000000000000424-pro-rec.xml", mdfe, false, "MDFe000000000000424-pro-rec.xml"},
        {"mdfe000000000000425-pro-rec.xml", mdfe, false, "MDFemdfe000000000000425-pro-rec.xml"},
        {"000000000000426-pro-rec.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + nfe, false,
         "000000000000426-pro-rec.xml"},
        {"000000000000427-PRO-REC.XML", nfe + mdfe, false, "MDFe000000000000427-PRO-REC.XML"},
        {"MDFe000000000000428-pro-rec.xml", nfe, true, "MDFe000000000000428-pro-rec.xml"},
        {"NFe" + key + "-pro-rec.xml", mdfe, true, "NFe" + key + "-pro-rec.xml"},
    };
    for (const auto& c : cases) {
        if (c.content)
            write(c.name, *c.content);
        // Files are checked in table order and share the directory, so an earlier rename can be
        // looked for afterwards.
        EXPECT_EQ(Fc_ArquivoDeNFe(pathOf(c.name)), c.expected) << c.name;
        if (!c.nameAfter.empty()) {
            EXPECT_TRUE(platform::fileExists(pathOf(c.nameAfter))) << c.name;
        }
    }
    // Refused again under its new name, without a second prefix.
    EXPECT_FALSE(Fc_ArquivoDeNFe(pathOf("MDFe000000000000423-pro-rec.xml")));
    EXPECT_TRUE(platform::fileExists(pathOf("MDFe000000000000423-pro-rec.xml")));
    EXPECT_FALSE(platform::fileExists(pathOf("MDFeMDFe000000000000423-pro-rec.xml")));
}

// The rename never overwrites. When the prefixed name is taken, the refused file keeps its own
// name, and the existing file's first line is still "older".
TEST_F(TagReading, MdfeRenameDoesNotReplaceAFileOfThatName)
{
    const std::string mdfe = "<retConsReciMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\">";
    write("MDFe000000000000430-pro-rec.xml", "older");
    write("000000000000430-pro-rec.xml", mdfe);
    EXPECT_FALSE(Fc_ArquivoDeNFe(pathOf("000000000000430-pro-rec.xml")));
    EXPECT_TRUE(platform::fileExists(pathOf("000000000000430-pro-rec.xml")));
    std::ifstream older(pathOf("MDFe000000000000430-pro-rec.xml"));
    std::string text;
    std::getline(older, text);
    EXPECT_EQ(text, "older");
}
