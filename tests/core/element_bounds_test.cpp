// Reading an answer's events and protocols within their own bounds, and the authorisation
// time of an NF-e.
#include "cycle/TagReading.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Building each std::string from its view copies the text, so EXPECT_EQ compares against plain
// owning strings and a failure prints the actual slices.
std::vector<std::string> asStrings(const std::vector<std::string_view>& views)
{
    return {views.begin(), views.end()};
}

}  // namespace

TEST(ElementBounds, EachElementIsItsOwnSlice)
{
    // Each case gives the text searched, the element name and the inner texts expected in order:
    // attributes on the opening tag are allowed, the name must match whole (retEventoX is not
    // retEvento), a self-closing tag gives an empty slice, and a last element left unclosed is
    // dropped.
    struct Case {
        const char* what;
        std::string text, name;
        std::vector<std::string> contents;
    } cases[] = {
        {"plain and with attributes", "<a><e>1</e><e Id=\"x\" xmlns=\"n\">2</e></a>", "e", {"1", "2"}},
        {"a longer name is another element",
         "<retEventoX>1</retEventoX><retEvento>2</retEvento>",
         "retEvento",
         {"2"}},
        {"across lines", "<e>\r\n<cStat>135</cStat>\r\n</e>", "e", {"\r\n<cStat>135</cStat>\r\n"}},
        {"empty", "<e/><e></e>", "e", {"", ""}},
        {"left open", "<e>1</e><e>2", "e", {"1"}},
        {"none", "<a>1</a>", "e", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asStrings(elementsNamed(c.text, c.name)), c.contents) << c.what;
}

TEST(ElementBounds, ValuesComeFromTheirOwnEvent)
{
    // A top-level cStat of 128 comes before two events, and only the second event has an nProt, so
    // reading inside a slice must not run on into the next event.
    const std::string answer = "<r><cStat>128</cStat><retEvento><infEvento><cStat>573</cStat></infEvento>"
                               "</retEvento><retEvento><infEvento><cStat>135</cStat><nProt>1</nProt>"
                               "</infEvento></retEvento></r>";
    const auto events = elementsNamed(answer, "retEvento");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Fc_ValorTag(events[0], "cStat"), "573");
    // The nProt present in the second event is not found here, which shows that events[0] ends at
    // its own closing tag.
    EXPECT_EQ(Fc_ValorTag(events[0], "nProt"), "");
    EXPECT_EQ(Fc_ValorTag(events[1], "nProt"), "1");
    // Only the text before the first retEvento is searched, so the top-level 128 is found and not
    // 573. With no such element at all, the whole text is returned.
    EXPECT_EQ(Fc_ValorTag(textBeforeElement(answer, "retEvento"), "cStat"), "128");
    EXPECT_EQ(textBeforeElement("<r/>", "retEvento"), "<r/>");
    EXPECT_EQ(firstElementNamed(answer, "infEvento").value_or("?"), "<cStat>573</cStat>");
    EXPECT_FALSE(firstElementNamed(answer, "protNFe"));
}

TEST(ElementBounds, TheAuthorisationTimeIsTheProtocols)
{
    // The time must be the dhRecbto after the chNFe inside one infProt. A top-level one before the
    // protocol is ignored, an unclosed 2.00-layout protocol still counts, and a dhRecbto in a
    // later infProt is not taken.
    struct Case {
        const char* what;
        std::string text, time;
    } cases[] = {
        {"after a top-level one", "<dhRecbto>T0</dhRecbto><infProt><chNFe>K</chNFe><dhRecbto>T1</dhRecbto>",
         "T1"},
        {"layout 2.00", "<infProt><chNFe>K</chNFe><dhRecbto>T1</dhRecbto><nProt>1</nProt>", "T1"},
        {"none in the protocol, the next one's left alone",
         "<infProt><chNFe>K</chNFe><nProt>1</nProt></infProt><infProt><dhRecbto>T2</dhRecbto>", ""},
        {"no key", "<dhRecbto>T0</dhRecbto>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(authorisationTime(c.text), c.time) << c.what;
}

TEST(ElementBounds, TheAuthorisationTimeOnTheLinesAfterTheKey)
{
    struct Case {
        const char* what;
        std::string file, time, lineAfter;
    } cases[] = {
        {"on the key's line",
         "<a><dhRecbto>T0</dhRecbto>\n<chNFe>K</chNFe><dhRecbto>T1</dhRecbto>\n<nProt>1</nProt>", "T1",
         "<chNFe>K</chNFe><dhRecbto>T1</dhRecbto>"},
        {"on a later line", "<chNFe>K</chNFe>\n<x>1</x>\n<dhRecbto>T1</dhRecbto>\n<nProt>1</nProt>", "T1",
         "<dhRecbto>T1</dhRecbto>"},
        {"never past the protocol", "<chNFe>K</chNFe>\n<nProt>1</nProt>\n<dhRecbto>T2</dhRecbto>", "",
         "<nProt>1</nProt>"},
    };
    // All cases share one directory and write the same file name, so trunc clears the previous
    // case. Binary mode keeps each "\n" as written.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.path().toStdString() + "/answer.xml";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        LineReader reader(path);
        // This puts the reader on the key's line, which is where the first case expects both the
        // time and the line the reader is left on.
        reader.advanceUnbounded("chNFe", true);
        EXPECT_EQ(readAuthorisationTime(reader), c.time) << c.what;
        // The reader stays on the line where the search stopped: the dhRecbto line when the time
        // is found, or the nProt line, which bounds the search when it is not.
        EXPECT_EQ(reader.current(), c.lineAfter) << c.what;
    }
}
