// The cycle's file list: order, masks, re-reads that see arrivals and departures.
#include "cycle/FileList.h"
#include "platform/FileSystemCalls.h"
#include "support/Installation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

std::vector<std::string> walk(FileList& list)
{
    // Takes every name in order, as a kind would, marking each as done.
    std::vector<std::string> names;
    while (list.selectFirst()) {
        names.push_back(list.selectedName());
        list.skipForRun(list.selectedName());
    }
    return names;
}

TEST(FileListBox, ListsMatchingFilesByNameWithoutRegardToCase)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    for (const char* n : {"b-rec.xml", "A-REC.XML", "c-pro-rec.xml", "d-nfe.err", ".x-rec.xml"})
        Installation::writeFile(folder + "/" + n, "x");
    QDir().mkpath(dir.path() + "/e-rec.xml");  // a folder is not a file
    FileList list;
    list.setMask("*-rec.xml*");
    list.setDirectory(folder);
    list.update();
    EXPECT_EQ(walk(list), (std::vector<std::string>{"A-REC.XML", "b-rec.xml", "c-pro-rec.xml"}));
    ASSERT_TRUE(list.contains("b-rec.xml"));
    list.resetSkips();
    ASSERT_TRUE(list.selectFirst());
    EXPECT_EQ(list.fileName(), folder + "/A-REC.XML");
}

TEST(FileListBox, ReReadsSeeWhatArrivedAndLeftMeanwhile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    Installation::writeFile(folder + "/1-sit.xml", "x");
    Installation::writeFile(folder + "/3-sit.xml", "x");
    FileList list;
    list.setMask("*-sit.xml*");
    list.setDirectory(folder);
    list.update();
    ASSERT_EQ(list.count(), 2u);

    QFile::rename(dir.path() + "/1-sit.xml", dir.path() + "/OK-1-sit.done");  // handled
    Installation::writeFile(folder + "/2-sit.xml", "x");                      // arrived
    Installation::writeFile(folder + "/2-sit.err", "x");                      // other mask
    QFile::rename(dir.path() + "/2-sit.err", dir.path() + "/0-sit.xml");      // renamed in
    list.update();
    EXPECT_EQ(walk(list), (std::vector<std::string>{"0-sit.xml", "2-sit.xml", "3-sit.xml"}));

    // A new mask lists again from scratch.
    list.setMask("*.done");
    list.update();
    EXPECT_EQ(walk(list), std::vector<std::string>{"OK-1-sit.done"});
}

// Each name keeps the size its file had when the list first saw it, by a listing or by a
// re-read that saw it arrive; a file that grows afterwards keeps the old size here.
TEST(FileListBox, KeepsTheSizeEachFileHadWhenListed)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    Installation::writeFile(folder + "/1-rec.err", "abc");
    FileList list;
    list.setMask("*.err");
    list.setDirectory(folder);
    list.update();
    Installation::writeFile(folder + "/1-rec.err", "abcdef");
    Installation::writeFile(folder + "/2-rec.err", "ab");
    list.update();
    EXPECT_EQ(list.listedSize("1-rec.err"), 3u);
    EXPECT_EQ(list.listedSize("2-rec.err"), 2u);
    EXPECT_EQ(list.listedSize("3-rec.err"), std::nullopt);
    // A new listing takes the sizes again.
    list.clear();
    list.update();
    EXPECT_EQ(list.listedSize("1-rec.err"), 6u);
}

// The folder's names are kept between masks and listings: a new mask over a folder the
// watch follows costs no listing, and still sees what arrived and left meanwhile.
TEST(FileListBox, ANewMaskOverAWatchedFolderCostsNoListing)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    if (!platform::FolderWatch::seesEveryChange(folder))
        GTEST_SKIP() << "the temporary folder's file system is not watched";
    Installation::writeFile(folder + "/1-rec.xml", "x");
    Installation::writeFile(folder + "/2-nfe.err", "x");
    FileList list;
    list.setDirectory(folder);
    list.setMask("*-rec.xml*");
    list.update();
    const auto listingsBefore = platform::FileSystemCalls::snapshot().listings;

    QFile::remove(QString::fromStdString(folder + "/2-nfe.err"));
    Installation::writeFile(folder + "/3-nfe.err", "x");
    list.setMask("*-nfe.err*");
    list.clear();
    list.update();
    EXPECT_EQ(walk(list), std::vector<std::string>{"3-nfe.err"});
    list.setMask("*-rec.xml*");
    list.clear();
    list.update();
    EXPECT_EQ(walk(list), std::vector<std::string>{"1-rec.xml"});
    EXPECT_EQ(platform::FileSystemCalls::snapshot().listings, listingsBefore);
    EXPECT_TRUE(list.folderHolds(folder, "3-nfe.err"));
    EXPECT_FALSE(list.folderHolds(folder, "2-nfe.err"));
}

// Watches share one watching instance of the process: two lists of one folder both follow
// it, and one going away leaves the other following it.
TEST(FileListBox, TwoListsOfOneFolderBothFollowIt)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    auto first = std::make_unique<FileList>();
    FileList second;
    for (FileList* list : {first.get(), &second}) {
        list->setMask("*");
        list->setDirectory(folder);
        list->update();
    }
    Installation::writeFile(folder + "/a", "x");
    first->update();
    EXPECT_TRUE(first->contains("a"));
    first.reset();
    Installation::writeFile(folder + "/b", "x");
    second.update();
    EXPECT_TRUE(second.contains("a"));
    EXPECT_TRUE(second.contains("b"));
}

// A filtered selection passes over names without skipping them.
TEST(FileListBox, FilteredSelectionLeavesOtherNamesListed)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    for (const char* n : {"a.err", "b.err", "c.err"})
        Installation::writeFile(folder + "/" + n, "x");
    FileList list;
    list.setMask("*.err");
    list.setDirectory(folder);
    list.update();
    list.skipForRun("a.err");
    ASSERT_TRUE(list.selectFirst([](const std::string& name) { return name != "b.err"; }));
    EXPECT_EQ(list.selectedName(), "c.err");
    EXPECT_FALSE(list.skipped("b.err"));
    EXPECT_FALSE(list.selectFirst([](const std::string&) { return false; }));
}

TEST(FileListBox, AnEmptyMaskOrAMissingFolderListsNothing)
{
    FileList list;
    list.setMask("");
    list.setDirectory("/tmp");
    list.update();
    EXPECT_EQ(list.count(), 0u);
    list.setMask("*");
    list.setDirectory("/nonexistent/folder");
    list.update();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.fileName(), "");
}

// A Retorno deleted and made again (a user clearing it, a restore) is another folder: the
// watch on the old one sees nothing of it, so the list goes back to listing and watches
// the new one.
TEST(FileListBox, AFolderMadeAgainIsSeenAgain)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/Retorno";
    std::filesystem::create_directory(folder);
    Installation::writeFile(folder + "/1-sit.xml", "x");
    FileList list;
    list.setMask("*-sit.xml*");
    list.setDirectory(folder);
    list.update();
    ASSERT_EQ(list.count(), 1u);

    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    list.update();
    EXPECT_EQ(list.count(), 0u);
    Installation::writeFile(folder + "/2-sit.xml", "x");
    list.update();
    EXPECT_EQ(walk(list), std::vector<std::string>{"2-sit.xml"});
    Installation::writeFile(folder + "/3-sit.xml", "x");
    list.update();
    list.resetSkips();
    EXPECT_EQ(walk(list), (std::vector<std::string>{"2-sit.xml", "3-sit.xml"}));
}

#ifdef __linux__
// A file system whose changes the watch does not see (a network share written by another
// host; here /proc, whose entries change without any event) is listed again at every
// re-read. A local one is watched.
TEST(FileListBox, AFolderTheWatchCannotFollowIsListedEveryTime)
{
    QTemporaryDir dir;
    EXPECT_FALSE(platform::FolderWatch::seesEveryChange("/proc/self/fd"));

    // Each open file is an entry of /proc/self/fd, a link to that file.
    FileList list;
    list.setMask("*");
    list.setDirectory("/proc/self/fd");
    list.update();
    const std::size_t before = list.count();
    Installation::writeFile(dir.path().toStdString() + "/listed", "x");
    QFile file(dir.path() + "/listed");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    list.update();
    EXPECT_EQ(list.count(), before + 1);
    EXPECT_TRUE(list.contains(std::to_string(file.handle())));
}
#endif

}  // namespace
