// The Windows-1252 codec.
#include "platform/Ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AnsiPair {
    const char* utf8;
    const char* ansi;
};

class PlatformAnsi : public ::testing::TestWithParam<AnsiPair> {};

// Each pair is checked in both directions, so every case is also a round trip: utf8ToAnsi must
// give the ANSI bytes, and ansiToUtf8 must give the UTF-8 back.
TEST_P(PlatformAnsi, ConvertsBothWays)
{
    EXPECT_EQ(platform::utf8ToAnsi(GetParam().utf8), GetParam().ansi);
    EXPECT_EQ(platform::ansiToUtf8(GetParam().ansi), GetParam().utf8);
}

// Some literals are split after a hex escape because the next letter would otherwise be read as
// further hex digits of that escape.
INSTANTIATE_TEST_SUITE_P(Platform, PlatformAnsi,
                         ::testing::Values(AnsiPair{"plain ASCII\r\n", "plain ASCII\r\n"},
                                           AnsiPair{"Confirmações", "Confirma\xE7\xF5"
                                                                    "es"},
                                           AnsiPair{"€ 1.000,00", "\x80 1.000,00"},
                                           AnsiPair{"“Ação” – Œuvre Ÿ ‰ ™ š",
                                                    "\x93"
                                                    "A\xE7\xE3o\x94 \x96 \x8Cuvre \x9F \x89 \x99 \x9A"},
                                           AnsiPair{"ÿ ß ª º ° ±", "\xFF \xDF \xAA \xBA \xB0 \xB1"}));

TEST(PlatformAnsiEdges, UnmappableCharactersBecomeQuestionMarks)
{
    // A character outside the code page gives one question mark whatever its UTF-8 length, so the
    // two-character word gives two and the four-byte emoji gives one.
    EXPECT_EQ(platform::utf8ToAnsi("日本 ā 😀"), "?? ? ?");
}

TEST(PlatformAnsiEdges, InvalidUtf8PassesAsAnsiBytes)
{
    // A byte sequence that is not valid UTF-8 is copied through unchanged rather than replaced, so
    // text that is already ANSI survives being converted a second time.
    const std::string cases[] = {
        "C:\\Pasta A\xE7\xE3o\\",  // already Windows-1252
        "\x80",                    // stray continuation byte
        "\xC0\xAF",                // overlong '/'
        "\xE2\x82",                // cut short
        "\xED\xA0\x80",            // surrogate
        "\xF5\x80\x80\x80",        // beyond U+10FFFF
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(platform::utf8ToAnsi(bytes), bytes);
    // Valid and invalid sequences in one string are handled one piece at a time: the stray byte
    // passes through as it is, while the valid two-byte sequences are converted.
    EXPECT_EQ(platform::utf8ToAnsi("Sa\xED"
                                   "da: ação"),
              "Sa\xED"
              "da: a\xE7\xE3o");  // mixed
}

TEST(PlatformAnsiEdges, EveryDefinedByteSurvivesTheRoundTrip)
{
    for (int b = 1; b < 256; ++b) {
        const std::string ansi(1, static_cast<char>(b));
        const std::string utf8 = platform::ansiToUtf8(ansi);
        // These five bytes have no character in the code page, so they decode to the three
        // replacement bytes and cannot round-trip. Every other byte must come back unchanged.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            EXPECT_EQ(utf8, "\xEF\xBF\xBD") << b;
        else
            EXPECT_EQ(platform::utf8ToAnsi(utf8), ansi) << b;
    }
}

TEST(PlatformAnsiEdges, Utf16TextByTheSameRule)
{
    EXPECT_EQ(platform::utf16ToAnsi(u"A\u00E7\u00E3o \u20AC \u65E5"), "A\xE7\xE3o \x80 ?");
    // A well-formed surrogate pair becomes a single question mark. An unpaired low or high
    // surrogate gives one question mark each, including one at the very end.
    const char16_t pairAndStrays[] = {u'a', 0xD83D, 0xDE00, u'b', 0xDC00, u'c', 0xD800};
    EXPECT_EQ(platform::utf16ToAnsi(std::u16string_view(pairAndStrays, 7)), "a?b?c?");
}

}  // namespace
