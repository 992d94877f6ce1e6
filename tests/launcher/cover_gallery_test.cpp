// The cover gallery's cache: the scan's order, the pixel budget, the
// artwork folder and wrapping through the pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/pages/cover_gallery.h"
#include "launcher/pages/game_section.h"
#include "launcher/ui/widget_kit.h"
#include "model_accessors_fixture.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Stand-in textures: sizes by file name, no OpenGL.
std::map<std::string, std::pair<int, int>> g_sizes;
// Sizes in the order fake_free got them. The list outlives a single load, so a test clears it
// before the load it wants to check.
std::vector<std::string> g_freed;
// Starts at 1 because id 0 is what a failed load returns. It isn't reset between tests, so they
// compare sizes, not ids.
uint32_t g_next_id = 1;

// Only the last part of the path is looked up, so "/a/front.png" needs no such folder. A name
// absent from g_sizes gives the all-zero texture, which stands for a picture that can't be loaded.
LauncherTexture fake_load(const char *path)
{
    auto it = g_sizes.find(fs::path(path).filename().string());
    if (it == g_sizes.end())
        return LauncherTexture{0, 0, 0};
    return LauncherTexture{g_next_id++, it->second.first, it->second.second};
}

void fake_free(LauncherTexture *t)
{
    // The size has to be noted before the next line zeroes the texture.
    g_freed.push_back(std::to_string(t->width) + "x" + std::to_string(t->height));
    *t = LauncherTexture{0, 0, 0};
}

// Drops the temporary folder's path, which differs from run to run, and keeps the order.
std::vector<std::string> names(const std::vector<std::string> &paths)
{
    std::vector<std::string> out;
    for (const std::string &p : paths)
        out.push_back(fs::path(p).filename().string());
    return out;
}

TEST(CoverGallery, ScanRanksFrontsBacksDiscsThenTheRest)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "SCUS-00000");
    for (const char *f : {"a.png", "disc.png", "back.png", "frontback.png", "front.png", "notes.txt"})
        testutil::write_text(dir / "SCUS-00000" / f, "x");
    // The files were written in another order, and by name a.png would lead, so only ranking gives
    // this result. "frontback.png" holds both words and counts as a front; the text file is left
    // out.
    std::vector<std::string> got = pvs_page_cover_scan_folder(dir.path().c_str(), "SCUS-00000");
    EXPECT_EQ(names(got), (std::vector<std::string>{"front.png", "frontback.png", "back.png", "disc.png", "a.png"}));
}

TEST(CoverGallery, PicturesBeyondTheBudgetAreDroppedAndLaterSmallerOnesKept)
{
    g_sizes = {{"front.png", {4096, 4096}}, {"back.png", {4096, 4096}}, {"disc.png", {1024, 1024}},
               {"z.png", {2048, 2048}}, {"broken.png", {0, 0}}};
    g_freed.clear();
    PvsCoverGallery cache;
    // missing.png has no entry in g_sizes, so its load fails. It takes up no budget and is not
    // passed to the free function, as the two lists checked below show.
    cache.files = {"/a/front.png", "/a/missing.png", "/a/back.png", "/a/disc.png", "/a/z.png"};
    pvs_page_cover_gallery_load(cache, fake_load, fake_free);
    // 16 Mi + 16 Mi fills the 32 Mi budget exactly; 1 Mi and 4 Mi no longer fit.
    ASSERT_EQ(cache.textures.size(), 2u);
    EXPECT_EQ(g_freed, (std::vector<std::string>{"1024x1024", "2048x2048"}));

    // One row less is 4096 pixels less: 16,777,216 + 16,773,120 leaves exactly 4096 of the
    // 33,554,432 free.
    g_sizes["back.png"] = {4096, 4095};
    g_freed.clear();
    PvsCoverGallery second;
    second.files = cache.files;
    pvs_page_cover_gallery_load(second, fake_load, fake_free);
    // 4,096 pixels stay free: too few for the disc, the small one fits
    // nowhere either; with a 64x64 picture it would.
    EXPECT_EQ(second.textures.size(), 2u);
    // 64 x 64 is 4096, exactly what is left, so the limit itself is still allowed. The disc before
    // it is dropped without ending the load.
    g_sizes["z.png"] = {64, 64};
    PvsCoverGallery third;
    third.files = cache.files;
    pvs_page_cover_gallery_load(third, fake_load, fake_free);
    ASSERT_EQ(third.textures.size(), 3u);
    EXPECT_EQ(third.textures[2].width, 64) << "a later smaller picture still fits";
}

TEST(CoverGallery, StepsWrapAroundThreePictures)
{
    PvsCoverGallery g;
    g.textures = {LauncherTexture{1, 1, 1}, LauncherTexture{2, 1, 1}, LauncherTexture{3, 1, 1}};
    pvs_page_cover_step(g, -1);
    EXPECT_EQ(g.index, 2u) << "previous from the first shows the third";
    pvs_page_cover_step(g, 1);
    EXPECT_EQ(g.index, 0u);
    pvs_page_cover_step(g, 1);
    pvs_page_cover_step(g, 1);
    pvs_page_cover_step(g, 1);
    EXPECT_EQ(g.index, 0u);
    // The ids above are made up, so they are taken out before the gallery goes away.
    g.textures.clear();
}

TEST(CoverGallery, ArtworkFolderIsTheHostsElseBesideTheProgram)
{
    launchertest::AccessorModel model;
    LauncherModel &m = model.build();
    m.artwork_dir = "/srv/art";
    EXPECT_EQ(pvs_page_cover_artwork_folder(&m), "/srv/art");
    m.artwork_dir = "";
    std::string beside = pvs_page_cover_artwork_folder(&m);
    // Where the program lies depends on the build, so only the folder's name and its being
    // absolute are checked.
    EXPECT_EQ(fs::path(beside).filename(), "artwork");
    EXPECT_TRUE(fs::path(beside).is_absolute());
}

TEST(CoverGallery, RefreshOnlyWhenTheSerialChanges)
{
    launchertest::AccessorModel model;
    LauncherModel &m = model.build();
    PvsCoverGallery g;
    EXPECT_FALSE(pvs_page_cover_gallery_refresh(&m, g)) << "an empty serial matches the empty key";
    testutil::TempDir dir;
    fs::create_directories(dir / "SLUS-12345");
    m.artwork_dir = nullptr;
    std::snprintf(m.disc_identity.serial, sizeof m.disc_identity.serial, "SLUS-12345");
    // The model holds a bare pointer, so this string must live as long as the refresh calls below
    // use it.
    std::string art = dir.path().string();
    m.artwork_dir = art.c_str();
    testutil::write_text(dir / "SLUS-12345" / "front.txt", "x");
    // True means the serial was new, not that pictures were found: the folder holds only a text
    // file. The key is stored all the same, so the next call returns false instead of scanning the
    // empty folder again.
    EXPECT_TRUE(pvs_page_cover_gallery_refresh(&m, g));
    EXPECT_EQ(g.key, "SLUS-12345");
    EXPECT_TRUE(g.files.empty());
    EXPECT_FALSE(pvs_page_cover_gallery_refresh(&m, g));
    g.large_open = true;
    g.index = 2;
    // With the key empty again, the serial still in the model no longer matches it.
    pvs_page_cover_gallery_reset(&g);
    EXPECT_EQ(g.key, "");
    EXPECT_FALSE(g.large_open);
    EXPECT_EQ(g.index, 0u);
}

// The game section's arithmetic and labels.
TEST(GameSection, CoverHeightIsTheRestOfTheColumnBetween96And368)
{
    struct Case {
        float dashboard, reserved, height;
    } cases[] = {{900, 198, 368}, {600, 198, 368}, {500, 198, 286}, {300, 198, 86}};
    // The height is the column less the reserved part less twice the 8: 500 - 198 - 16 = 286, and
    // 300 gives 86. A column of 600 would give 386 and is held at 368.
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(pvs_section_game_cover_height(c.dashboard, 8.0f, c.reserved), c.height) << c.dashboard;
}

TEST(GameSection, ReservedHeightAddsTheTableRows)
{
    launchertest::AccessorModel model;
    model.host.platform_name = "SUPER NINTENDO";
    LauncherModel &m = model.build();
    PvsGameMeasures measures;
    measures.job_text_height = 17;
    measures.identification_text_height = 34;
    measures.item_spacing_y = 4;
    testutil::TempDir dir;
    {
        // A desktop picker exists (a session bus is there).
        testutil::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        // Nothing listens at that address, yet no extra row is counted: having the variable set is
        // enough.
        EXPECT_FLOAT_EQ(pvs_section_game_reserved_height(&m, measures), 198);
    }
    {
        // None does: the row that says so and the built-in button take 84.
        testutil::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // Without the address a bus could still be found through the runtime folder, and a picker
        // program through PATH. Both point at an empty folder, so the result doesn't depend on the
        // machine running the test.
        testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
        testutil::ScopedEnv path("PATH", dir.path().c_str());
        EXPECT_FLOAT_EQ(pvs_section_game_reserved_height(&m, measures), 198 + 84);
        m.battery_save_path = "game.srm";
        m.passcode_text_path = "codes.txt";
        m.msu1_patch_pending = 1;
        std::snprintf(m.job_message, sizeof m.job_message, "Working");
        std::snprintf(m.verify_message, sizeof m.verify_message, "This file matches no known dump.");
        // The added terms follow the order of the fields set above. The job message's 21 is its
        // text height of 17 plus the spacing of 4.
        EXPECT_FLOAT_EQ(pvs_section_game_reserved_height(&m, measures), 198 + 84 + 96 + 96 + 198 + 21 + 74);
    }
}

TEST(GameSection, FileButtonLabelsAndPickerTitles)
{
    launchertest::AccessorModel model;
    model.host.platform_name = "SUPER NINTENDO";
    LauncherModel &m = model.build();
    std::string title;
    EXPECT_EQ(pvs_section_game_file_button(&m, &title), "Browse For ROM");
    EXPECT_EQ(title, "Select ROM");
    EXPECT_EQ(pvs_section_game_builtin_button(&m), "Browse For ROM (built-in)");
    m.media_word = "Disc";
    // The callback reports nothing found, but the label changes because it is set at all.
    m.sbi_resolve_cb = [](const char *, const char *, char *, int, char *, int) { return 0; };
    EXPECT_EQ(pvs_section_game_file_button(&m, &title), "Browse For Disc / SBI");
    EXPECT_EQ(title, "Select Disc / SBI");
    DiscSetEntry discs[2] = {};
    m.disc_set = discs;
    m.disc_count = 2;
    // Counted from zero, so 1 is shown as "Disc 2". The entries themselves are left zeroed; the
    // number comes from this index.
    m.disc_current = 1;
    m.sbi_resolve_cb = nullptr;
    EXPECT_EQ(pvs_section_game_file_button(&m, &title), "Browse For Disc 2");
    EXPECT_EQ(title, "Select Disc 2");
    // Without a disc set the label is built from the media word again, which the length checks
    // below need.
    m.disc_count = 0;
    m.disc_set = nullptr;
    m.media_word = "Extraordinarily Long Media Word For A Title";
    // The full label would be 11 + 43 = 54 characters; it is cut to 47, which with the terminator
    // fills 48 bytes.
    EXPECT_EQ(pvs_section_game_file_button(&m, &title).size(), 47u);
    // The built-in label has more room: it is cut inside "(built-in)" after 63 characters, 64
    // bytes with the terminator.
    EXPECT_EQ(pvs_section_game_builtin_button(&m), "Browse For Extraordinarily Long Media Word For A Title (built-i");
}

} // namespace
