// The disc set on the disc console: labels, paths, the current disc, the
// user's file per disc with SBI files attached, and the sibling search.
#include "rom_fixture.h"

#include <cstring>
#include <deque>

#include "launcher/disc_set.h"

namespace {

using namespace romtest;

// Builds launcher models over arrays of disc entries and checks what the disc functions report and
// change. The fixture owns the entries and their path strings, because the host structure holds
// bare pointers to them, and build_set sets those pointers before the model is made. A disc's path
// starts as the one in its entry; choosing a file or finding a sibling replaces it, and doing so
// for the current disc also changes the selected file. This global keeps the image path last given
// to the attach callback, so a test can read it afterwards.
std::string g_sbi_image;
// Stands in for the host's attach operation: the path written to out becomes the disc's new file,
// the message reaches the user, and 1 reports success.
int attach_sbi(const char *image, const char *sbi, char *out, int size, char *message, int message_size)
{
    g_sbi_image = image;
    std::snprintf(out, (size_t)size, "%s.patched.cue", image);
    std::snprintf(message, (size_t)message_size, "Attached %s", fs::path(sbi).filename().c_str());
    return 1;
}

class DiscTest : public RomTest {
protected:
    // The global outlives each fixture, so it is cleared here or a test could read the image of an
    // earlier one.
    void SetUp() override
    {
        RomTest::SetUp();
        host_.platform_name = "PLAYSTATION";
        g_sbi_image.clear();
    }
    // The entries move into the fixture because the host only points at them. A second call
    // replaces the array, so a model from an earlier call should not be used after it.
    LauncherModel &build_set(std::vector<DiscSetEntry> entries, const char *start = nullptr)
    {
        entries_ = std::move(entries);
        host_.disc_set = entries_.data();
        host_.disc_count = (int)entries_.size();
        return build(start);
    }
    std::vector<DiscSetEntry> entries_;
    // A deque leaves its elements in place when it grows at the end. A vector would move short
    // strings and leave the kept pointers dangling.
    std::deque<std::string> keep_;
    const char *keep(const std::string &s) { return keep_.emplace_back(s).c_str(); }
};

TEST_F(DiscTest, LabelsNumbersAndNames)
{
    // A number of 0 means the position counted from one, so the third entry is disc 3, while the 5
    // of the second entry wins over its position. A null or an empty name both fall back to "Disc"
    // and that number.
    LauncherModel &m = build_set({{0, nullptr, keep(path("a.cue"))},
                                  {5, "", keep("/discs/b.cue")},
                                  {0, nullptr, keep("C:\\discs\\c.cue")},
                                  {0, "Bonus disc", keep("/discs/d.cue")}});
    EXPECT_EQ(pvs_disc_count(&m), 4);
    EXPECT_STREQ(pvs_disc_label(&m, 0), "Disc 1");
    EXPECT_STREQ(pvs_disc_label(&m, 1), "Disc 5");
    const char *third = pvs_disc_label(&m, 2);
    EXPECT_STREQ(third, "Disc 3");
    EXPECT_STREQ(pvs_disc_label(&m, 3), "Bonus disc");
    EXPECT_STREQ(third, "Disc 3"); // each disc has its own buffer
    EXPECT_STREQ(pvs_disc_label(&m, 4), "");
    EXPECT_STREQ(pvs_disc_label(&m, -1), "");
    EXPECT_EQ(pvs_disc_number(&m, 2), 3);
    EXPECT_EQ(pvs_disc_number(&m, 1), 5);
    EXPECT_EQ(pvs_disc_number(&m, 9), 0);
    EXPECT_STREQ(pvs_disc_file_name(&m, 1), "b.cue");
    // A backslash also ends a folder name, whatever system the test runs on.
    EXPECT_STREQ(pvs_disc_file_name(&m, 2), "c.cue");
    EXPECT_STREQ(pvs_disc_path(&m, 7), "");
    // The test writes none of these files, so a disc can be listed, and even be current, without
    // being found.
    EXPECT_EQ(pvs_disc_found_count(&m), 0);
    EXPECT_EQ(pvs_disc_current(&m), 0);
    EXPECT_EQ(pvs_disc_current(nullptr), -1);

    LauncherModel &none = build_set({});
    EXPECT_EQ(pvs_disc_count(&none), 0);
    EXPECT_EQ(pvs_disc_current(&none), -1);
}

TEST_F(DiscTest, SiblingSearchFindsTheOtherDiscBesideTheFirst)
{
    write_file(work_ / "Game (Disc 1).bin", seeded_rom(64, 1));
    write_file(work_ / "Game (Disc 2).bin", seeded_rom(64, 2));
    LauncherModel &m = build_set({{0, nullptr, "/media/first.bin"}, {0, nullptr, "/media/second.bin"}});
    pvs_disc_set_path(&m, 0, path("Game (Disc 1).bin").c_str());
    EXPECT_EQ(std::string(m.file_path), path("Game (Disc 1).bin"));
    EXPECT_EQ(std::string(pvs_disc_path(&m, 0)), path("Game (Disc 1).bin"));
    EXPECT_EQ(pvs_disc_found_count(&m), 1);
    // The result is the number of discs newly found, not the total, which is why the second search
    // below gives 0.
    EXPECT_EQ(pvs_disc_locate_siblings(&m), 1);
    EXPECT_EQ(std::string(pvs_disc_path(&m, 1)), path("Game (Disc 2).bin"));
    EXPECT_TRUE(pvs_disc_exists(&m, 1));
    EXPECT_EQ(pvs_disc_found_count(&m), 2);
    // Nothing is left to find.
    EXPECT_EQ(pvs_disc_locate_siblings(&m), 0);
}

TEST_F(DiscTest, SiblingSearchWordsAndBlanks)
{
    struct Case {
        const char *first, *second;
    } cases[] = {
        {"Game CD1.bin", "Game CD2.bin"},
        {"game_disc1.bin", "game_disc2.bin"},
        {"Game cd 1.bin", "Game cd 2.bin"},
        // Only the first place is rewritten.
        {"Disc 1 of Game (Disc 1).bin", "Disc 2 of Game (Disc 1).bin"},
    };
    // Each case gets its own folder, so files left by an earlier case cannot satisfy a later
    // search.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        fs::path dir = work_ / ("case" + std::to_string(n++));
        fs::create_directories(dir);
        write_file(dir / c.first, seeded_rom(64, 1));
        write_file(dir / c.second, seeded_rom(64, 2));
        LauncherModel &m = build_set({{1, nullptr, keep((dir / c.first).string())}, {2, nullptr, "/moved/two.bin"}});
        // The first disc's file is the pattern: its number 1 becomes the missing disc's 2, so
        // "game_disc1.bin" leads to "game_disc2.bin" in the same folder.
        EXPECT_EQ(pvs_disc_locate_siblings(&m), 1);
        EXPECT_EQ(std::string(pvs_disc_path(&m, 1)), (dir / c.second).string());
    }
    // No disc found, or one disc alone: nothing to do.
    LauncherModel &lost = build_set({{0, nullptr, "/moved/a 1.bin"}, {0, nullptr, "/moved/a 2.bin"}});
    // With no disc present there is no folder to look in and no name to rewrite.
    EXPECT_EQ(pvs_disc_locate_siblings(&lost), 0);
    write_file(work_ / "solo disc 1.bin", seeded_rom(64, 1));
    LauncherModel &solo = build_set({{0, nullptr, keep(path("solo disc 1.bin"))}});
    EXPECT_EQ(pvs_disc_locate_siblings(&solo), 0);
}

TEST_F(DiscTest, SbiFilesNeedADiscAndTheHostsAttach)
{
    write_file(work_ / "one.cue", seeded_rom(64, 1));
    LauncherModel &m = build_set({{0, nullptr, keep(path("one.cue"))}, {0, nullptr, "/moved/two.cue"}});
    // Without the host's attach operation an SBI cannot be used.
    pvs_disc_set_path(&m, 1, "/x/LIBCRYPT.SBI");
    EXPECT_STREQ(m.job_message, "Select a supported disc first, then select its matching SBI file.");
    EXPECT_STREQ(m.disc_path[1], "");

    host_.sbi_resolve_cb = attach_sbi;
    // The parameter is a copy, so passing the fixture's own entries is fine although the call then
    // moves over them.
    LauncherModel &a = build_set(entries_);
    pvs_disc_set_path(&a, 1, "/x/LIBCRYPT.sbi");
    // The user has chosen no file for this disc, so the host is given the path from its entry.
    EXPECT_EQ(g_sbi_image, "/moved/two.cue");
    EXPECT_STREQ(a.disc_path[1], "/moved/two.cue.patched.cue");
    EXPECT_STREQ(a.job_message, "Attached LIBCRYPT.sbi");
}

TEST_F(DiscTest, SettingTheCurrentDiscSelectsItAndSelectSwitchesDiscs)
{
    write_file(work_ / "one.cue", seeded_rom(64, 1));
    write_file(work_ / "two.cue", seeded_rom(64, 2));
    write_file(work_ / "other.cue", seeded_rom(64, 3));
    LauncherModel &m =
        build_set({{0, nullptr, keep(path("one.cue"))}, {0, nullptr, keep(path("two.cue"))}}, path("one.cue").c_str());
    ASSERT_EQ(pvs_disc_current(&m), 0);
    pvs_disc_set_path(&m, 0, path("other.cue").c_str());
    EXPECT_EQ(std::string(m.file_path), path("other.cue"));
    // Another disc's file does not change the selection.
    pvs_disc_set_path(&m, 1, path("two.cue").c_str());
    EXPECT_EQ(std::string(m.file_path), path("other.cue"));

    pvs_disc_select(&m, 1);
    EXPECT_EQ(pvs_disc_current(&m), 1);
    EXPECT_EQ(std::string(m.file_path), path("two.cue"));
    // The preference stores the disc's number, not its index: index 1 is disc 2.
    EXPECT_EQ(m.prefs.disc_number, 2);
    pvs_disc_select(&m, 5); // ignored
    EXPECT_EQ(pvs_disc_current(&m), 1);
}

} // namespace
