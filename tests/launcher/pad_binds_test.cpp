// The pad profile store against real input.ini files in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "launcher/binds/pad_binds.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps carriage returns visible, which the CRLF test depends on. A file that cannot
// be opened reads as an empty string.
std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the whole file and writes the bytes as given, "\r\n" included. The stream closes on
// return, so the store then finds the complete text.
void put(const fs::path &p, const std::string &text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Expected byte for byte at the top of a file the store creates; the closing blank line belongs to
// it, so tests append "[mapping]" directly.
const char kPsxHeader[] = "; Cindral input mapping. PSX buttons are active when any listed\n"
                          "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                          "; [gamepads] lists previously used pads (guid = display name).\n"
                          "\n"
                          "[controller]\n"
                          "enabled = true\n"
                          "device = 0\n"
                          "deadzone = 3277\n"
                          "\n";

// The row order is the action number the tests pass to pad_binds_set_binding: 6 is cross, 9 is l2,
// 23 is rs_right. The first 16 rows are the ones a file without stick lines has; the eight stick
// directions must stay last.
const char *const kPsxRows[24][2] = {
    {"up", "dpup"},           {"down", "dpdown"},       {"left", "dpleft"},       {"right", "dpright"},
    {"triangle", "y"},        {"circle", "b"},          {"cross", "a"},           {"square", "x"},
    {"l1", "leftshoulder"},   {"l2", "lefttrigger"},    {"r1", "rightshoulder"}, {"r2", "righttrigger"},
    {"l3", "leftstick"},      {"r3", "rightstick"},     {"start", "start"},       {"select", "back"},
    {"ls_up", "lefty-"},      {"ls_down", "lefty+"},    {"ls_left", "leftx-"},    {"ls_right", "leftx+"},
    {"rs_up", "righty-"},     {"rs_down", "righty+"},   {"rs_left", "rightx-"},   {"rs_right", "rightx+"}};

// The [mapping] lines of the disc console defaults, with overrides.
std::string psx_rows(const std::map<std::string, std::string> &over = {})
{
    std::string out;
    char line[128];
    for (const auto &r : kPsxRows) {
        auto it = over.find(r[0]);
        // The name is padded to nine columns, so "up" gives "up        = dpup". An override whose
        // key matches no row is ignored without a message, so a misspelt one shows up only as a
        // failed comparison.
        std::snprintf(line, sizeof line, "%-9s = %s\n", r[0], it != over.end() ? it->second.c_str() : r[1]);
        out += line;
    }
    return out;
}

// Each test gets a new folder and so a new path, while the stores belong to the specs and not to
// the fixture. Tests that read or change profiles therefore call pad_binds_reload first, to work
// from their own file.
class PadBinds : public ::testing::Test {
protected:
    const PadBindsSpec *psx_ = pad_binds_psx_spec();
    const PadBindsSpec *n64_ = pad_binds_n64_spec();
    std::string path() const { return (dir_ / "input.ini").string(); }
    testutil::TempDir dir_;
};

TEST_F(PadBinds, NewDiscConsoleFileStartsWithTheHeader)
{
    // No file exists yet; the reload itself has to create it.
    ASSERT_NE(pad_binds_reload(psx_, path().c_str()), nullptr);
    EXPECT_EQ(slurp(path()), std::string(kPsxHeader) + "[mapping]\n" + psx_rows() + "\n");
    EXPECT_EQ(pad_binds_count(psx_, path().c_str()), 0);
    // A controller that was never saved still gets a deadzone, here 10.
    EXPECT_EQ(pad_binds_deadzone(psx_, path().c_str(), "abc"), 10);
}

TEST_F(PadBinds, EntriesAreWrittenInTheirSectionsAndTheForeignPartStays)
{
    pad_binds_reload(psx_, path().c_str());
    // The last argument is the deadzone; it comes back as "deadzone  = 25" in the entry below.
    pad_binds_set_auto_name(psx_, path().c_str(), "0300abcd", "Pad One", 25);
    // After the action number come the kind of source (1 a button, 2 an axis, 0 none), its number,
    // and for an axis the direction, where 1 is written as "+".
    pad_binds_set_binding(psx_, path().c_str(), "0300abcd", 6, 1, 3, 0);  // cross = y
    pad_binds_set_binding(psx_, path().c_str(), "0300abcd", 9, 2, 4, 1);  // l2 = lefttrigger+
    pad_binds_set_binding(psx_, path().c_str(), "0300abcd", 23, 0, 0, 0); // rs_right cleared
    // The header became foreign content: its lines stay, its blank lines go.
    std::string kept = "; Cindral input mapping. PSX buttons are active when any listed\n"
                       "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                       "; [gamepads] lists previously used pads (guid = display name).\n"
                       "[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n";
    // An entry is written with all 24 rows, not just the three changed ones; the other 21 carry
    // the defaults.
    std::string entry = "[mapping.0300abcd]\ndeadzone  = 25\nname_custom = 0\n" +
                        psx_rows({{"cross", "y"}, {"l2", "lefttrigger+"}, {"rs_right", "none"}}) + "\n";
    // A rewrite puts foreign lines first, then [gamepads], the shared [mapping] and last the
    // entries, whatever order the sections had before.
    EXPECT_EQ(slurp(path()), kept + "[gamepads]\n0300abcd = Pad One\n\n[mapping]\n" + psx_rows() + "\n" + entry);
    // Read back from the file.
    pad_binds_reload(psx_, path().c_str());
    char text[48];
    pad_binds_binding_text(psx_, path().c_str(), "0300abcd", 6, text, sizeof text);
    EXPECT_STREQ(text, "y");
    // The file holds "none" for this action, yet the text shown falls back to the shared row, so
    // the two differ on purpose.
    pad_binds_binding_text(psx_, path().c_str(), "0300abcd", 23, text, sizeof text);
    EXPECT_STREQ(text, "rightx+") << "an unbound entry source shows the [mapping] row";
    EXPECT_EQ(pad_binds_deadzone(psx_, path().c_str(), "0300abcd"), 25);
    pad_binds_forget(psx_, path().c_str(), "0300abcd");
    // Forgetting the last controller removes its section, its name line and the [gamepads] heading
    // as well, while the foreign lines stay.
    EXPECT_EQ(slurp(path()), kept + "[mapping]\n" + psx_rows() + "\n");
}

TEST_F(PadBinds, ForeignCrlfSectionKeepsOneLineEndPerLine)
{
    // The rows include ls_up, so opening leaves the file alone and set_auto_name makes the first
    // rewrite. A rewrite on open as well would already have dropped the blank line that the next
    // check expects. [runtime] stands after [mapping] to show that foreign sections are gathered
    // at the top.
    put(path(), "[controller]\r\nenabled = true\r\n\r\n[mapping]\r\n" + psx_rows() + "[runtime]\r\nx = 1\r\n");
    pad_binds_reload(psx_, path().c_str());
    pad_binds_set_auto_name(psx_, path().c_str(), "0300abcd", "Pad", 1);
    // A blank line holding only a CR stays once, as an empty line; a line
    // with nothing between two line feeds is dropped at the next rewrite.
    EXPECT_EQ(slurp(path()).rfind("[controller]\nenabled = true\n\n[runtime]\nx = 1\n[gamepads]\n", 0), 0u);
    // The deadzone was 1 and now runs from 0 to 9, so each call has a changed value to save.
    // Repeated saves would expose line ends that pile up a little at a time.
    for (int i = 0; i < 10; i++)
        pad_binds_set_auto_name(psx_, path().c_str(), "0300abcd", "Pad", i);
    std::string text = slurp(path());
    EXPECT_EQ(text.rfind("[controller]\nenabled = true\n[runtime]\nx = 1\n[gamepads]\n", 0), 0u) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(PadBinds, ReadingRulesAndRepairOnOpen)
{
    // up took down's default while down still holds it; a list keeps its
    // first source; NONE is unbound; sections are lower-cased.
    put(path(), "[MAPPING]\nUp = dpdown\ncross = x, b\nsquare = NONE\nl1 = disabled\nls_up = lefty-\n"
                "[mapping.0300ABCD]\nname = First\nname = Second\nDeadzone = 400\nname_custom = 1\n");
    pad_binds_reload(psx_, path().c_str());
    std::string text = slurp(path());
    // Read straight after the reload, so the repair was saved by opening alone. The up row is back
    // at dpup, since no override is given for it here, and "disabled" is written as "none" just
    // like "NONE".
    EXPECT_NE(text.find("[mapping]\n" + psx_rows({{"cross", "x"}, {"square", "none"}, {"l1", "none"}})), std::string::npos) << text;
    // The deadzone 400 is limited to 100, and both the key "Deadzone" and the guid are matched
    // without regard to case.
    EXPECT_NE(text.find("[mapping.0300abcd]\ndeadzone  = 100\nname_custom = 1\n"), std::string::npos) << text;
    char name[64];
    pad_binds_custom_name(psx_, path().c_str(), "0300abcd", name, sizeof name);
    // When a key is repeated, its first value counts.
    EXPECT_STREQ(name, "First");
    EXPECT_EQ(pad_binds_has_custom_name(psx_, path().c_str(), "0300abcd"), 1);
    // A user name is not replaced by a device name.
    pad_binds_set_auto_name(psx_, path().c_str(), "0300abcd", "Device", -1);
    pad_binds_custom_name(psx_, path().c_str(), "0300abcd", name, sizeof name);
    EXPECT_STREQ(name, "First");
}

TEST_F(PadBinds, FileWithoutStickLinesIsRewrittenWithAllActions)
{
    std::string old = "[mapping]\n";
    // Stops before ls_up, the first stick row. The lines are also unpadded, so the result below
    // can only come from a rewrite.
    for (int a = 0; a < 16; a++)
        old += std::string(kPsxRows[a][0]) + " = " + kPsxRows[a][1] + "\n";
    put(path(), old);
    pad_binds_reload(psx_, path().c_str());
    // With no foreign lines to keep, the rewrite starts with the header, and the result equals a
    // newly created file.
    EXPECT_EQ(slurp(path()), std::string(kPsxHeader) + "[mapping]\n" + psx_rows() + "\n");
    // A current file is not rewritten on open.
    put(path(), "[mapping]\nls_up = lefty-\n");
    // The single ls_up line is enough for the file to count as current, even though the other 23
    // actions are missing, and they are not filled in.
    pad_binds_reload(psx_, path().c_str());
    EXPECT_EQ(slurp(path()), "[mapping]\nls_up = lefty-\n");
}

TEST_F(PadBinds, SeventeenthControllerSurvivesARewrite)
{
    std::string text = "[gamepads]\n";
    // Gives guid100 to guid116, one more than the 16 entries the store takes, so guid116 is the
    // one left over.
    for (int i = 0; i < 17; i++)
        text += "guid" + std::to_string(100 + i) + " = Pad " + std::to_string(i) + "\n";
    text += "\n[mapping.guid116]\ncross = x\n";
    put(path(), text);
    pad_binds_reload(psx_, path().c_str());
    EXPECT_EQ(pad_binds_count(psx_, path().c_str()), 16);
    pad_binds_set_binding(psx_, path().c_str(), "guid100", 6, 1, 3, 0);
    std::string out = slurp(path());
    // The leftover section comes back as it was typed: one row without padding. Had it been loaded
    // as an entry it would have all 24 rows and read "cross     = x".
    EXPECT_NE(out.find("[mapping.guid116]\ncross = x\n"), std::string::npos) << out;
    EXPECT_NE(out.find("guid116 = Pad 16\n"), std::string::npos) << out;
    // A full store gives a new controller nothing.
    pad_binds_set_binding(psx_, path().c_str(), "newpad", 6, 1, 3, 0);
    // The whole file is compared, so neither a name line nor a section for newpad may appear, and
    // no other entry may have been pushed out.
    EXPECT_EQ(slurp(path()), out);
}

TEST_F(PadBinds, DisplayNamesOfSavedControllers)
{
    pad_binds_reload(psx_, path().c_str());
    pad_binds_set_auto_name(psx_, path().c_str(), "1234567", "Gamepad", -1);
    pad_binds_set_auto_name(psx_, path().c_str(), "0123456789abcdef", "", -1);
    // The line feed must go, because in the file it would end the name line and leave "[x]"
    // looking like a section; the brackets themselves are kept.
    pad_binds_set_custom_name(psx_, path().c_str(), "ffff0000", "Mine\n[x]");
    char guid[40], name[64];
    // Neither "Gamepad" nor an empty name is shown. A guid of 16 characters adds its last eight
    // after an ellipsis; one of seven adds nothing. The literal is split after the ellipsis bytes
    // because a hex escape would otherwise swallow the digits "89abcdef" too.
    struct Case {
        int n;
        const char *guid, *name;
    } cases[] = {{0, "1234567", "Controller"},
                 {1, "0123456789abcdef", "Controller \xe2\x80\xa6" "89abcdef"},
                 {2, "ffff0000", "Mine[x]"}};
    for (const auto &c : cases) {
        ASSERT_EQ(pad_binds_entry_at(psx_, path().c_str(), c.n, guid, sizeof guid, name, sizeof name), 1);
        EXPECT_STREQ(guid, c.guid);
        EXPECT_STREQ(name, c.name);
    }
    // The three entries are numbered 0 to 2, so 3 is the first number past the end.
    EXPECT_EQ(pad_binds_entry_at(psx_, path().c_str(), 3, guid, sizeof guid, name, sizeof name), 0);
}

TEST_F(PadBinds, N64SpecUsesItsWidthAndCheckRange)
{
    // dpad_up took dpad_down's default: repaired; a (outside 4..7) took b's: kept.
    put(path(), "[mapping]\na = b\ndpad_up = dpdown\n");
    pad_binds_reload(n64_, path().c_str());
    std::string text = slurp(path());
    // Keys are padded to 11 columns here, against nine for the disc console. A key must not be
    // longer than that: the subtraction is unsigned and would wrap. "stick_right" has exactly 11
    // characters and gets no padding.
    auto row = [](const std::string &key, const std::string &value) {
        return key + std::string(11 - key.size(), ' ') + " = " + value + "\n";
    };
    EXPECT_NE(text.find("[mapping]\n" + row("a", "b") + row("b", "b")), std::string::npos) << text;
    EXPECT_NE(text.find(row("dpad_up", "dpup")), std::string::npos) << text;
    // The file had no line for this action; the rewrite adds it with its default.
    EXPECT_NE(text.find(row("stick_right", "leftx+")), std::string::npos) << text;
    pad_binds_set_profile(n64_, path().c_str(), "aa", "N", 0, -5);
    // A deadzone of -5 is not stored; the entry reads as 15, where an unknown disc console pad
    // gives 10.
    EXPECT_EQ(pad_binds_deadzone(n64_, path().c_str(), "aa"), 15);
}

TEST_F(PadBinds, AFifthSpecGetsNoStore)
{
    // The specs are static so that their addresses stay valid after the test body has ended,
    // should a store still point to one.
    static const char *const kNames[] = {"x"};
    static const PadBindsSpec kThird = {kNames, nullptr, 1, 0, 5, 0, "", nullptr, 0};
    static const PadBindsSpec kFourth = {kNames, nullptr, 1, 0, 5, 0, "", nullptr, 0};
    static const PadBindsSpec kFifth = {kNames, nullptr, 1, 0, 7, 0, "", nullptr, 0};
    // The two real specs claim their stores first. If the made-up ones took the places before
    // them, a run in another order could leave psx_ or n64_ without a store.
    ASSERT_NE(pad_binds_store_for_spec(psx_), nullptr);
    ASSERT_NE(pad_binds_store_for_spec(n64_), nullptr);
    ASSERT_NE(pad_binds_store_for_spec(&kThird), nullptr);
    ASSERT_NE(pad_binds_store_for_spec(&kFourth), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pad_binds_open(&kFifth, path().c_str()), nullptr);
    // Without a store the answer comes from the spec itself; its 7 differs from the 5 of the other
    // two, so a value from a wrong spec would show.
    EXPECT_EQ(pad_binds_deadzone(&kFifth, path().c_str(), "g"), 7);
    pad_binds_set_binding(&kFifth, path().c_str(), "g", 0, 1, 0, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[pad_binds] no free store for spec "), std::string::npos) << err;
    EXPECT_NE(err.find(" \xe2\x80\x94 raise PVS_PAD_MAX_STORES\n"), std::string::npos) << err;
    // The binding set above had no store to go to, so it must not create a file either.
    EXPECT_FALSE(fs::exists(path()));
}

} // namespace

// Bytes the launcher does not know stay as the user wrote them: a source
// value with a tab and a control byte inside is written back unchanged, and
// a name cut to its 63 bytes ends before a character that does not fit.
TEST_F(PadBinds, RewriteKeepsTheUsersBytesAndWholeCharacters)
{
    // The limit of 63 bytes falls between the two bytes of the last character. Keeping the first
    // one alone would leave broken UTF-8, so 62 bytes remain.
    const std::string name = std::string(62, 'n') + "\xc3\xa9";  // 64 bytes, "é" last
    // The literal is split after "\x01" so that the following "2" stays a digit of the text and is
    // not read as part of the escape.
    put(path(), "[mapping.0300abcd]\nl3 = my\tstick\x01" "2\nname = " + name + "\nls_up = lefty-\n");
    pad_binds_reload(psx_, path().c_str());
    pad_binds_set_binding(psx_, path().c_str(), "0300abcd", 6, 1, 3, 0);  // cross = y
    std::string text = slurp(path());
    // Only the key is padded anew; the bytes after the equals sign are the user's, although they
    // name no known source.
    EXPECT_NE(text.find("\nl3        = my\tstick\x01" "2\n"), std::string::npos) << text;
    // The name was given inside the entry's section but is written back as its line under
    // [gamepads].
    EXPECT_NE(text.find("\n0300abcd = " + std::string(62, 'n') + "\n"), std::string::npos) << text;
    char out[64];
    pad_binds_custom_name(psx_, path().c_str(), "0300abcd", out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(62, 'n'));
    // A name given through the launcher is cut the same way.
    pad_binds_set_custom_name(psx_, path().c_str(), "0300abcd", (std::string(61, 'm') + "\xe2\x82\xac").c_str());
    // 61 bytes and a three-byte character make 64. Two of the three would fit within 63, so the
    // whole character is dropped.
    pad_binds_custom_name(psx_, path().c_str(), "0300abcd", out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(61, 'm'));
}
