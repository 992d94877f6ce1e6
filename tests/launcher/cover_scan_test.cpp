// The cover folder scan and its order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "launcher/ui/widget_kit.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Fills temporary folders with files and checks which ones the folder scan returns and in what
// order, then checks the side rank and the path comparison on their own. The scan takes a root and
// a key naming one folder below it, and gives absolute paths. Rank from the file name decides
// first, and the path breaks ties.
TEST(CoverScan, KeepsSmallPicturesFrontBackDiscThenTheRest)
{
    testutil::TempDir tmp;
    fs::path folder = tmp.path() / "SLUS-00001";
    fs::create_directories(folder / "d.png");  // a folder, not a file
    for (const char *name : {"a.png", "disc.png", "back.png", "front.png", "frontback.png", "B.PNG", ".png",
                             "cover.JpEg", "scan.tga", "notes.txt", "png", "x.gif"})
        testutil::write_text(folder / name, "picture");
    // The target is a picture the scan accepts, so the link's absence from the result shows that
    // links themselves are skipped.
    fs::create_symlink(folder / "a.png", folder / "link.png");
    {
        std::ofstream big(folder / "big.png", std::ios::binary);
        big.seekp(33554432);  // one byte over 32 MiB
        big.put('x');
    }
    {
        std::ofstream edge(folder / "edge.jpg", std::ios::binary);
        edge.seekp(33554431);  // exactly 32 MiB
        edge.put('x');
    }
    std::vector<std::string> got = pvs_page_cover_scan_folder(tmp.path().c_str(), "SLUS-00001");
    std::vector<std::string> names;
    for (const std::string &p : got) {
        EXPECT_TRUE(fs::path(p).is_absolute());
        names.push_back(fs::path(p).filename().string());
    }
    // The last six share one rank and follow byte order: '.' is 0x2E, 'B' is 0x42 and 'a' is 0x61,
    // so capitals come before small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"front.png", "frontback.png", "back.png", "disc.png", ".png",
                                               "B.PNG", "a.png", "cover.JpEg", "edge.jpg", "scan.tga"}));
}

TEST(CoverScan, BadKeyOrMissingFolderGivesNothing)
{
    testutil::TempDir tmp;
    fs::create_directories(tmp.path() / "ok");
    testutil::write_text(tmp.path() / "ok" / "front.png", "x");
    // An empty key would otherwise name the root itself, where this picture would be found.
    testutil::write_text(tmp.path() / "front.png", "x");
    EXPECT_EQ(pvs_page_cover_scan_folder(tmp.path().c_str(), "ok").size(), 1u);
    for (const char *key : {"", "..", ".hidden", "a/b", "missing"})
        EXPECT_TRUE(pvs_page_cover_scan_folder(tmp.path().c_str(), key).empty()) << key;
    EXPECT_TRUE(pvs_page_cover_scan_folder(tmp.path().c_str(), nullptr).empty());
}

TEST(CoverScan, SideRankAndOrder)
{
    EXPECT_EQ(pvs_page_cover_side_rank("/x/FRONT.png"), 0);
    EXPECT_EQ(pvs_page_cover_side_rank("/x/frontback.png"), 0);
    EXPECT_EQ(pvs_page_cover_side_rank("/back/disc.png"), 2);  // the file name only
    EXPECT_EQ(pvs_page_cover_side_rank("/x/Back_side.jpg"), 1);
    EXPECT_EQ(pvs_page_cover_side_rank("/front/a.png"), 3);
    EXPECT_TRUE(pvs_page_cover_order("/z/front.png", "/a/back.png"));
    EXPECT_TRUE(pvs_page_cover_order("/a/front.png", "/a/front.png2"));  // a prefix first
    EXPECT_FALSE(pvs_page_cover_order("/a/front.png", "/a/front.png"));
    // Both names hold "front" and rank 0, so the paths decide, and 'b' sorts before 'f'.
    EXPECT_TRUE(pvs_page_cover_order("/a/b1_front.png", "/a/front.png"));
}

} // namespace
