// The profile-string reader against real INI files.
#include "PlatformTesting.h"
#include "platform/ProfileIni.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace std::string_literals;
using platform_testing::writeBytes;

namespace {

struct IniCase {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;  // the default is "<default>"
};

class PlatformIniFile : public ::testing::Test {
protected:
    platform_testing::TempFolder dir;
    std::string path() const { return dir.at("test.ini"); }
};

class PlatformIni : public PlatformIniFile, public ::testing::WithParamInterface<IniCase> {};

// Each case writes its content as the whole file and reads one key with "<default>" as the
// default, so the expected value shows at once whether the key was found.
TEST_P(PlatformIni, ReadsLikeTheProfileApi)
{
    const IniCase& c = GetParam();
    writeBytes(path(), c.content);
    EXPECT_EQ(platform::readProfileString(path(), c.section, c.key, "<default>"), c.expected) << c.what;
}

// These cases follow the Windows profile API. Names ignore case and surrounding blanks. One
// matching pair of quotes around a value is removed. Lines starting with ';' are comments, but ';'
// inside a value is kept. A line without '=' is not a key. The first matching key wins, and only
// the first section with the name is searched. A key before any section belongs to none. The "s"
// literals keep embedded NUL bytes, and tests are named by index.
INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformIni,
    ::testing::Values(
        IniCase{"names ignore case", "[Geral]\nCaminho=C:\\Dados\n", "GERAL", "caMINho", "C:\\Dados"},
        IniCase{"blanks around names and value", "  [ Geral ]  \n \t Caminho \t=  valor final \t\n", "Geral",
                "Caminho", "valor final"},
        IniCase{"one pair of double quotes", "[G]\nK=\"\"abc\"\"\n", "G", "K", "\"abc\""},
        IniCase{"one pair of single quotes", "[G]\nK= 'abc' \n", "G", "K", "abc"},
        IniCase{"quotes keep inner blanks", "[G]\nK=\" a \"\n", "G", "K", " a "},
        IniCase{"unmatched quotes stay", "[G]\nK=\"abc'\n", "G", "K", "\"abc'"},
        IniCase{"a lone quote stays", "[G]\nK=\"\n", "G", "K", "\""},
        IniCase{"semicolon inside a value", "[G]\nK=a;b ; c\n", "G", "K", "a;b ; c"},
        IniCase{"equals sign inside a value", "[G]\nK=a=b\n", "G", "K", "a=b"},
        IniCase{"comment lines", "[G]\n;K=commented\n  ; K=too\nK=real\n", "G", "K", "real"},
        IniCase{"empty value is not the default", "[G]\nK=\n", "G", "K", ""},
        IniCase{"line without equals", "[G]\nK\n", "G", "K", "<default>"},
        IniCase{"missing section", "[G]\nK=1\n", "H", "K", "<default>"},
        IniCase{"missing key", "[G]\nK=1\n", "G", "L", "<default>"},
        IniCase{"key of another section", "[A]\nK=1\n[B]\nX=2\n", "B", "K", "<default>"},
        IniCase{"key before any section", "K=0\n[G]\nX=1\n", "G", "K", "<default>"},
        IniCase{"first key wins", "[G]\nK=1\nk=2\n", "G", "K", "1"},
        IniCase{"first section wins", "[G]\nX=1\n[g]\nK=2\n", "G", "K", "<default>"},
        IniCase{"CRLF and BOM", "\xEF\xBB\xBF[Geral]\r\nK=v\r\nL=w\r\n", "Geral", "L", "w"},
        IniCase{"BOM before the first section", "\xEF\xBB\xBF[Geral]\r\nK=v\r\n", "geral", "k", "v"},
        IniCase{"line stops at NUL", "[G]\nK=ab\0cd\nL=e\n"s, "G", "K", "ab"},
        IniCase{"lines after a NUL", "[G]\nK=ab\0cd\nL=e\n"s, "G", "L", "e"},
        IniCase{"Windows-1252 bytes unchanged", "[G]\nPasta=C:\\Pasta A\xE7\xE3o\\\n", "G", "Pasta",
                "C:\\Pasta A\xE7\xE3o\\"},
        IniCase{"UTF-16 file read in ANSI",
                "\xFF\xFE[\0G\0]\0\r\0\n\0K\0=\0A\0\xE7\0\xE3\0o\0\xAC\x20\r\0\n\0"s, "G", "K",
                "A\xE7\xE3o\x80"}),
    [](const auto& info) { return std::to_string(info.index); });

// Values are cut to kProfileValueMax characters after the quotes are removed, so the quoted value
// gives only 'y's, with no leading quote taking a place.
TEST_F(PlatformIniFile, LongValuesAreCutAfterTheQuotesGo)
{
    writeBytes(path(), "[G]\nK=" + std::string(5000, 'x') + "\nQ=\"" + std::string(3000, 'y') + "\"\n");
    EXPECT_EQ(platform::readProfileString(path(), "G", "K"), std::string(platform::kProfileValueMax, 'x'));
    EXPECT_EQ(platform::readProfileString(path(), "G", "Q"), std::string(platform::kProfileValueMax, 'y'));
}

TEST_F(PlatformIniFile, MissingOrUnreadableFileGivesTheDefault)
{
    EXPECT_EQ(platform::readProfileString(dir.at("none.ini"), "G", "K", "d"), "d");
    // A folder path cannot be read as a file, so it falls back to the default just as a missing
    // file does.
    EXPECT_EQ(platform::readProfileString(dir.path(), "G", "K", "d"), "d");  // a folder
}

TEST_F(PlatformIniFile, GarbageFileDoesNotBreakTheReader)
{
    // A fixed seed produces the same garbage on every run, so any failure can be repeated.
    std::mt19937 random(20240611);
    std::string garbage;
    const std::string alphabet = "[]=;\"' \t\r\n\0abcK\xFF\xFE\xEF\xBB\xBF"s;
    // Every third byte is fully random. The rest come from the characters the parser treats
    // specially, so the section, key, quote, comment, NUL and line-end handling all get exercised.
    for (int i = 0; i < 200000; ++i)
        garbage += (i % 3 == 0) ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    writeBytes(path(), garbage);
    // No value is known in random content, so only the size bound is checked, for every section
    // and key including empty ones.
    for (const char* section : {"a", "b", "", "c"}) {
        for (const char* key : {"K", "a", ""})
            EXPECT_LE(platform::readProfileString(path(), section, key).size(), platform::kProfileValueMax);
    }
    // The same garbage behind a UTF-16 little-endian byte-order mark sends the reader down its
    // UTF-16 path.
    writeBytes(path(), "\xFF\xFE" + garbage);
    EXPECT_LE(platform::readProfileString(path(), "a", "K").size(), platform::kProfileValueMax);
}

}  // namespace
