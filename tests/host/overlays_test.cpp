// Save-state browser and rewind filmstrip: gestures, pad and key input,
// auto-repeat, slot actions with their files, thumbnails and the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "golden_image.h"
#include "host/config/config.h"
#include "host/osd/osd.h"
#include "host/overlays/overlays.h"
#include "host/saves/savestate.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

uint32_t g_ms;
uint32_t fake_ms() { return g_ms; }

class Browser : public ::testing::Test {
protected:
    void SetUp() override
    {
        snes_set_saves_dir("saves");
        snes_set_game_info(nullptr);
        savestate_menu_reset();
        g_ms = 5000;
        osd_set_clock(fake_ms, nullptr, nullptr);
        osd_reset();
    }
    void TearDown() override
    {
        savestate_menu_reset();
        osd_reset();
        osd_set_clock(nullptr, nullptr, nullptr);
        if (g_snes)
            snes_machine_destroy();
    }
    void build_machine(const char *rom = "lorom_basic")
    {
        rom_ = testutil::read_file(testutil::rom_path(rom));
        ASSERT_NE(snes_machine_build_as(rom_.data(), (uint32_t)rom_.size(), CART_LOROM, 0x2000), nullptr);
        snes_set_state_version(10);
    }
    void open()
    {
        savestate_menu_gesture(0);
        ASSERT_EQ(1, savestate_menu_gesture(PAD_SELECT | PAD_R));
        savestate_menu_pad(PAD_SELECT | PAD_R, 0);
        savestate_menu_pad(0, 0);
    }
    std::string toast_text()
    {
        const uint32_t *px;
        int w, h;
        return osd_get_text_image(&px, &w, &h) ? std::to_string(w) : "";
    }
    testutil::TempDir dir_;
    testutil::ChangeDir cd_{dir_.path()};
    std::vector<uint8_t> rom_;
};

TEST_F(Browser, SelectRHeldOpensOnceAndRAgainCloses)
{
    EXPECT_EQ(0, savestate_menu_gesture(PAD_SELECT));
    EXPECT_EQ(1, savestate_menu_gesture(PAD_SELECT | PAD_R));
    EXPECT_EQ(1, savestate_menu_is_open());
    // Held on: the browser sees the same word; nothing closes it.
    for (int i = 0; i < 10; i++)
        savestate_menu_pad(PAD_SELECT | PAD_R, 100 + i);
    EXPECT_EQ(1, savestate_menu_is_open());
    savestate_menu_pad(PAD_SELECT, 200);
    EXPECT_EQ(1, savestate_menu_is_open());
    savestate_menu_pad(PAD_SELECT | PAD_R, 300);
    EXPECT_EQ(0, savestate_menu_is_open());
    // Still held after closing: no reopening until released.
    EXPECT_EQ(0, savestate_menu_gesture(PAD_SELECT | PAD_R));
    EXPECT_EQ(0, savestate_menu_gesture(0));
    EXPECT_EQ(1, savestate_menu_gesture(PAD_SELECT | PAD_R));
}

TEST_F(Browser, DownRepeatsAfter350ThenEvery90)
{
    open();
    struct Step {
        uint32_t pad, t;
        int selected;
    } steps[] = {
        {PAD_DOWN, 1000, 1}, {PAD_DOWN, 1349, 1}, {PAD_DOWN, 1350, 2}, {PAD_DOWN, 1439, 2},
        {PAD_DOWN, 1440, 3}, {PAD_DOWN | PAD_UP, 1530, 4}, {0, 1540, 4}, {PAD_UP, 1550, 3},
        {PAD_UP, 1900, 2},
    };
    for (const Step &s : steps) {
        savestate_menu_pad(s.pad, s.t);
        EXPECT_EQ(s.selected, savestate_menu_selected()) << s.t;
    }
}

TEST_F(Browser, UpFromSlotZeroSelectsTheQuickSlot)
{
    open();
    savestate_menu_pad(PAD_UP, 10);
    EXPECT_EQ(12, savestate_menu_selected());
    savestate_menu_pad(0, 20);
    savestate_menu_pad(PAD_DOWN, 30);
    EXPECT_EQ(0, savestate_menu_selected());
}

TEST_F(Browser, KeysSelectSlotsAndClose)
{
    open();
    struct Case {
        int key;
        int selected;
    } cases[] = {{'1', 0}, {'5', 4}, {'9', 8}, {'0', 9}, {'-', 10}, {'=', 11}, {'q', 12}, {'z', 12}};
    for (const Case &c : cases) {
        savestate_menu_key(c.key, 0);
        EXPECT_EQ(c.selected, savestate_menu_selected()) << char(c.key);
    }
    savestate_menu_key('3', 1);   // repeats ignored
    EXPECT_EQ(12, savestate_menu_selected());
    savestate_menu_key(27, 1);
    EXPECT_EQ(1, savestate_menu_is_open());
    savestate_menu_key(27, 0);
    EXPECT_EQ(0, savestate_menu_is_open());
    open();
    savestate_menu_key(8, 0);
    EXPECT_EQ(0, savestate_menu_is_open());
}

TEST_F(Browser, HeldButtonIsFilteredUntilReleased)
{
    open();
    savestate_menu_pad(PAD_A | PAD_Y, 10);   // A on an empty slot: stays open
    savestate_menu_pad(PAD_A | PAD_Y | PAD_B, 20);
    EXPECT_EQ(0, savestate_menu_is_open());
    EXPECT_EQ(0u, input_release_filter(PAD_A | PAD_Y | PAD_B));
    EXPECT_EQ(uint32_t(PAD_X), input_release_filter(PAD_A | PAD_X));   // Y and B released
    EXPECT_EQ(uint32_t(PAD_X | PAD_B), input_release_filter(PAD_A | PAD_X | PAD_B));
    EXPECT_EQ(0u, input_release_filter(0));
    EXPECT_EQ(uint32_t(PAD_A), input_release_filter(PAD_A));
}

TEST_F(Browser, SavingSlotZeroWritesTheSlotAndItsThumbnail)
{
    build_machine();
    std::vector<uint32_t> frame(256 * 224);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = uint32_t(i % 256) << 16 | uint32_t(i / 256);
    savestate_menu_capture(frame.data(), 256, 224);
    open();
    savestate_menu_pad(PAD_X, 100);
    EXPECT_STREQ("SAVED SLOT 01", savestate_menu_status());
    EXPECT_EQ(1, savestate_menu_is_open());
    char path[1024];
    savestate_slot_path(0, path, sizeof path);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_GT(fs::file_size(path), 0u);
    std::vector<uint8_t> thumb = testutil::read_file(std::string(path) + ".thumb");
    ASSERT_EQ(12u + 128 * 112 * 4, thumb.size());
    EXPECT_EQ(0, memcmp(thumb.data(), "STHB", 4));
    // Row 56 samples source row 112, column 64 samples column 128.
    const uint8_t *p = thumb.data() + 12 + (56 * 128 + 64) * 4;
    EXPECT_EQ(0xFF000000u | 128u << 16 | 112u, uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24));
    ASSERT_NE(nullptr, savestate_menu_thumbnail(0));
    EXPECT_EQ(std::to_string(std::string("Slot 1 saved").size() * 16 + 8), toast_text());
}

// A slot the player made read-only, saved from the browser and by the slot
// hotkeys: the locked state and its picture keep their bytes; the state goes
// to the first "<slot file>.new-<n>" where nothing is (the browser's with
// its picture beside it), and the status line and the on-screen message say
// so, naming the file by its suffix beside the slot's in at most the 31
// characters the game's picture shows of a message (shorter wording when
// the suffix is long). A picture locked on its own is left as it is while
// its slot is saved.
TEST_F(Browser, ALockedSlotSaysWhereTheStateWent)
{
    build_machine();
    std::vector<uint32_t> frame(256 * 224, 0xFF336699u);
    savestate_menu_capture(frame.data(), 256, 224);
    ASSERT_EQ(1, savestate_menu_save_slot(0));
    const fs::path slot = "saves/save0.sav", thumb = "saves/save0.sav.thumb";
    ASSERT_TRUE(fs::exists(thumb));
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(slot, read_only);
    const std::vector<uint8_t> state = testutil::read_file(slot), picture = testutil::read_file(thumb);

    open();
    savestate_menu_pad(PAD_X, 100);
    EXPECT_STREQ("SLOT 01 LOCKED: SAVED .NEW-1", savestate_menu_status());
    EXPECT_STREQ("Slot 1 locked: saved .new-1", osd_toast_text());
    EXPECT_TRUE(fs::exists("saves/save0.sav.new-1"));
    EXPECT_EQ(fs::file_size("saves/save0.sav.new-1.thumb"), 12u + 128 * 112 * 4);
    savestate_menu_close();

    // A link at the next name, even one that leads nowhere yet, is
    // something there: it is passed over, never written through.
    fs::create_symlink("../elsewhere.sav", "saves/save0.sav.new-2");
    savestate_slot_action(1, 0);
    EXPECT_STREQ("Slot 1 locked: saved .new-3", osd_toast_text());
    EXPECT_TRUE(fs::exists("saves/save0.sav.new-3"));
    EXPECT_EQ(fs::read_symlink("saves/save0.sav.new-2"), "../elsewhere.sav");
    EXPECT_FALSE(fs::exists("elsewhere.sav"));
    EXPECT_EQ(testutil::read_file(slot), state);
    EXPECT_EQ(testutil::read_file(thumb), picture);
    EXPECT_EQ(fs::status(slot).permissions(), read_only);

    savestate_slot_action(1, SAVESTATE_QUICK_SLOT);
    fs::permissions("saves/quick.sav", read_only);
    savestate_slot_action(1, SAVESTATE_QUICK_SLOT);
    EXPECT_STREQ("Quick slot locked: saved .new-1", osd_toast_text());
    // 32 characters in the long wording: the short one.
    for (int n = 2; n <= 9; n++)
        testutil::write_text("saves/quick.sav.new-" + std::to_string(n), "");
    savestate_slot_action(1, SAVESTATE_QUICK_SLOT);
    EXPECT_STREQ("Quick slot: saved .new-10", osd_toast_text());
    open();
    savestate_menu_key('q', 0);
    savestate_menu_pad(PAD_X, 100);
    EXPECT_STREQ("QUICK SLOT LOCKED: SAVED .NEW-11", savestate_menu_status());
    savestate_menu_key('1', 0);
    savestate_menu_close();

    const std::string deep = "saves/a-folder-whose-name-is-long-enough";
    snes_set_saves_dir(deep.c_str());
    savestate_slot_action(1, 3);
    fs::permissions(deep + "/save3.sav", read_only);
    savestate_slot_action(1, 3);
    EXPECT_STREQ("Slot 4 locked: saved .new-1", osd_toast_text());
    EXPECT_TRUE(fs::exists(deep + "/save3.sav.new-1"));
    snes_set_saves_dir("saves");

    // The picture alone locked: the slot is saved, the picture stays.
    fs::permissions(slot, fs::perms::owner_read | fs::perms::owner_write);
    testutil::write_text(slot, "an older state");
    fs::permissions(thumb, read_only);
    std::fill(frame.begin(), frame.end(), 0xFF112233u);
    savestate_menu_capture(frame.data(), 256, 224);
    open();
    testing::internal::CaptureStderr();
    savestate_menu_pad(PAD_X, 100);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ("SAVED SLOT 01", savestate_menu_status());
    EXPECT_EQ(testutil::read_file(slot), state);
    EXPECT_EQ(testutil::read_file(thumb), picture);
    EXPECT_EQ(err, "[saves] saves/save0.sav.thumb is read-only: it is left as it is, and the picture of this save is "
                   "not kept\n");
}

// A caller that cannot hold the name of the file a state would go to (the
// restart state's name at its length limit) gets a failure before anything
// is written, never a name cut short that leads nowhere: not beside a locked
// file, not over a file of its own.
TEST_F(Browser, AStateWhoseNameTheCallerCannotHoldIsNotWritten)
{
    build_machine();
    fs::create_directories("saves");
    const std::string locked = "saves/resume.sav", open_file = "saves/save0.sav";
    testutil::write_text(locked, "the player's own moment\n");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    testutil::write_text(open_file, "an older state\n");
    const struct {
        const char *path;
        size_t room; // bytes the caller has for the name written
    } cases[] = {{locked.c_str(), locked.size() + strlen(".new-1")}, {open_file.c_str(), open_file.size()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto before = testutil::tree_snapshot("saves");
        std::vector<char> written(c.room, 'x');
        EXPECT_EQ(kSaveDest_None, savestate_write_kept(c.path, written.data(), written.size()));
        EXPECT_STREQ("", written.data());
        EXPECT_TRUE(testutil::tree_snapshot("saves") == before) << "a file was written or changed";
    }
    char room[64];
    EXPECT_EQ(kSaveDest_Beside, savestate_write_kept(locked.c_str(), room, sizeof room));
    EXPECT_STREQ("saves/resume.sav.new-1", room);
}

TEST_F(Browser, CaptureHookSizeIsChecked)
{
    build_machine();
    static int calls;
    calls = 0;
    savestate_menu_set_capture_hook([](uint32_t *buf, int64_t cap, int *w, int *h) {
        calls++;
        *w = 1024;
        *h = 257;   // 263,168 pixels: too many
        std::fill(buf, buf + cap, 0xFFFFFFFFu);
        return 1;
    });
    open();
    savestate_menu_pad(PAD_X, 100);
    EXPECT_EQ(1, calls);
    char path[1024];
    savestate_slot_path(0, path, sizeof path);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(std::string(path) + ".thumb"));
    savestate_menu_set_capture_hook(nullptr);
}

TEST_F(Browser, LoadingAnEmptySlotStaysOpen)
{
    open();
    savestate_menu_key('6', 0);
    savestate_menu_pad(PAD_A, 100);
    EXPECT_STREQ("SLOT 06 IS EMPTY", savestate_menu_status());
    EXPECT_EQ(1, savestate_menu_is_open());
    EXPECT_EQ(std::to_string(std::string("Slot 6 empty").size() * 16 + 8), toast_text());
    savestate_menu_key('q', 0);
    savestate_menu_pad(0, 110);
    savestate_menu_pad(PAD_A, 120);
    EXPECT_STREQ("QUICK SLOT IS EMPTY", savestate_menu_status());
}

TEST_F(Browser, SaveThenLoadCloses)
{
    build_machine();
    open();
    savestate_menu_pad(PAD_X, 100);
    savestate_menu_pad(PAD_A, 200);
    EXPECT_EQ(0, savestate_menu_is_open());
}

// Slot 01 holds lorom_basic's state, slot 02 the same state without its ROM
// record, slot 03 a state of the running lorom_nmisram. Opened, the browser
// marks slot 01 only: slot 02 does not say whose it is, and an empty slot
// is nobody's. Loading slot 01 is refused as another ROM's and the browser
// stays open; saving over it makes it this ROM's, and the mark goes.
TEST_F(Browser, AnotherRomsSlotIsMarked)
{
    build_machine("lorom_basic");
    ASSERT_EQ(1, savestate_menu_save_slot(0));
    char slot1[1024], slot2[1024];
    savestate_slot_path(0, slot1, sizeof slot1);
    savestate_slot_path(1, slot2, sizeof slot2);
    fs::copy_file(slot1, slot2);
    hosttest::drop_rom_record(slot2);
    snes_machine_destroy();
    build_machine("lorom_nmisram");
    ASSERT_EQ(1, savestate_menu_save_slot(2));

    open();
    const uint32_t *px;
    int w, h;
    ASSERT_EQ(1, savestate_menu_image(&px, &w, &h));
    const int want[MENU_SLOTS] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int slot = 0; slot < MENU_SLOTS; slot++)
        EXPECT_EQ(want[slot], savestate_menu_slot_other_rom(slot)) << "slot " << slot;

    const std::vector<uint8_t> before = testutil::read_file(slot1);
    savestate_menu_pad(PAD_A, 100);
    EXPECT_STREQ("LOAD FAILED: SLOT 01 - OTHER ROM", savestate_menu_status());
    EXPECT_EQ(1, savestate_menu_is_open());
    EXPECT_EQ(testutil::read_file(slot1), before);
    savestate_menu_pad(0, 110);
    savestate_menu_pad(PAD_X, 120);
    EXPECT_STREQ("SAVED SLOT 01", savestate_menu_status());
    EXPECT_EQ(0, savestate_menu_slot_other_rom(0));
    savestate_menu_close();
}

TEST_F(Browser, ShortOrForeignThumbnailFilesGiveNone)
{
    fs::create_directories("saves");
    char path[1024];
    std::vector<uint8_t> good(12 + 128 * 112 * 4, 0xFF);
    memcpy(good.data(), "STHB\x80\0\0\0\x70\0\0\0", 12);
    struct Case {
        int slot;
        std::vector<uint8_t> bytes;
        bool valid;
    } cases[] = {
        {0, good, true},
        {1, std::vector<uint8_t>(good.begin(), good.end() - 1), false},
        {2, std::vector<uint8_t>(8, 0), false},
    };
    cases[2].bytes = good;
    cases[2].bytes[4] = 0x40;   // width 64
    for (const Case &c : cases) {
        savestate_slot_path(c.slot, path, sizeof path);
        testutil::write_file(std::string(path) + ".thumb", c.bytes.data(), c.bytes.size());
    }
    savestate_menu_load_thumbnails();
    for (const Case &c : cases)
        EXPECT_EQ(c.valid, savestate_menu_thumbnail(c.slot) != nullptr) << c.slot;
}

TEST_F(Browser, PictureEqualsGolden)
{
    fs::create_directories("saves");
    std::vector<uint8_t> thumb(12 + 128 * 112 * 4);
    memcpy(thumb.data(), "STHB\x80\0\0\0\x70\0\0\0", 12);
    for (int y = 0; y < 112; y++)
        for (int x = 0; x < 128; x++) {
            uint32_t v = 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 0x60;
            memcpy(thumb.data() + 12 + (y * 128 + x) * 4, &v, 4);
        }
    char path[1024];
    savestate_slot_path(1, path, sizeof path);
    testutil::write_file(std::string(path) + ".thumb", thumb.data(), thumb.size());
    open();
    savestate_menu_key('2', 0);
    savestate_menu_pad(PAD_A, 10);   // slot 2 has no state: status line
    const uint32_t *px;
    int w, h;
    ASSERT_EQ(1, savestate_menu_image(&px, &w, &h));
    ASSERT_EQ(512, w);
    ASSERT_EQ(448, h);
    EXPECT_TRUE(golden::matches("browser", px, w, h));
    savestate_menu_close();
    EXPECT_EQ(0, savestate_menu_image(&px, &w, &h));
}

// The pad row of the footer names each action by where its button sits on
// player 1's pad: a diamond of the four face buttons (glyphs at x 52, 132 and
// 212, y 394; dots of radius 3 around (9, 15) south, (15, 9) east, (3, 9)
// west and (9, 3) north) lights the face button that [GamepadMap] binds to
// the SNES button of the action (A loads, X saves, B goes back) in the
// action's colour, the others in grey. A SNES button no face button runs on
// its own is shown where it sits on the SNES pad (A right, X top, B bottom).
TEST_F(Browser, PadRowLightsTheFaceButtonThePadBindsToEachAction)
{
    enum { South, East, West, North };
    const int centre[4][2] = {{9, 15}, {15, 9}, {3, 9}, {9, 3}};
    const uint32_t grey = 0xFF4A5366u;
    const struct {
        int x;
        uint32_t colour;
    } action[3] = {{52, 0xFF6BE06Bu}, {132, 0xFF5FA8FFu}, {212, 0xFFFF6B6Bu}}; // LOAD, SAVE, BACK
    const struct Case {
        const char *controls; // [GamepadMap] Controls: Up..Start, A, B, X, Y, L, R
        int lit[3];           // LOAD, SAVE, BACK
    } cases[] = {
        {"DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb", {East, North, South}},
        {"DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, B, X, Y, Lb, Rb", {South, West, East}},
        {"DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, X, Y, A, B, Lb, Rb", {West, South, North}},
        {"DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, Rb, X, L2, Y, Lb, R2", {East, North, West}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.controls);
        testutil::write_text("pads.ini", std::string("[GamepadMap]\nControls = ") + c.controls + "\n");
        config_read_file("pads.ini");
        open();
        const uint32_t *px;
        int w, h;
        ASSERT_EQ(1, savestate_menu_image(&px, &w, &h));
        for (int a = 0; a < 3; a++)
            for (int dot = 0; dot < 4; dot++)
                EXPECT_EQ(px[(394 + centre[dot][1]) * w + action[a].x + centre[dot][0]],
                          dot == c.lit[a] ? action[a].colour : grey)
                    << "action " << a << ", dot " << dot;
        savestate_menu_close();
    }
    testutil::write_text("pads.ini", "");
    config_read_file("pads.ini");
}

// Rows of the picture, between from and to, that hold a pixel of colour in
// columns x0..x1-1: the first and one past the last; {to, to} when none.
std::pair<int, int> rows_with(const uint32_t *px, int w, int from, int to, int x0, int x1, uint32_t colour)
{
    int first = to, last = to;
    for (int y = from; y < to; y++)
        for (int x = x0; x < x1; x++)
            if (px[y * w + x] == colour) {
                if (first == to)
                    first = y;
                last = y + 1;
                break;
            }
    return {first, last};
}

// The range counter keeps clear of the header bar above it and of the first
// slot row's border below it, and the status line of the bottom edge: at
// least 4 rows of background between the counter's text and either, and 6
// between the status text and the picture's last row.
TEST_F(Browser, CounterAndStatusKeepClearOfTheEdgesAroundThem)
{
    open();
    savestate_menu_pad(PAD_A, 10);   // slot 1 has no state: status line
    const uint32_t *px;
    int w, h;
    ASSERT_EQ(1, savestate_menu_image(&px, &w, &h));
    const uint32_t kBackground = 0xFF0F1118u, kCounter = 0xFF7F8796u, kYellow = 0xFFFFD24Du;
    int header_end = 0;
    while (header_end < h && px[header_end * w + 300] != kBackground)
        header_end++;
    auto [text_top, text_end] = rows_with(px, w, header_end, 120, 20, 200, kCounter);
    ASSERT_LT(text_top, 120) << "the counter is drawn";
    int row_top = text_end;
    while (row_top < h && px[row_top * w + 200] == kBackground)
        row_top++;
    EXPECT_GE(text_top - header_end, 4) << "counter against the header bar";
    EXPECT_GE(row_top - text_end, 4) << "counter against the first slot row";
    auto [status_top, status_end] = rows_with(px, w, 400, h, 20, 300, kYellow);
    ASSERT_LT(status_top, h) << "the status line is drawn";
    EXPECT_GE(h - status_end, 6) << "status line against the bottom edge";
    savestate_menu_close();
}

// Filmstrip

const uint32_t *g_thumbs[12];
const uint32_t *strip_thumb(int k) { return k >= 0 && k < 12 ? g_thumbs[k] : nullptr; }

TEST(RewindStrip, AgeTextAndBarTable)
{
    struct Case {
        int interval, k, count;
        const char *age;
        int bar;
    } cases[] = {
        {6, 0, 10, "-0.0S", 488}, {6, 9, 10, "-0.9S", 2}, {6, 5, 20, "-0.5S", 488 - 5 * 488 / 19},
        {6, 19, 20, "-1.9S", 2},  {60, 3, 1, "-3.0S", 0}, {1, 59, 60, "-1.0S", 2},
    };
    for (const Case &c : cases) {
        char age[24];
        rewind_strip_age_text(age, sizeof age, c.interval, c.k);
        EXPECT_STREQ(c.age, age) << c.interval << " " << c.k;
        EXPECT_EQ(c.bar, rewind_strip_bar_width(c.k, c.count));
    }
}

TEST(RewindStrip, TenSnapshotsAtSelectionNineShowFourToNine)
{
    std::vector<std::vector<uint32_t>> store(10, std::vector<uint32_t>(128 * 112));
    for (int k = 0; k < 10; k++) {
        std::fill(store[k].begin(), store[k].end(), 0xFF000000u | uint32_t(k * 25) << 16 | 0x40);
        g_thumbs[k] = store[k].data();
    }
    std::vector<uint32_t> px(STRIP_W * STRIP_H);
    rewind_strip_render(px.data(), 9, 10, 6, strip_thumb);
    // Position p shows selection 9 - p (older to the left).
    for (int p = 0; p < 6; p++)
        EXPECT_EQ(store[9 - p][0], px[70 * STRIP_W + 12 + 78 * p + 30]) << p;
    // Bar: 2 pixels.
    EXPECT_EQ(0xFFE0E0E0u, px[31 * STRIP_W + 13]);
    EXPECT_EQ(0xFF303030u, px[31 * STRIP_W + 14]);
    EXPECT_TRUE(golden::matches("strip_sel9", px.data(), STRIP_W, STRIP_H));

    rewind_strip_render(px.data(), 0, 10, 6, strip_thumb);
    EXPECT_EQ(0xFFE0E0E0u, px[31 * STRIP_W + 12 + 487]);
    EXPECT_EQ(0xE0101014u, px[31 * STRIP_W + 12 + 488]);   // past the track
    EXPECT_EQ(store[0][0], px[70 * STRIP_W + 12 + 78 * 5 + 30]);
    EXPECT_TRUE(golden::matches("strip_sel0", px.data(), STRIP_W, STRIP_H));
    for (auto &t : g_thumbs)
        t = nullptr;
}

} // namespace

#include "host/overlays/ingame_launcher.h"

namespace {

TEST(IngameLauncher, RestartReasonsInOrder)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "a.sfc", "rom one");
    testutil::write_text(dir / "b.sfc", "rom two");
    testutil::write_text(dir / "c.sfc", "rom one");
    std::string a = (dir / "a.sfc").string(), b = (dir / "b.sfc").string(), c = (dir / "c.sfc").string();
    unsigned char m1[] = "mods=1", m2[] = "mods=2";
    IngameFileBytes none = {0, nullptr, 0}, mods1 = {1, m1, 6}, mods2 = {1, m2, 6};
    DesktopConfig base = g_config;
    struct Case {
        void (*change)(DesktopConfig *);
        std::string chosen;
        const IngameFileBytes *mods_after;
        int selftest;
        const char *want;
        int different_rom;
    } cases[] = {
        {[](DesktopConfig *) {}, "", &mods1, 0, nullptr, 0},
        {[](DesktopConfig *c) { c->window_scale = uint8_t(c->window_scale + 1); }, "", &mods1, 0, nullptr, 0},
        {[](DesktopConfig *) {}, c, &mods1, 0, nullptr, 0},   // same content elsewhere
        {[](DesktopConfig *c) { c->audio_freq = uint16_t(c->audio_freq + 1); }, b, &mods2, 1, "a different ROM", 1},
        {[](DesktopConfig *c) { c->audio_freq = uint16_t(c->audio_freq + 1); c->enable_audio = !c->enable_audio; },
         "", &mods2, 1, "audio output", 0},
        {[](DesktopConfig *c) { c->output_method = uint8_t(c->output_method == 2 ? 0 : 2); }, "", &mods1, 0,
         "the renderer", 0},
        {[](DesktopConfig *c) { c->renderer[0] = c->renderer[0] == 'x' ? 'y' : 'x'; c->renderer[1] = 0; }, "", &mods1, 0,
         "the renderer", 0},
        {[](DesktopConfig *c) { c->audio_freq = uint16_t(c->audio_freq + 1); }, "", &mods2, 1, "the audio rate", 0},
        {[](DesktopConfig *) {}, "", &mods2, 1, "the mods", 0},
        {[](DesktopConfig *) {}, "", &none, 0, "the mods", 0},
        {[](DesktopConfig *) {}, "", &mods1, 1, "the self-test", 0},
    };
    for (const Case &cs : cases) {
        DesktopConfig after = base;
        cs.change(&after);
        int different = -1;
        const char *got = ingame_restart_reason(&base, &after, cs.chosen.c_str(), a.c_str(), &mods1, cs.mods_after,
                                                cs.selftest, &different);
        EXPECT_STREQ(cs.want, got) << (cs.want ? cs.want : "(none)");
        EXPECT_EQ(cs.different_rom, different);
    }
    EXPECT_TRUE(ingame_roms_differ(a.c_str(), (dir / "missing.sfc").string().c_str()));
    EXPECT_FALSE(ingame_roms_differ(a.c_str(), a.c_str()));
}

} // namespace
