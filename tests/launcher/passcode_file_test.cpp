// The pass-code file: the 22-byte record in the save file, written through
// a copy that replaces the save (keeping "<save>.bak"), and the text file.
#include "rom_fixture.h"

#include <sys/stat.h>

#include "launcher/passcode_file.h"

namespace {

using namespace romtest;

// The check byte as the game computes it, written out independently.
uint8_t game_check_byte(const std::vector<uint8_t> &d)
{
    unsigned h = 0x9Au ^ d[0];
    for (size_t i = 1; i < d.size(); i++)
        h = ((h * 33u) % 256u) ^ d[i];
    return (uint8_t)h;
}

Bytes record_of(const std::vector<uint8_t> &digits, uint8_t version = 1, int check_delta = 0)
{
    Bytes r = {'K', 'O', 'V', 'P', 'A', 'S', 'S', 0, version};
    r.reserve(r.size() + digits.size() + 1);  // g++ 12 at -O3 misreads a growing insert as out of bounds
    r.insert(r.end(), digits.begin(), digits.end());
    r.push_back((uint8_t)(game_check_byte(digits) + check_delta));
    return r;
}

class PasscodeTest : public RomTest {
protected:
    void SetUp() override
    {
        RomTest::SetUp();
        save_ = path("game.sav");
        host_.passcode_save_path = save_.c_str();
        host_.passcode_offset = 64;
    }
    // A 100-byte save of recognisable bytes.
    Bytes old_save() const { return seeded_rom(100, 11); }
    std::string save_;
};

TEST_F(PasscodeTest, SaveGrowsTheFileKeepsABackupAndLoadsBack)
{
    write_file(save_, old_save());
    LauncherModel &m = build();
    EXPECT_STREQ(m.passcode_text, "");
    ASSERT_EQ(pvs_passcode_save(&m, "1234-5678-1234"), 1);

    Bytes now = read_file(save_);
    ASSERT_EQ(now.size(), 2048u);
    Bytes expect = old_save();
    expect.resize(2048, 0);
    Bytes rec = record_of({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4});
    ASSERT_EQ(rec.size(), 22u);
    std::copy(rec.begin(), rec.end(), expect.begin() + 64);
    EXPECT_EQ(now, expect);
    EXPECT_EQ(now[85], game_check_byte({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}));
    EXPECT_EQ(read_file(save_ + ".bak"), old_save());
    EXPECT_STREQ(m.passcode_text, "1234-5678-1234");
    EXPECT_FALSE(fs::exists(save_ + ".tmp"));

    // The next run reads the same code.
    LauncherModel &next = build();
    EXPECT_STREQ(next.passcode_text, "1234-5678-1234");
}

TEST_F(PasscodeTest, CodesThatAreNotTwelveDigitsOneToEightWriteNothing)
{
    write_file(save_, old_save());
    LauncherModel &m = build();
    for (const char *bad : {"1234-5678-123", "1234-5678-1230", "1234-5678-1239", "1234-5678-12345",
                            "1234-5678-12x4", "", "------------"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(pvs_passcode_save(&m, bad), 0);
        EXPECT_EQ(read_file(save_), old_save());
        EXPECT_FALSE(fs::exists(save_ + ".bak"));
    }
    EXPECT_EQ(pvs_passcode_save(&m, nullptr), 0);
    EXPECT_EQ(read_file(save_), old_save());
    // Blanks, tabs and line ends between the digits are skipped.
    EXPECT_EQ(pvs_passcode_save(&m, " 8765\t4321 8765\r\n"), 1);
    EXPECT_STREQ(m.passcode_text, "8765-4321-8765");
}

TEST_F(PasscodeTest, BrokenRecordsShowNoCode)
{
    std::vector<uint8_t> digits = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    Bytes sound = record_of(digits);
    struct Case {
        const char *what;
        Bytes record;
    } cases[] = {
        {"sound record", sound},
        {"wrong check byte", record_of(digits, 1, 1)},
        {"version 2", record_of(digits, 2)},
        {"digit 9", record_of({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 9})},
        {"cut short", Bytes(sound.begin(), sound.begin() + 21)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes save(64, 0);
        save.insert(save.end(), c.record.begin(), c.record.end());
        write_file(save_, save);
        LauncherModel &m = build();
        EXPECT_STREQ(m.passcode_text, &c == &cases[0] ? "1234-5678-1234" : "");
    }
}

TEST_F(PasscodeTest, NewSaveFileIsCreatedAtTheHostsSize)
{
    host_.passcode_save_size = 100;
    host_.passcode_offset = 90; // beyond the size: the record still fits whole
    LauncherModel &m = build();
    ASSERT_EQ(pvs_passcode_save(&m, "111122223333"), 1);
    Bytes now = read_file(save_);
    ASSERT_EQ(now.size(), 112u);
    EXPECT_EQ(Bytes(now.begin(), now.begin() + 90), Bytes(90, 0));
    EXPECT_FALSE(fs::exists(save_ + ".bak"));
    EXPECT_STREQ(m.passcode_text, "1111-2222-3333");
}

TEST_F(PasscodeTest, FailedReplaceLeavesTheSaveAsItWas)
{
    write_file(save_, old_save());
    LauncherModel &m = build();
    // The temporary copy cannot be created: a folder holds its name.
    fs::create_directory(save_ + ".tmp");
    EXPECT_EQ(pvs_passcode_save(&m, "1234-5678-1234"), 0);
    EXPECT_EQ(read_file(save_), old_save());
    EXPECT_STREQ(m.passcode_text, "");
}

TEST_F(PasscodeTest, TextFileHoldsTheCodeOnItsFirstLine)
{
    std::string text = path("code.txt");
    host_.passcode_save_path = nullptr;
    host_.passcode_text_path = text.c_str();
    write_text(text, "ABCD-1234\r\nsecond line\n");
    LauncherModel &m = build();
    EXPECT_STREQ(m.passcode_text, "ABCD-1234");
    // Anything goes in the text file; the file is replaced.
    ASSERT_EQ(pvs_passcode_save(&m, "9999 0000"), 1);
    Bytes now = read_file(text);
    EXPECT_EQ(std::string(now.begin(), now.end()), "9999 0000\n");
    EXPECT_STREQ(m.passcode_text, "9999 0000");
}

} // namespace
