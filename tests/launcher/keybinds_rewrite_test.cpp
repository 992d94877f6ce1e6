// The generic two-player keybinds.ini rewritten by the launcher and read
// back by the launcher and by the game's reader: a line no reader takes
// stays in the section it stood in, and a byte-order mark stays at the
// start of the file.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <string>

#include "host/input/input.h"
#include "launcher/binds/binds.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class KeybindsRewrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        pvs_binds_keybinds_reset_player(1);
        pvs_binds_keybinds_reset_player(2);
    }
    // The launcher's rewrite of the file (it logs on standard output).
    void rewrite()
    {
        testing::internal::CaptureStdout();
        pvs_binds_keybinds_read(path.c_str());
        pvs_binds_keybinds_set(1, 2, SDL_SCANCODE_G);
        pvs_binds_keybinds_write(path.c_str());
        testing::internal::GetCapturedStdout();
    }
    // Player 1's action from the launcher's reader and from the game's.
    void expect_player1(int action, int key)
    {
        testing::internal::CaptureStdout();
        pvs_binds_keybinds_reset_player(1);
        pvs_binds_keybinds_read(path.c_str());
        keybinds_load((dir / "game").c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(pvs_binds_keybinds_get(1, action), key) << testutil::read_text(path);
        EXPECT_EQ(keybinds_get(1, action), key) << testutil::read_text(path);
    }
    testutil::TempDir dir;
    std::string path = (dir / "keybinds.ini").string();
};

// A line with a NUL byte under [player1], then a section of the host's
// own: the rewrite keeps the line under [player1], so mending the byte
// later binds player 1's key, not a key of the section after it.
TEST_F(KeybindsRewrite, AnUnreadableLineStaysInItsSection)
{
    testutil::write_text(path, "[player1]\na = K\0\nb = Z\n[Player2]\nb = Q\n[player3]\na = U\n"s);
    rewrite();
    std::string out = testutil::read_text(path);
    size_t bad = out.find("a = K\0"s), p1 = out.find("[player1]\n"), p2 = out.find("[player2]\n"),
           foreign = out.find("[Player2]\n");
    ASSERT_NE(bad, std::string::npos) << out;
    EXPECT_LT(p1, bad) << out;
    EXPECT_TRUE(p2 == std::string::npos || p2 < p1 || p2 > bad) << out;
    EXPECT_LT(bad, foreign) << out;
    EXPECT_NE(out.find("[player3]\na = U\n"), std::string::npos) << out;
    // The user mends the byte: player 1's A is K for both readers.
    std::string mended = out;
    mended.replace(bad, 7, "a = K\n");
    testutil::write_text(path, mended);
    expect_player1(0, SDL_SCANCODE_K);
}

// A line no reader takes before the first section (a NUL byte in it) stays
// at the top of the file, above [player1], where it stood.
TEST_F(KeybindsRewrite, AnUnreadableLineBeforeTheFirstSectionStays)
{
    testutil::write_text(path, "a = K\0 mine\n[player1]\nb = Z\n"s);
    rewrite();
    std::string out = testutil::read_text(path);
    size_t bad = out.find("a = K\0 mine\n"s), p1 = out.find("[player1]\n");
    ASSERT_NE(bad, std::string::npos) << out;
    EXPECT_LT(bad, p1) << out;
    expect_player1(1, SDL_SCANCODE_Z);
}

// A file that starts with a byte-order mark: its first section is read by
// both readers and the mark is still there after the rewrite.
TEST_F(KeybindsRewrite, AByteOrderMarkIsReadPastAndKept)
{
    for (bool mark : {false, true}) {
        SCOPED_TRACE(mark ? "with the mark" : "without it");
        testutil::write_text(path, (mark ? "\xEF\xBB\xBF"s : ""s) + "[player1]\na = K\n");
        expect_player1(0, SDL_SCANCODE_K);
        rewrite();
        std::string out = testutil::read_text(path);
        EXPECT_EQ(out.rfind("\xEF\xBB\xBF", 0) == 0, mark) << out;
        expect_player1(0, SDL_SCANCODE_K);
        expect_player1(2, SDL_SCANCODE_G);
    }
}

} // namespace
