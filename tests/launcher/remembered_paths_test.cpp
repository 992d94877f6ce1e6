// Remembered paths: rom.cfg, disc.cfg and bios.cfg written and read back,
// the host's own store, and the small name helpers of disc sets.
#include "rom_fixture.h"

#include <cstring>

namespace {

using namespace romtest;

// Checks how chosen paths are stored between runs and found again, using files in a work folder,
// an executable folder and an output folder. Paths go from the model through
// pvs_model_export_prefs or pvs_remember_paths into small text files with one path per line; a
// later build reads them when it gets no start file, and host callbacks can take over the storing.
// The other tests cover the name rules that tie a track to its disc sheet, the disc, card and pak
// probes, and the file helpers.
std::string first_line(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::string line;
    std::getline(f, line);
    return line;
}

TEST_F(RomTest, ExportRemembersTheVerifiedRomForTheNextBuild)
{
    expect_rom();
    write_file(work_ / "game.sfc", rom_);
    LauncherModel &m = build(path("game.sfc").c_str());
    ASSERT_EQ(m.verify_status, VERIFY_OK);
    LauncherPrefs out{};
    pvs_model_export_prefs(&m, &out);
    EXPECT_EQ(first_line(work_ / "rom.cfg"), path("game.sfc"));
    EXPECT_EQ(first_line(exe_ / "rom.cfg"), path("game.sfc"));

    // Next start, without a start file, from another folder: the copy
    // beside the executable is found.
    fs::create_directories(root_ / "elsewhere");
    fs::current_path(root_ / "elsewhere");
    LauncherModel &next = build();
    EXPECT_TRUE(next.file_chosen);
    EXPECT_EQ(std::string(next.file_path), path("game.sfc"));
    // The status comes from checking the file again: only its path was stored.
    EXPECT_EQ(next.verify_status, VERIFY_OK);
}

TEST_F(RomTest, UnverifiedRomIsNotRemembered)
{
    expect_rom();
    Bytes bad = rom_;
    // One flipped bit is enough to make the ROM fail its check.
    bad[0] ^= 1;
    write_file(work_ / "bad.sfc", bad);
    LauncherModel &m = build(path("bad.sfc").c_str());
    // The prefs target may be null; the call is made here for its effect on the files alone.
    pvs_model_export_prefs(&m, nullptr);
    EXPECT_FALSE(fs::exists(work_ / "rom.cfg"));
    EXPECT_FALSE(fs::exists(exe_ / "rom.cfg"));
}

TEST_F(RomTest, RememberedFileReading)
{
    write_file(work_ / "game.sfc", rom_);
    char out[512];
    // The carriage return has to go along with the line feed, or the path would name no existing
    // file.
    write_text(work_ / "rom.cfg", path("game.sfc") + "\r\n");
    ASSERT_TRUE(pvs_cfg_read_path("rom.cfg", out, sizeof out));
    EXPECT_EQ(std::string(out), path("game.sfc"));
    // A start file that opens wins over the remembered one.
    EXPECT_FALSE(pvs_load_remembered_rom(&host_, path("game.sfc").c_str(), out, (int)sizeof out));
    EXPECT_TRUE(pvs_load_remembered_rom(&host_, path("gone.sfc").c_str(), out, (int)sizeof out));
    // A first line naming a missing file gives nothing.
    write_text(work_ / "rom.cfg", path("gone.sfc") + "\n" + path("game.sfc") + "\n");
    EXPECT_FALSE(pvs_cfg_read_path("rom.cfg", out, sizeof out));
    EXPECT_FALSE(pvs_load_remembered_rom(&host_, nullptr, out, (int)sizeof out));
    // disc.cfg is the last resort.
    write_text(work_ / "disc.cfg", path("game.sfc") + "\n");
    // rom.cfg still names the missing file, so the search has to move on past it.
    EXPECT_TRUE(pvs_load_remembered_rom(&host_, nullptr, out, (int)sizeof out));
    // Truncated to the caller's size.
    char small[8];
    ASSERT_TRUE(pvs_cfg_read_path("disc.cfg", small, sizeof small));
    EXPECT_EQ(std::string(small), path("game.sfc").substr(0, 7));
}

TEST_F(RomTest, CfgWriteDeletesForEmptyAndRefusesLineBreaks)
{
    pvs_cfg_write_path(exe_.string().c_str(), "bios.cfg", "/bios/scph.bin");
    EXPECT_EQ(first_line(exe_ / "bios.cfg"), "/bios/scph.bin");
    // The folder may end in a slash or not; both forms reach the same file.
    pvs_cfg_write_path((exe_.string() + "/").c_str(), "bios.cfg", "/bios/other.bin");
    EXPECT_EQ(first_line(exe_ / "bios.cfg"), "/bios/other.bin");
    // Written as it is, this path would put a second line into the file. The call leaves the
    // earlier content alone instead.
    pvs_cfg_write_path(exe_.string().c_str(), "bios.cfg", "/bios/a.bin\n/etc/passwd");
    EXPECT_EQ(first_line(exe_ / "bios.cfg"), "/bios/other.bin");
    EXPECT_FALSE(fs::exists(exe_ / "bios.cfg.tmp"));
    // An empty path means forget: the file is removed, not left empty.
    pvs_cfg_write_path(exe_.string().c_str(), "bios.cfg", "");
    EXPECT_FALSE(fs::exists(exe_ / "bios.cfg"));
    // An overlong folder name, for which the call only has to return.
    std::string long_dir(1100, 'd');
    pvs_cfg_write_path(long_dir.c_str(), "rom.cfg", "/x");
}

// Records what the host callbacks received. The strings are copied, so the checks do not depend on
// how long the launcher keeps its pointers valid.
struct Remembered {
    int calls = 0;
    std::string rom, bios;
    std::vector<std::string> discs;
};

TEST_F(RomTest, RememberPathsWritesThreeFoldersOrLeavesItToTheHost)
{
    write_file(work_ / "game.sfc", rom_);
    static Remembered seen;
    // Static storage keeps its values if the test is repeated in one process, so they are cleared
    // first.
    seen = Remembered{};
    host_.remember_paths_cb = [](void *ctx, const char *rom, const char *bios) {
        auto *r = static_cast<Remembered *>(ctx);
        r->calls++;
        // Building a string from null is undefined, so both arguments must be real strings; a BIOS
        // path that is not set arrives as an empty one.
        r->rom = rom;
        r->bios = bios;
    };
    host_.remember_paths_ctx = &seen;
    host_.bios_offered = 1;
    std::strcpy(prefs_.bios_path, "/bios/scph.bin");
    LauncherModel &m = build(path("game.sfc").c_str());
    fs::create_directories(root_ / "out");
    // game_gen itself is never created: the files go into the folder that contains it.
    snprintf(m.output_path, sizeof m.output_path, "%s", (root_ / "out" / "game_gen").string().c_str());
    pvs_remember_paths(&m);
    for (const fs::path &dir : {work_, exe_, root_ / "out"}) {
        SCOPED_TRACE(dir.string());
        EXPECT_EQ(first_line(dir / "rom.cfg"), path("game.sfc"));
        EXPECT_EQ(first_line(dir / "disc.cfg"), path("game.sfc"));
        EXPECT_EQ(first_line(dir / "bios.cfg"), "/bios/scph.bin");
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.rom, path("game.sfc"));
    EXPECT_EQ(seen.bios, "/bios/scph.bin");

    // The host keeps its own paths: no file is written, the callback runs.
    for (const fs::path &dir : {work_, exe_, root_ / "out"})
        for (const char *name : {"rom.cfg", "disc.cfg", "bios.cfg"})
            fs::remove(dir / name);
    // This flag turns off only the files. The callback still runs and is told about the emptied
    // BIOS path.
    m.host_keeps_paths = 1;
    m.prefs.bios_path[0] = '\0';
    pvs_remember_paths(&m);
    EXPECT_FALSE(fs::exists(work_ / "rom.cfg"));
    EXPECT_FALSE(fs::exists(exe_ / "rom.cfg"));
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.bios, "");
}

TEST_F(RomTest, RememberPathsOfADiscSet)
{
    host_.platform_name = "PLAYSTATION";
    write_file(work_ / "Game (Disc 1).cue", {1});
    write_file(work_ / "Game (Disc 2).cue", {2});
    std::string d1 = path("Game (Disc 1).cue"), d2 = path("Game (Disc 2).cue");
    // The second entry has 0 in its first field, yet disc_number becomes 2 below: the position in
    // the set then supplies the number.
    DiscSetEntry set[2] = {{1, "Disc 1", d1.c_str()}, {0, "", d2.c_str()}};
    host_.disc_set = set;
    host_.disc_count = 2;
    static Remembered seen;
    seen = Remembered{};
    host_.remember_disc_set_cb = [](void *ctx, const char *const *paths, int count, const char *bios) {
        auto *r = static_cast<Remembered *>(ctx);
        r->calls++;
        r->discs.assign(paths, paths + count);
        r->bios = bios;
    };
    host_.remember_paths_ctx = &seen;
    // The .bin track of disc 2 is the same file as its .cue sheet.
    LauncherModel &m = build(path("game (disc 2).BIN").c_str());
    // No .BIN file exists here; the match is by name, without case or extension. disc_current
    // counts from 0 and disc_number from 1, so the second disc gives 1 and 2.
    EXPECT_EQ(m.disc_current, 1);
    EXPECT_EQ(m.prefs.disc_number, 2);
    pvs_remember_paths(&m);
    // The whole set is stored in its own order, one path per line, although disc 2 is the one
    // selected.
    std::ifstream f(work_ / "disc.cfg");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, d1 + "\n" + d2 + "\n");
    EXPECT_EQ(seen.calls, 1);
    ASSERT_EQ(seen.discs.size(), 2u);
    EXPECT_EQ(seen.discs[1], d2);
}

TEST_F(RomTest, DiscIdentityFromProbeProfileOrFallback)
{
    host_.platform_name = "PLAYSTATION";
    host_.subtitle = "PAL-EUROPE";
    write_file(work_ / "disc.bin", {1, 2, 3});
    LauncherModel &fallback = build(path("disc.bin").c_str());
    // Without a probe the identity is filled with defaults, and the subtitle serves as the region,
    // cut from PAL-EUROPE to its first seven characters.
    EXPECT_STREQ(fallback.disc_identity.serial, "SCUS-00000");
    EXPECT_STREQ(fallback.disc_identity.region, "PAL-EUR");
    EXPECT_EQ(fallback.disc_identity.verdict, 1);
    EXPECT_EQ(fallback.disc_identity.header_ok, 1);

    host_.disc_probe = [](const char *, DiscIdentity *out) -> int {
        // The callback may fill the field to its last byte. The launcher has to end the text
        // itself, which leaves 15 characters.
        std::memset(out->serial, 'S', sizeof out->serial); // no terminator
        std::strcpy(out->region, "NTSC-J");
        // Any nonzero value means yes and is stored as 1.
        out->header_ok = 5;
        out->verdict = 2;
        out->track_count = 3;
        out->sbi_state = 2;
        // The request ends up in the model's own disc_restart_request field.
        out->restart_request = 1;
        return 1;
    };
    LauncherModel &probed = build(path("disc.bin").c_str());
    EXPECT_EQ(std::string(probed.disc_identity.serial), std::string(15, 'S'));
    EXPECT_STREQ(probed.disc_identity.region, "NTSC-J");
    EXPECT_EQ(probed.disc_identity.header_ok, 1);
    EXPECT_EQ(probed.disc_identity.verdict, 2);
    EXPECT_EQ(probed.disc_identity.track_count, 3);
    EXPECT_EQ(probed.disc_restart_request, 1);

    // Choosing no file must also clear what the last probe reported.
    pvs_select_file(&probed, nullptr);
    EXPECT_STREQ(probed.disc_identity.serial, "");
    EXPECT_EQ(probed.disc_identity.verdict, 0);
}

TEST_F(RomTest, MemcardAndPakProbes)
{
    host_.memcard_probe = [](const char *, MemcardProbeResult *r) -> int {
        r->formatted = 1;
        r->block_used[0] = 1;
        r->block_used[14] = 7;
        return 1;
    };
    host_.pak_probe = [](const char *cart, const char *save, PakProbeResult *r) -> int {
        r->present = 1;
        snprintf(r->title, sizeof r->title, "%s|%s", cart, save ? save : "none");
        return 1;
    };
    // Only card slot 1 and pak slot 2 get a path. Both callbacks report success whenever they run,
    // so a slot 0 that stays unprobed shows that an empty path is not passed on.
    std::strcpy(prefs_.memcard_path[1], "/cards/b.mcd");
    std::strcpy(prefs_.tpak_rom_path[2], "/gb/red.gb");
    LauncherModel &m = build();
    pvs_memcard_probe(&m, 0);
    pvs_memcard_probe(&m, 1);
    // Nothing is checked for index 2 here or index 4 below; these calls only have to return.
    pvs_memcard_probe(&m, 2);
    EXPECT_FALSE(m.memcard_probed[0]);
    EXPECT_TRUE(m.memcard_probed[1]);
    EXPECT_TRUE(m.memcard_formatted[1]);
    // One bit for each used block: block 0 gives 0x0001 and block 14 gives 0x4000, together
    // 0x4001. The 7 counts the same as a 1.
    EXPECT_EQ(m.memcard_blocks[1], 0x4001);
    pvs_pak_probe(&m, 2);
    pvs_pak_probe(&m, 4);
    EXPECT_TRUE(m.pak_probed[2]);
    // No save path is set for this slot, so the callback gets a null pointer and writes "none".
    EXPECT_STREQ(m.pak_info[2].title, "/gb/red.gb|none");
    pvs_pak_probe(&m, 0);
    EXPECT_FALSE(m.pak_probed[0]);
}

TEST(RomNames, SameFileName)
{
    // What is compared is the part after the last slash or backslash, without its last extension:
    // x.y.cue becomes x.y and differs from x. A leading dot starts a name, not an extension, so
    // .hidden stays whole. A path that ends in a slash has no name and matches nothing, not even
    // another such path.
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"/d/Game.cue", "/e/GAME.bin", true},
        {"C:\\d\\game.cue", "/x/game", true},
        {"/d/.hidden", "/e/.HIDDEN", true},
        {"/d/a.cue", "/d/b.cue", false},
        {"/d/x.y.cue", "/d/x.bin", false},
        {"", "", false},
        {nullptr, "/a", false},
        {"/d/.cue", "/d/.cue", true},
        {"/d/", "/e/", false},
        {"/d/", "/e/x/", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pvs_same_file_name(c.a, c.b) != 0, c.same) << (c.a ? c.a : "null") << " / " << c.b;
    // The dot is required: a bare sbi is a name, not an extension.
    EXPECT_TRUE(pvs_is_sbi_path("x.SbI"));
    EXPECT_FALSE(pvs_is_sbi_path("sbi"));
}

TEST(RomNames, ReplaceNumberedWord)
{
    // With spaced set, one space must stand between word and number, so Disc1 is left alone. The
    // number has to match in full: 12 is not taken for 1 followed by a 2. Words match without case
    // but keep their spelling, so cd1 becomes cd3, and the new number may be longer, as 9 to 10
    // shows. The result is the number of replacements.
    struct Case {
        const char *text, *word;
        int spaced, from, to;
        const char *want;
        int count;
    } cases[] = {
        {"Game (Disc 1).bin", "disc", 1, 1, 2, "Game (Disc 2).bin", 1},
        {"Game (Disc 12).bin", "disc", 1, 1, 2, "Game (Disc 12).bin", 0},
        {"CD1 and cd1", "CD", 0, 1, 3, "CD3 and cd3", 2},
        {"Disc1", "disc", 1, 1, 2, "Disc1", 0},
        {"Disc 9", "Disc", 1, 9, 10, "Disc 10", 1},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(pvs_replace_numbered_word(c.text, c.word, c.spaced, c.from, c.to, out, sizeof out), c.count) << c.text;
        EXPECT_STREQ(out, c.want);
    }
    // "Disc 2.bin" needs 11 bytes with its terminator; with only 6 the function reports 0
    // replacements.
    char tiny[6];
    EXPECT_EQ(pvs_replace_numbered_word("Disc 1.bin", "Disc", 1, 1, 2, tiny, sizeof tiny), 0);
    EXPECT_EQ(pvs_replace_numbered_word(nullptr, "Disc", 1, 1, 2, tiny, sizeof tiny), 0);
}

TEST_F(RomTest, RendererSyncAndGamepadPresence)
{
    LauncherModel &m = build();
    const char *ids[] = {"gl", "vk"};
    m.renderer_ids = ids;
    m.renderer_count = 2;
    m.prefs.renderer = 1;
    pvs_renderer_name_sync(&m);
    EXPECT_STREQ(m.prefs.renderer_name, "vk");
    // With two renderers, index 2 is the first one past the list; the name is cleared rather than
    // read from beyond the array.
    m.prefs.renderer = 2;
    pvs_renderer_name_sync(&m);
    EXPECT_STREQ(m.prefs.renderer_name, "");

    m.controller_page_player = 12; // clamped to player 8
    m.prefs.source[7] = 2;
    EXPECT_FALSE(pvs_gamepad_present(&m));
    // A bare "Gamepad" counts as no device, just like the empty name before it. A specific name is
    // needed, and source must be 2 as well: the last check keeps the name and fails on source
    // alone.
    std::strcpy(m.player_pad_name[7], "Gamepad");
    EXPECT_FALSE(pvs_gamepad_present(&m));
    std::strcpy(m.player_pad_name[7], "8BitDo Pro 2");
    EXPECT_TRUE(pvs_gamepad_present(&m));
    m.prefs.source[7] = 1;
    EXPECT_FALSE(pvs_gamepad_present(&m));
}

} // namespace

namespace {

using namespace romtest;

TEST_F(RomTest, FileReadCopyAndExecutableFolder)
{
    Bytes data = seeded_rom(20000, 9); // more than two copy pieces
    write_file(work_ / "src.bin", data);
    ASSERT_TRUE(pvs_copy_file(path("src.bin").c_str(), path("dst.bin").c_str()));
    EXPECT_EQ(read_file(work_ / "dst.bin"), data);
    EXPECT_FALSE(fs::exists(work_ / "dst.bin.tmp"));
    EXPECT_FALSE(pvs_copy_file(path("gone.bin").c_str(), path("dst2.bin").c_str()));
    EXPECT_FALSE(fs::exists(work_ / "dst2.bin"));

    uint8_t *buf = nullptr;
    // A value that cannot be right, so the 0 below must have been written by the call.
    size_t size = 99;
    write_file(work_ / "empty.bin", {});
    ASSERT_TRUE(pvs_read_file(path("empty.bin").c_str(), &buf, &size));
    EXPECT_EQ(size, 0u);
    // An empty file is a success with a real buffer, which the caller frees as usual.
    EXPECT_NE(buf, nullptr);
    std::free(buf);
    EXPECT_FALSE(pvs_read_file(path("gone.bin").c_str(), &buf, &size));
    // A folder is refused like a missing file.
    EXPECT_FALSE(pvs_read_file(work_.string().c_str(), &buf, &size));

    char dir[1024];
    ASSERT_TRUE(pvs_exe_dir(dir, sizeof dir));
    EXPECT_EQ(std::string(dir), exe_.string());
    // A buffer that is too small makes the call fail; a path cut short would name another folder.
    EXPECT_FALSE(pvs_exe_dir(dir, 1));
    char tiny[4];
    EXPECT_FALSE(pvs_exe_dir(tiny, sizeof tiny));
}

TEST_F(RomTest, DiscSetWithNoFileFoundRemembersTheChosenPath)
{
    host_.platform_name = "PLAYSTATION";
    // Neither sheet exists, so the build finds no disc and the first call to remember has nothing
    // to write.
    DiscSetEntry set[2] = {{1, "", "/nowhere/Game (Disc 1).cue"}, {2, "", "/nowhere/Game (Disc 2).cue"}};
    host_.disc_set = set;
    host_.disc_count = 2;
    LauncherModel &m = build();
    pvs_remember_paths(&m);
    EXPECT_FALSE(fs::exists(work_ / "disc.cfg"));
    EXPECT_FALSE(fs::exists(work_ / "rom.cfg"));
    write_file(work_ / "other.bin", {1});
    pvs_select_file(&m, path("other.bin").c_str());
    // other.bin matches no entry of the set, so it takes the first slot.
    EXPECT_EQ(std::string(m.disc_path[0]), path("other.bin"));
    // With the slot emptied again, only the model's chosen file is left to supply the path.
    m.disc_path[0][0] = '\0';
    pvs_remember_paths(&m);
    EXPECT_EQ(first_line(work_ / "disc.cfg"), path("other.bin"));
    std::ifstream f(work_ / "disc.cfg");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // One line only: the entries whose files were not found are left out.
    EXPECT_EQ(all, path("other.bin") + "\n");
}

} // namespace
