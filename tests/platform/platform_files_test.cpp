// Paths, masks and file operations against real files and folders.
#include "PlatformTesting.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using platform_testing::readBytes;
using platform_testing::writeBytes;

namespace {

TEST(PlatformPaths, JoinsAndSplits)
{
    // kPathSeparator differs by platform, so the expected paths are built from it instead of being
    // written out.
    const std::string sep(1, platform::kPathSeparator);
    EXPECT_EQ(platform::joinPath("a", "b.xml"), "a" + sep + "b.xml");
    // A folder that already ends in the separator does not get a second one.
    EXPECT_EQ(platform::joinPath("a" + sep, "b.xml"), "a" + sep + "b.xml");
    EXPECT_EQ(platform::fileNameOf("x" + sep + "y" + sep + "b.xml"), "b.xml");
    EXPECT_EQ(platform::fileNameOf("b.xml"), "b.xml");
    EXPECT_EQ(platform::folderWithSeparatorOf("x" + sep + "b.xml"), "x" + sep);
    // A bare name has no folder part, so the result is empty rather than a lone separator.
    EXPECT_EQ(platform::folderWithSeparatorOf("b.xml"), "");
}

struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

class PlatformMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PlatformMask, MatchesLikeWindows)
{
    EXPECT_EQ(platform::matchesMask(GetParam().name, GetParam().mask), GetParam().matches)
        << GetParam().mask << " ~ " << GetParam().name;
}

// The cases follow these rules: case is ignored, '*' matches any run including an empty one, '?'
// matches exactly one character, and the whole name must match. That is why "x-rec.xm" and
// "rec.xml" fail. "*.*" still matches a name without a dot, an empty mask matches nothing, and "*"
// matches the empty name.
INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformMask,
    ::testing::Values(
        MaskCase{"*-rec.xml*", "000000000000420-pro-rec.xml", true},
        MaskCase{"*-rec.xml*", "x-REC.XML", true}, MaskCase{"*-rec.xml*", "x-rec.xml.tmp", true},
        MaskCase{"*-rec.xml*", "x-rec.xm", false}, MaskCase{"*-rec.xml*", "rec.xml", false},
        MaskCase{"NFe*-num-lot.xml*", "NFe35240612345678000190550010000012341000012345-num-lot.xml", true},
        MaskCase{"NFe*-num-lot.xml*", "nfe1-NUM-LOT.xml", true},
        MaskCase{"NFe*-num-lot.xml*", "000000000000042-num-lot.xml", false},
        MaskCase{"*uninfe-alt-con.err*", "20240611T101010-uninfe-alt-con.err", true},
        MaskCase{"*uninfe-alt-con.err*", "uninfe-alt-con.err", true},
        MaskCase{"*uninfe-alt-con.err*", "uninfe-alt-con.er", false}, MaskCase{"?.txt", "a.txt", true},
        MaskCase{"?.txt", "ab.txt", false}, MaskCase{"?.txt", ".txt", false}, MaskCase{"*ab", "aab", true},
        MaskCase{"a*b*c", "aXbYbZc", true}, MaskCase{"a*b*c", "acb", false}, MaskCase{"*.*", "README", true},
        MaskCase{"*", "", true}, MaskCase{"", "x", false}));

class PlatformFiles : public ::testing::Test {
protected:
    platform_testing::TempFolder dir;
    std::string at(const std::string& name) const { return dir.at(name); }
};

// Names are first compared without regard to case. Only when they are equal that way do the raw
// bytes decide, so "A" (0x41) sorts before "a" (0x61). A name that is a proper prefix of another
// sorts first.
TEST(PlatformFileOrder, CaseBlindWithTheBytesDecidingTies)
{
    EXPECT_TRUE(platform::fileNameLess("a-rec.xml", "B-rec.xml"));
    EXPECT_TRUE(platform::fileNameLess("A-rec.xml", "a-rec.xml"));
    EXPECT_FALSE(platform::fileNameLess("a-rec.xml", "A-rec.xml"));
    EXPECT_TRUE(platform::fileNameLess("a.xml", "a.xml2"));
}

TEST_F(PlatformFiles, ListsMatchingFilesSortedWithoutRegardToCase)
{
    // One name holds non-ASCII bytes, to show that matching and sorting work on such bytes as they
    // are.
    for (const char* name : {"b-rec.xml", "a-rec.xml", "C-REC.XML", "x.txt", "A\xE7\xE3o-rec.xml"})
        writeBytes(at(name), name);
    // This folder's name matches the mask, so it shows that listFiles returns files only.
    ASSERT_TRUE(platform::createDirectory(at("d-rec.xml")));

    // "a-rec.xml" comes before the non-ASCII name because, after the shared first letter, '-' is a
    // lower byte than the one that follows in the other name. "C-REC.XML" lands after "b-rec.xml"
    // because case is ignored.
    const std::vector<std::string> expected = {"a-rec.xml", "A\xE7\xE3o-rec.xml", "b-rec.xml", "C-REC.XML"};
    EXPECT_EQ(platform::listFiles(dir.path(), "*-rec.xml*"), expected);
    // "*.*" matches all five files, including x.txt, but not the folder.
    EXPECT_EQ(platform::listFiles(dir.path(), "*.*").size(), 5u);
    // An empty mask and a folder that does not exist both give an empty list rather than an error.
    EXPECT_TRUE(platform::listFiles(dir.path(), "").empty());
    EXPECT_TRUE(platform::listFiles(at("missing"), "*").empty());
    // isListedFile filters the same way listFiles does: folders and absent names are not listed.
    EXPECT_TRUE(platform::isListedFile(dir.path(), "A\xE7\xE3o-rec.xml"));
    EXPECT_FALSE(platform::isListedFile(dir.path(), "d-rec.xml"));
    EXPECT_FALSE(platform::isListedFile(dir.path(), "missing-rec.xml"));
}

TEST_F(PlatformFiles, HiddenAndSystemFilesAreLeftOut)
{
    writeBytes(at("a-rec.xml"), "shown");
    const std::string hidden = platform_testing::writeHiddenFile(dir, "h-rec.xml");
    // On platforms without system files this returns false, and the system-file check below is
    // skipped.
    const bool systemFiles = platform_testing::writeSystemFile(dir, "s-rec.xml");

    // "*" matches every name here, yet only the plain file is listed.
    EXPECT_EQ(platform::listFiles(dir.path(), "*"), std::vector<std::string>{"a-rec.xml"});
    EXPECT_TRUE(platform::isListedFile(dir.path(), "a-rec.xml"));
    EXPECT_FALSE(platform::isListedFile(dir.path(), hidden));
    if (systemFiles) {
        EXPECT_FALSE(platform::isListedFile(dir.path(), "s-rec.xml"));
    }
    EXPECT_TRUE(platform::fileExists(at(hidden)));  // left out of the list, not gone
}

TEST_F(PlatformFiles, MoveReplacesOnlyWhenAsked)
{
    writeBytes(at("from"), "new");
    writeBytes(at("to"), "old");
    // Without replacing, an existing target makes the move fail, and both files keep their
    // contents.
    EXPECT_FALSE(platform::moveFile(at("from"), at("to"), false));
    EXPECT_EQ(readBytes(at("from")), "new");
    EXPECT_EQ(readBytes(at("to")), "old");

    EXPECT_TRUE(platform::moveFile(at("from"), at("to"), true));
    EXPECT_FALSE(platform::fileExists(at("from")));
    EXPECT_EQ(readBytes(at("to")), "new");

    EXPECT_TRUE(platform::moveFile(at("to"), at("elsewhere"), false));
    EXPECT_EQ(readBytes(at("elsewhere")), "new");
    // The earlier move already took "to" away, so moving from it fails even when replacing is
    // allowed.
    EXPECT_FALSE(platform::moveFile(at("to"), at("again"), true));  // source gone
}

TEST_F(PlatformFiles, CopyFailsIfAskedWhenTheTargetExists)
{
    writeBytes(at("from"), "new");
    writeBytes(at("to"), "old");
    // The source is dated two days back, so the equal times checked below can only come from the
    // copy keeping the source's time, not from both files being written just now.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(at("from"), old);

    // With the third argument true, an existing target is a failure, and "to" is left untouched.
    EXPECT_FALSE(platform::copyFile(at("from"), at("to"), true));
    EXPECT_EQ(readBytes(at("to")), "old");

    EXPECT_TRUE(platform::copyFile(at("from"), at("to"), false));
    EXPECT_EQ(readBytes(at("to")), "new");
    EXPECT_EQ(readBytes(at("from")), "new");
    EXPECT_EQ(platform::lastWriteTime(at("to")), platform::lastWriteTime(at("from")));
    EXPECT_FALSE(platform::copyFile(at("missing"), at("x"), false));
}

TEST_F(PlatformFiles, CreatesOneLevelAndDeletesOnlyFiles)
{
    EXPECT_TRUE(platform::createDirectory(at("Retorno")));
    EXPECT_TRUE(platform::directoryExists(at("Retorno")));
    EXPECT_FALSE(platform::fileExists(at("Retorno")));
    // Creating a folder that already exists reports failure.
    EXPECT_FALSE(platform::createDirectory(at("Retorno")));  // already there
    // Only one level is created: a folder whose parent does not exist is refused, and no parent
    // appears.
    EXPECT_FALSE(platform::createDirectory(platform::joinPath(at("Empresa"), "Retorno")));
    EXPECT_FALSE(platform::directoryExists(at("Empresa")));

    writeBytes(at("f.xml"), "x");
    EXPECT_TRUE(platform::fileExists(at("f.xml")));
    EXPECT_FALSE(platform::directoryExists(at("f.xml")));
    // deleteFile refuses folders, and the folder is still there afterwards.
    EXPECT_FALSE(platform::deleteFile(at("Retorno")));
    EXPECT_TRUE(platform::directoryExists(at("Retorno")));
    EXPECT_TRUE(platform::deleteFile(at("f.xml")));
    EXPECT_FALSE(platform::fileExists(at("f.xml")));
    // For a missing file, lastWriteTime gives an empty optional.
    EXPECT_FALSE(platform::lastWriteTime(at("f.xml")).has_value());
}

TEST_F(PlatformFiles, LastWriteTimeIsTheFileClock)
{
    writeBytes(at("f.xml"), "x");
    const auto written = platform::lastWriteTime(at("f.xml"));
    ASSERT_TRUE(written.has_value());
    // The result is subtracted from system_clock::now(), so it must already be on that clock. The
    // one-minute margin covers coarse file timestamps.
    const auto skew = std::chrono::abs(std::chrono::system_clock::now() - *written);
    EXPECT_LT(skew, std::chrono::seconds(60));
}

// The user's state folder, as the environment of this run names it (the error log's
// fallback); the Linux rules are tested with the log itself.
TEST(PlatformStateFolder, IsTheProgramsFolderInTheUsersOwn)
{
    // The folder comes from this run's environment and must end in the name passed in. On Windows
    // it is exactly that name under LOCALAPPDATA.
    const std::string folder = platform::userStateFolder("tavlin-monitor-danfe");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(platform::fileNameOf(folder), "tavlin-monitor-danfe");
#ifdef _WIN32
    EXPECT_EQ(folder, platform::joinPath(std::getenv("LOCALAPPDATA"), "tavlin-monitor-danfe"));
#endif
}

}  // namespace
