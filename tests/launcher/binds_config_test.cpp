// The line-preserving config.ini setter, the SNES stores in config.ini, the
// two-player keybinds.ini and what the host's readers make of them.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/config/config.h"
#include "host/input/input.h"
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/model_accessors.h"
#include "platform/posix/exe_paths.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const ConsoleProfile *profile(const char *id)
{
    int n = 0;
    const ConsoleProfile *t = pvs_profile_table(&n);
    for (int i = 0; i < n; i++)
        if (std::string(t[i].id) == id)
            return &t[i];
    return nullptr;
}

void spill(const fs::path &p, const std::string &text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
}

class BindsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_ = dir_ / "config.ini";
        pvs_binds_set_config_path(config_.c_str());
    }
    void TearDown() override
    {
        pvs_binds_set_config_path(nullptr);
        desktop_set_module_path_override(nullptr);
        for (int p = 1; p <= 2; p++)
            pvs_binds_keybinds_reset_player(p);
    }
    testutil::TempDir dir_;
    fs::path config_;
};

TEST_F(BindsFiles, SetterChangesOnlyTheExpectedLines)
{
    spill(config_, "# Orvane settings\r\n"
                   "[General]\r\n"
                   "Autosave = 1\r\n"
                   "\r\n"
                   "[KeyMap]\r\n"
                   "Pause = Shift+P\r\n"
                   "  # Rewind = F8\r\n"
                   "Turbo = Tab\r\n"
                   "\r\n"
                   "[GamepadMap]\r\n"
                   "ControlsP2 = A, B\r\n"
                   "\r\n"
                   "[KeyMap]\r\n"
                   "pause=P\r\n"
                   "Extra = 1");
    ASSERT_EQ(pvs_binds_config_set("keymap", "Rewind", "F9"), 1);
    ASSERT_EQ(pvs_binds_config_set("KeyMap", "Pause", "Ctrl+Shift+P"), 1);
    ASSERT_EQ(pvs_binds_config_set("GamepadMap", "Controls", "DpadUp"), 1);
    ASSERT_EQ(pvs_binds_config_set("Controller.0300abc", "Name", "Pad\nOne\x01"), 1);
    // Every reader takes a key's last line, here in the repeated [KeyMap]:
    // that line changes (its key as written), the first copy stays. Every
    // line keeps its CRLF, and new lines get it too.
    EXPECT_EQ(slurp(config_), "# Orvane settings\r\n"
                              "[General]\r\n"
                              "Autosave = 1\r\n"
                              "\r\n"
                              "[KeyMap]\r\n"
                              "Pause = Shift+P\r\n"
                              "Rewind = F9\r\n"
                              "Turbo = Tab\r\n"
                              "\r\n"
                              "[GamepadMap]\r\n"
                              "ControlsP2 = A, B\r\n"
                              "Controls = DpadUp\r\n"
                              "\r\n"
                              "[KeyMap]\r\n"
                              "pause=Ctrl+Shift+P\r\n"
                              "Extra = 1\r\n"
                              "\r\n"
                              "[Controller.0300abc]\r\n"
                              "Name = PadOne\r\n");
    EXPECT_FALSE(fs::exists(config_.string() + ".tmp"));
}

// A line longer than the setter's 767 bytes is cut before the character
// that does not fit whole: "Name = " (7 bytes), 759 "x", then "é" (2 bytes)
// as bytes 767 and 768; with one "x" less the "é" fits and stays.
TEST_F(BindsFiles, SetterCutsALongLineOnACharacterBoundary)
{
    std::string value = std::string(759, 'x') + "\xc3\xa9" + "tail";
    ASSERT_EQ(pvs_binds_config_set("Controller.0300abc", "Name", value.c_str()), 1);
    EXPECT_EQ(slurp(config_), "[Controller.0300abc]\nName = " + std::string(759, 'x') + "\n");
    value = std::string(758, 'x') + "\xc3\xa9" + "tail";
    ASSERT_EQ(pvs_binds_config_set("Controller.0300abc", "Name", value.c_str()), 1);
    EXPECT_EQ(slurp(config_), "[Controller.0300abc]\nName = " + std::string(758, 'x') + "\xc3\xa9\n");
}

TEST_F(BindsFiles, SetterCreatesAMissingFileAndKeepsTheOldOneWhenItCannotWrite)
{
    ASSERT_EQ(pvs_binds_config_set("KeyMap", "Pause", nullptr), 1);
    EXPECT_EQ(slurp(config_), "[KeyMap]\nPause = \n");
    fs::path blocked = dir_ / "ro" / "config.ini";
    fs::create_directories(blocked.parent_path());
    spill(blocked, "[KeyMap]\r\nPause = P\r\n");
    fs::permissions(blocked.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    testing::internal::CaptureStderr();
    pvs_binds_set_config_path(blocked.c_str());
    int ok = pvs_binds_config_set("KeyMap", "Pause", "Q");
    std::string err = testing::internal::GetCapturedStderr();
    fs::permissions(blocked.parent_path(), fs::perms::owner_all);
    if (geteuid() != 0) {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(slurp(blocked), "[KeyMap]\r\nPause = P\r\n");
        EXPECT_NE(err.find("Could not write"), std::string::npos);
    }
}

// The plain INI setter (the NES keybinds.ini and any other plain file the
// launcher sets lines in): what each file becomes, written out by hand from
// the setter's rules (first section copy, first line of the key, names in
// any case, comment lines skipped, then a commented-out line of the key,
// else after the body's last non-blank line; LF line ends).
TEST_F(BindsFiles, PlainIniSetterCases)
{
    struct Case {
        const char *name, *before, *section, *key, *value, *after;
    };
    const Case cases[] = {
        {"a longer key is not the key", "[GamepadMap]\nControlsP2 = A\n", "GamepadMap", "Controls", "X",
         "[GamepadMap]\nControlsP2 = A\nControls = X\n"},
        {"a commented-out line comes back", "[KeyMap]\nPause = P\n  # Rewind = F8\nTurbo = Tab\n", "KeyMap",
         "Rewind", "F9", "[KeyMap]\nPause = P\nRewind = F9\nTurbo = Tab\n"},
        {"a comment is skipped before a live line", "[a]\n# k = 0\nk = 1\n", "a", "k", "2",
         "[a]\n# k = 0\nk = 2\n"},
        {"names in any case", "[PLAYER1]\nUP = I\n", "player1", "up", "J", "[PLAYER1]\nup = J\n"},
        {"no line feed at the end", "[a]\nk = 1", "a", "k", "2", "[a]\nk = 2\n"},
        {"CRLF becomes LF", "[a]\r\nk = 1\r\nj = 3\r\n", "a", "k", "2", "[a]\nk = 2\nj = 3\n"},
        {"a repeated header ends the first body", "[a]\nx = 1\n[b]\n[a]\nk = 1\n", "a", "k", "2",
         "[a]\nx = 1\nk = 2\n[b]\n[a]\nk = 1\n"},
        {"blank lines stay below", "[a]\nx = 1\n\n[b]\n", "a", "k", "2", "[a]\nx = 1\nk = 2\n\n[b]\n"},
        {"a blank body takes the line after its header", "[a]\n\n[b]\n", "a", "k", "2", "[a]\nk = 2\n\n[b]\n"},
        {"a missing section is appended", "[a]\nx = 1\n", "b", "k", "v", "[a]\nx = 1\n\n[b]\nk = v\n"},
        {"a missing file", nullptr, "b", "k", "v", "[b]\nk = v\n"},
        {"no value", "", "b", "k", nullptr, "[b]\nk = \n"},
        {"control characters dropped", "", "b", "k", "x\ny\x01", "[b]\nk = xy\n"},
        // Sentinel: the file is one line of 300 bytes that no reader takes.
        {"a line no reader takes is kept", nullptr, "a", "k", "2", nullptr},
    };
    std::string long_line = "[a]\nk = " + std::string(300, 'z') + "\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = dir_ / "keybinds.ini";
        fs::remove(path);
        std::string before = c.after ? (c.before ? c.before : "") : long_line;
        if (c.before || !c.after)
            spill(path, before);
        ASSERT_EQ(pvs_binds_ini_set(path.c_str(), c.section, c.key, c.value), 1);
        EXPECT_EQ(slurp(path), c.after ? std::string(c.after) : long_line + "k = 2\n");
    }
    // The long line was noted for the controls page; a file read again
    // without one takes the note back.
    EXPECT_EQ(pvs_binds_note_count(), 1);
    spill(dir_ / "keybinds.ini", "");
    ASSERT_EQ(pvs_binds_ini_set((dir_ / "keybinds.ini").c_str(), "a", "k", "1"), 1);
    EXPECT_EQ(pvs_binds_note_count(), 0);
    // Nothing to set, or nowhere to set it: nothing is written.
    EXPECT_EQ(pvs_binds_ini_set(nullptr, "a", "k", "1"), 0);
    EXPECT_EQ(pvs_binds_ini_set((dir_ / "x.ini").c_str(), "a", "", "1"), 0);
    EXPECT_FALSE(fs::exists(dir_ / "x.ini"));
    fs::create_directories(dir_ / "folder.ini");
    EXPECT_EQ(pvs_binds_ini_set((dir_ / "folder.ini").c_str(), "a", "k", "1"), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.ini"));
    // The folder is noted for the controls page until the name is read again
    // as a file.
    EXPECT_EQ(pvs_binds_note_count(), 1);
    fs::remove(dir_ / "folder.ini");
    EXPECT_EQ(pvs_binds_ini_set((dir_ / "folder.ini").c_str(), "a", "k", "1"), 1);
    EXPECT_EQ(pvs_binds_note_count(), 0);
}

// A controller's name is the launcher's own text, read and written whole:
// "Pad #2" stays "Pad #2" (a "#" starts a comment only in the game's keys).
TEST_F(BindsFiles, AControllerNameKeepsItsHash)
{
    spill(config_, "[Controller.0300abc]\nName = Old\n[KeyMap]\nPause = P\n");
    ASSERT_EQ(pvs_binds_config_set("Controller.0300abc", "Name", "Pad #2"), 1);
    EXPECT_EQ(slurp(config_), "[Controller.0300abc]\nName = Pad #2\n[KeyMap]\nPause = P\n");
    char name[64];
    ASSERT_EQ(pvs_binds_snes_read_controller_key("0300abc", "Name", name, sizeof name), 1);
    EXPECT_STREQ(name, "Pad #2");
}

// Restore Defaults takes a launcher key's line out of both files: a
// config.local.ini line of it would otherwise keep the old value in effect.
TEST_F(BindsFiles, ErasingAKeyTakesItOutOfBothFiles)
{
    testutil::ChangeDir here(dir_.path());
    spill(config_, "[Sound]\nMsu1Dir = a\n");
    spill(dir_ / "config.local.ini", "[Sound]\nMsu1Dir = b\n[GamepadMap]\nDeadzoneP2 = 9\n");
    config_files::Files files = config_files::read(config_.c_str());
    config_files::erase(files, config_files::named("Sound", "Msu1Dir"));
    config_files::erase(files, config_files::named("GamepadMap", "DeadzoneP2"));
    ASSERT_TRUE(config_files::write(files));
    EXPECT_EQ(slurp(config_), "[Sound]\n");
    EXPECT_EQ(slurp(dir_ / "config.local.ini"), "[Sound]\n[GamepadMap]\n");
}

TEST_F(BindsFiles, PadRowsReadInFileAndDisplayOrder)
{
    spill(config_, "[GamepadMap]\n# Controls = X\nControlsP2 = Y\ncontrols = A, B , , Lb # four\n");
    PvsPadRow row;
    pvs_binds_snes_read_pad_map(0, row);
    // As the host binds it: the places beyond the row's four names are unbound.
    const char *expect[12] = {"A", "B", "", "Lb", "", "", "", "", "", "", "", ""};
    for (int i = 0; i < 12; i++)
        EXPECT_STREQ(row[i], expect[i]) << i;
    pvs_binds_snes_pad_map_in_display_order(1, row);
    EXPECT_STREQ(row[0], "Y");
    for (int i = 1; i < 12; i++)
        EXPECT_STREQ(row[i], "") << i;
}

TEST_F(BindsFiles, PadButtonsFollowTheNameTable)
{
    LauncherModel m{};
    struct Case {
        int kind, index, direction;
        int stored;
        const char *name, *label;
    } cases[] = {{1, 0, 0, 1, "A", "A"},          {1, 9, 0, 1, "Lb", "L1"},
                 {1, 14, 0, 1, "DpadRight", "D-Pad Right"}, {1, 15, 0, 0, nullptr, nullptr},
                 {2, 4, 1, 1, "L2", "L2"},        {2, 5, 0, 1, "R2", "R2"},
                 {2, 2, 1, 0, nullptr, nullptr},  {2, 4, -1, 0, nullptr, nullptr},
                 {0, 0, 0, 1, "", "(unbound)"}};
    for (const Case &c : cases) {
        pvs_binds_snes_reset_pad_map(0);
        pvs_binds_cell(m.pad_label[0][6], "old");
        EXPECT_EQ(pvs_binds_snes_set_pad_button(&m, 0, 6, c.kind, c.index, c.direction), c.stored);
        PvsPadRow row;
        pvs_binds_snes_read_pad_map(0, row);
        EXPECT_STREQ(row[8], c.name ? c.name : "Y") << c.kind << "/" << c.index;
        EXPECT_STREQ(m.pad_label[0][6], c.label ? c.label : "old");
    }
}

// One pad button named in two places of a [GamepadMap] row: the game binds
// it to the later place only (a newer binding comes before an older one
// with as many buttons held), and the page shows just that: the earlier
// place reads "(unbound)". "Lb" and "L1" name one button.
TEST_F(BindsFiles, APadButtonInTwoPlacesIsBoundAndShownAtTheLaterOne)
{
    spill(config_, "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, A, Y, X, L1, Lb\n");
    testing::internal::CaptureStderr();
    config_read_file(config_.c_str());
    testing::internal::GetCapturedStderr();
    // File places 6 and 7 are the SNES A and B buttons, 10 and 11 L and R.
    EXPECT_EQ(config_lookup_joypad(kPad_A, 0), kCmd_Controls + 7);
    EXPECT_EQ(config_lookup_joypad(kPad_L1, 0), kCmd_Controls + 11);
    LauncherModel m{};
    pvs_binds_snes_pad_labels(&m, 0);
    // Display order: Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
    const char *shown[12] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "(unbound)", "A",
                             "Y",        "X",          "(unbound)",  "L1",          "Start",     "Back"};
    for (int i = 0; i < 12; i++)
        EXPECT_STREQ(m.pad_label[0][i], shown[i]) << i;
}

// Binding a pad button on the page moves it there: the place that named it
// before is unbound, so the game binds it where the user just put it, and
// the page shows the same.
TEST_F(BindsFiles, BindingAPadButtonMovesItWhereTheGameBindsIt)
{
    struct Case {
        bool row_in_file;
    } cases[] = {{false}, {true}};
    for (const Case &c : cases) {
        if (c.row_in_file)
            spill(config_, "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n");
        else
            spill(config_, "[Graphics]\nWindowScale = 3\n");
        LauncherModel m{};
        // Pad A (button 0) on the SNES A button (display 4); it was SNES B's.
        ASSERT_EQ(pvs_binds_snes_set_pad_button(&m, 0, 4, 1, 0, 0), 1);
        PvsPadRow row;
        pvs_binds_snes_read_pad_map(0, row);
        EXPECT_STREQ(row[6], "A") << c.row_in_file;
        EXPECT_STREQ(row[7], "") << c.row_in_file;
        EXPECT_STREQ(row[8], "Y") << c.row_in_file;
        EXPECT_STREQ(m.pad_label[0][4], "A");
        EXPECT_STREQ(m.pad_label[0][5], "(unbound)");
        testing::internal::CaptureStderr();
        config_read_file(config_.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(config_lookup_joypad(kPad_A, 0), kCmd_Controls + 6) << c.row_in_file;
        EXPECT_EQ(config_lookup_joypad(kPad_B, 0), 0) << c.row_in_file;
    }
}

// The binding files' size bound: a config.ini of exactly 1 MiB is read (its
// [GamepadMap] row counts), one byte more is not (the default row, and a
// note that says why); the host's keybinds.ini reader keeps the same bound.
TEST_F(BindsFiles, AFileOfExactlyOneMibIsReadOneByteMoreIsNot)
{
    const size_t mib = size_t(1) << 20;
    for (size_t extra : {size_t(0), size_t(1)}) {
        std::string text = "[GamepadMap]\nControls = B\n";
        text += std::string(mib + extra - text.size() - 1, '#') + "\n";
        ASSERT_EQ(text.size(), mib + extra);
        spill(config_, text);
        PvsPadRow row;
        pvs_binds_snes_read_pad_map(0, row);
        EXPECT_STREQ(row[0], extra ? "DpadUp" : "B") << extra;
        std::string notes;
        for (int i = 0; i < pvs_binds_note_count(); i++)
            notes += pvs_binds_note(i) + std::string("\n");
        EXPECT_EQ(notes.find("it is not read and is left as it is") != std::string::npos, extra == 1) << notes;

        std::string keys = "[player1]\na = K\n";
        keys += std::string(mib + extra - keys.size() - 1, '#') + "\n";
        ASSERT_EQ(keys.size(), mib + extra);
        fs::create_directories(dir_ / "game");
        spill(dir_ / "game" / "keybinds.ini", keys);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        keybinds_load((dir_ / "game" / "orvane_game").c_str());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(keybinds_get(1, 0), extra ? SDL_SCANCODE_X : SDL_SCANCODE_K) << extra;
        EXPECT_EQ(fs::file_size(dir_ / "game" / "keybinds.ini"), mib + extra);
    }
    // The note stays with the path until the file is read again: a small
    // file takes it back, so that no later page shows it.
    spill(config_, "[GamepadMap]\n");
    PvsPadRow row;
    pvs_binds_snes_read_pad_map(0, row);
    EXPECT_EQ(pvs_binds_note_count(), 0);
}

TEST_F(BindsFiles, ControllerSectionsAreReadCaseBlind)
{
    // The last line of a key counts, over every copy of the section.
    spill(config_, "[Controller.0300ABC]\n; note\nname = Wrong\n[controller.0300abc]\n NAME = My Pad \nDeadzone=\n");
    char out[8];
    EXPECT_EQ(pvs_binds_snes_read_controller_key("0300ABC", "Name", out, sizeof out), 1);
    EXPECT_STREQ(out, "My Pad");
    EXPECT_EQ(pvs_binds_snes_read_controller_key("0300ABC", "Deadzone", out, sizeof out), 0);
    EXPECT_EQ(pvs_binds_snes_read_controller_key("", "Name", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

// The bindings in effect are the game's: the last line of a row over
// config.ini then config.local.ini (in the working folder). The pages show
// that line and a change goes to it, in config.local.ini, which keeps its
// comments and line ends; config.ini stays byte for byte.
TEST_F(BindsFiles, RowsOfConfigLocalIniAreShownAndChangedThere)
{
    testutil::ChangeDir here(dir_.path());
    const std::string config = "[KeyMap]\nPause = j\n[GamepadMap]\nControls = A\n[Controller.g1]\nName = Main\n";
    spill(config_, config);
    spill("config.local.ini", "[KeyMap]\r\nPause = u ; mine\r\n[GamepadMap]\r\nControls = B, A\r\n"
                              "[Controller.g1]\r\nName = Local #1\r\n");
    LauncherModel m{};
    pvs_binds_snes_load_hotkey_labels(&m);
    EXPECT_STREQ(m.hotkey_label[2], "U");
    PvsPadRow row;
    pvs_binds_snes_read_pad_map(0, row);
    EXPECT_STREQ(row[0], "B");
    EXPECT_STREQ(row[1], "A");
    char name[32];
    EXPECT_EQ(pvs_binds_snes_read_controller_key("g1", "Name", name, sizeof name), 1);
    EXPECT_STREQ(name, "Local #1");

    pvs_binds_set_hotkey(&m, 2, SDLK_P, 0);
    pvs_binds_snes_set_pad_button(&m, 0, 1, 1, 2, 0); // Down on pad X
    pvs_binds_set_hotkey(&m, 4, SDLK_T, 0);           // Turbo: no line gives it yet
    EXPECT_EQ(slurp("config.local.ini"), "[KeyMap]\r\nPause = P ; mine\r\n[GamepadMap]\r\nControls = B, X\r\n"
                                         "[Controller.g1]\r\nName = Local #1\r\n");
    EXPECT_EQ(slurp(config_), "[KeyMap]\nPause = j\nTurbo = T\n[GamepadMap]\nControls = A\n[Controller.g1]\n"
                              "Name = Main\n");
}

TEST_F(BindsFiles, HotkeyTextsAndLabels)
{
    LauncherModel m{};
    spill(config_,
          "[KeyMap]\nPause = none\nTurbo = F2   # fast\nTurbo = F3 # the last line counts\n[Other]\nReset = X\n");
    pvs_binds_snes_load_hotkey_labels(&m);
    EXPECT_STREQ(m.hotkey_label[2], "(unbound)");
    EXPECT_STREQ(m.hotkey_label[4], "F3");
    EXPECT_STREQ(m.hotkey_label[1], "Ctrl+R");
    EXPECT_STREQ(m.hotkey_label[5], "");
    pvs_binds_set_hotkey(&m, 2, SDLK_P, SDL_KMOD_LCTRL | SDL_KMOD_RSHIFT);
    EXPECT_STREQ(m.hotkey_label[2], "Ctrl+Shift+P");
    pvs_binds_set_hotkey(&m, 4, 0, 0);
    EXPECT_STREQ(m.hotkey_label[4], "(unbound)");
    EXPECT_EQ(slurp(config_),
              "[KeyMap]\nPause = Ctrl+Shift+P\nTurbo = F2   # fast\nTurbo = None # the last line counts\n[Other]\nReset = X\n");
}

// A config.ini that is there but cannot be read (a FIFO at its name, a
// file over the 1 MiB a settings file holds, one this user may not read): a
// hotkey change leaves it as it is, the cell keeps what the files hold, and
// the note says which file and why. Mended, the next change is written and
// the note goes.
TEST_F(BindsFiles, AHotkeyChangeLeavesAConfigIniThatCannotBeReadAsItIs)
{
    const std::string text = "[KeyMap]\nReset = Ctrl+R\n";
    struct Case {
        const char *what;
        std::string why;  // said after "as the file "
    } cases[] = {
        {"fifo", "is a FIFO, socket or device, not a settings file"},
        {"too large", "holds 2097152 bytes, far more than a settings file holds (at most 1048576)"},
        {"no permission", "cannot be read (Permission denied)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        if (what == "no permission" && geteuid() == 0)
            continue;  // root reads any file
        fs::remove(config_);
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(config_.c_str(), 0644), 0);
        } else {
            spill(config_, text);
            if (what == "too large")
                fs::resize_file(config_, uintmax_t(2) << 20);
            else
                fs::permissions(config_, fs::perms(0));
        }
        LauncherModel m{};
        testing::internal::CaptureStderr();
        pvs_binds_set_hotkey(&m, 1, SDLK_T, 0);
        testing::internal::GetCapturedStderr();
        EXPECT_STRNE(m.hotkey_label[1], "T");
        EXPECT_STREQ(pvs_binds_config_write_note(),
                     ("config.ini: Reset was not changed, as the file " + c.why +
                      ". What is shown is what the file holds.")
                         .c_str());
        if (what == "fifo") {
            EXPECT_TRUE(fs::is_fifo(config_));
        } else if (what == "too large") {
            EXPECT_EQ(fs::file_size(config_), uintmax_t(2) << 20);
        } else {
            fs::permissions(config_, fs::perms(0644));
            EXPECT_EQ(slurp(config_), text);
        }

        fs::remove(config_);
        spill(config_, text);
        pvs_binds_set_hotkey(&m, 1, SDLK_T, 0);
        EXPECT_STREQ(m.hotkey_label[1], "T");
        EXPECT_EQ(slurp(config_), "[KeyMap]\nReset = T\n");
        EXPECT_STREQ(pvs_binds_config_write_note(), "");
    }
}

// Keys are named one way whatever config.ini holds: "Ctrl+", "Alt+",
// "Shift+" in that order, then SDL's name of the key.
// A key name the game does not know binds nothing there ("Unknown key"):
// the cell shows what the game runs, unbound, with the name marked "?"; a
// row that also lists a known key shows that key and the marked name.
TEST_F(BindsFiles, AnUnknownKeyNameShowsAsUnbound)
{
    LauncherModel m{};
    spill(config_, "[KeyMap]\nPause = Blorp\nReset = Ctrl+r, Blorp\nTurbo = Shift+Blorp\nPauseDimmed = None\n");
    pvs_binds_snes_load_hotkey_labels(&m);
    EXPECT_STREQ(m.hotkey_label[2], "(unbound: Blorp?)");
    EXPECT_STREQ(m.hotkey_label[1], "Ctrl+R, Blorp?");
    EXPECT_STREQ(m.hotkey_label[4], "(unbound: Shift+Blorp?)");
    EXPECT_STREQ(m.hotkey_label[3], "(unbound)");
}

TEST_F(BindsFiles, HotkeyLabelsNameKeysOneWay)
{
    struct Case {
        const char *written, *shown;
    } cases[] = {{"Ctrl+r", "Ctrl+R"},          {"Shift+p", "Shift+P"},     {"p", "P"},
                 {"Alt+Return", "Alt+Return"},  {"Keypad +", "Keypad +"},   {"shift+alt+w", "Alt+Shift+W"},
                 {"F1,  f2", "F1, F2"},         {"ctrl+Up", "Ctrl+Up"},     {"Bogus key", "(unbound: Bogus key?)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        LauncherModel m{};
        spill(config_, std::string("[KeyMap]\nReset = ") + c.written + "\n");
        pvs_binds_snes_load_hotkey_labels(&m);
        EXPECT_STREQ(m.hotkey_label[1], c.shown);
    }
}

// The keys config.ini binds twice, as the game's start reads them: a [KeyMap]
// row the file gives binds before the built-in rows it does not give.
TEST_F(BindsFiles, HotkeyClashesNameBothCommandsAndTheOneThatKeepsTheKey)
{
    struct Case {
        const char *keymap;
        std::vector<std::string> lines;
        int hotkey;  // the hotkey marked as clashing, -1 none
    } cases[] = {
        {"Fullscreen = F5\n",
         {"F5 is bound to both Fullscreen and Load state 5: only Fullscreen will use it."}, 0},
        {"Load = F1,F2,F3,F4,F5\nFullscreen = F5\n",
         {"F5 is bound to both Load state 5 and Fullscreen: only Load state 5 will use it."}, 0},
        {"Turbo = x\n", {"X is bound to both Fast-forward and Player 1 A: only Fast-forward will use it."}, 4},
        {"Pause = ctrl+R\n", {"Ctrl+R is bound to both Pause and Reset: only Pause will use it."}, 2},
        // Save states menu and rewind take a slot's key without a word.
        {"Rewind = F1\nSaveStateMenu = Shift+F2\n", {}, -1},
        {"Fullscreen = Alt+Return\nReset = Ctrl+r\n", {}, -1},
    };
    int f5_before = config_lookup_key(SDLK_F5, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keymap);
        spill(config_, std::string("[KeyMap]\n") + c.keymap);
        bool clashing[PVS_BINDS_HOTKEYS];
        EXPECT_EQ(pvs_binds_hotkey_clashes(0x7FFFu | (1u << 14) | (1u << 15), clashing), c.lines);
        for (int h = 0; h < PVS_BINDS_HOTKEYS; h++)
            EXPECT_EQ(clashing[h], h == c.hotkey || (c.hotkey == 2 && h == 1)) << h;
    }
    // A clash between two commands the grid does not show is not its to tell.
    spill(config_, "[KeyMap]\nToggleWidescreen = F3\n");
    bool clashing[PVS_BINDS_HOTKEYS];
    EXPECT_TRUE(pvs_binds_hotkey_clashes(0x7FFu, clashing).empty());
    // The game's own bindings are left as they were.
    EXPECT_EQ(config_lookup_key(SDLK_F5, 0), f5_before);
}

// Restore Defaults puts back, for every shown hotkey the file lists, the keys
// a fresh config.ini gives it; hotkeys it does not show stay.
TEST_F(BindsFiles, RestoringHotkeysWritesTheFreshKeys)
{
    LauncherModel m{};
    spill(config_, "[KeyMap]\nFullscreen = F5\nReset = None\nDisplayPerf = g\nOpenLauncher = F6\n[Sound]\nVolume = 40\n");
    pvs_binds_restore_hotkeys(&m, 0x7FFu);
    EXPECT_EQ(slurp(config_), "[KeyMap]\nFullscreen = Alt+Return\nReset = Ctrl+r\nDisplayPerf = f\nOpenLauncher = F6\n"
                              "[Sound]\nVolume = 40\n");
    EXPECT_STREQ(m.hotkey_label[0], "Alt+Return");
    EXPECT_STREQ(m.hotkey_label[1], "Ctrl+R");
    EXPECT_STREQ(m.hotkey_label[9], "F");
    // A shown hotkey with no key in a fresh config.ini gets "None".
    pvs_binds_restore_hotkeys(&m, 1u << 16);
    EXPECT_EQ(slurp(config_), "[KeyMap]\nFullscreen = Alt+Return\nReset = Ctrl+r\nDisplayPerf = f\nOpenLauncher = None\n"
                              "[Sound]\nVolume = 40\n");
}

TEST_F(BindsFiles, KeybindsFileFormatAndReader)
{
    fs::path kb = dir_ / "keybinds.ini";
    spill(kb, "[player2]\nA = Z\nb = none\nx = Bogus\n[player3]\na = K\n");
    testing::internal::CaptureStdout();
    pvs_binds_keybinds_locate((dir_ / "anything").c_str());
    pvs_binds_keybinds_save();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Keybinds] Loaded " + kb.string()), std::string::npos);
    EXPECT_NE(out.find("[Keybinds] Wrote " + kb.string()), std::string::npos);
    std::string text = slurp(kb);
    EXPECT_EQ(text.rfind("# Controller Keybinds\n# Edit values", 0), 0u);
    EXPECT_NE(text.find("[player1]\na       = X\nb       = Z\n"), std::string::npos);
    EXPECT_NE(text.find("select  = Right Shift\n"), std::string::npos);
    EXPECT_NE(text.find("l3      = None\nr3      = None\n\n[player2]\na       = Z\nb       = None\nx       = None\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n[player3]\na = K\n"), std::string::npos) << text;
}

// What the host reads after the launcher's changes: the hotkey, player 1's
// X on pad button 0, player 2's A on a key, player 3 untouched, from another
// working folder than the executable's.
TEST_F(BindsFiles, HostReadersSeeTheLaunchersBindings)
{
    fs::path exe_dir = dir_ / "game";
    fs::create_directories(exe_dir);
    spill(exe_dir / "keybinds.ini", "[player3]\na = K\n");
    desktop_set_module_path_override((exe_dir / "orvane_game").c_str());
    spill(config_, "[KeyMap]\nPause = Shift+P\n\n[GamepadMap]\nControlsP2 = A\n");
    LauncherModel m{};
    m.profile = profile("snes");
    ASSERT_NE(m.profile, nullptr);
    testing::internal::CaptureStdout();
    pvs_binds_load_all(&m, config_.c_str(), nullptr);
    pvs_binds_set_hotkey(&m, 2, SDLK_P, SDL_KMOD_LCTRL | SDL_KMOD_RSHIFT);
    pvs_binds_set_pad_binding(&m, 1, 6, 1, 0, 0); // display 6 = X
    pvs_binds_set_key(&m, 2, 4, SDL_SCANCODE_K);  // profile action 4 = A
    config_reload_key_map(config_.c_str());
    config_reload_gamepad_map(config_.c_str());
    keybinds_load((exe_dir / "orvane_game").c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(config_lookup_key(SDLK_P, SDL_KMOD_LCTRL | SDL_KMOD_RSHIFT), kCmd_Pause);
    EXPECT_EQ(config_lookup_key(SDLK_P, SDL_KMOD_LSHIFT), 0);
    EXPECT_EQ(config_lookup_joypad(kPad_A, 0), kCmd_Controls + 8);
    EXPECT_EQ(keybinds_get(2, 0), SDL_SCANCODE_K);
    EXPECT_EQ(keybinds_get(1, 0), SDL_SCANCODE_X);
    EXPECT_EQ(keybinds_get(3, 0), SDL_SCANCODE_K);
    EXPECT_STREQ(m.key_label[1][4], "K");
    EXPECT_STREQ(m.pad_label[0][6], "A");
    EXPECT_STREQ(m.hotkey_label[2], "Ctrl+Shift+P");
    EXPECT_NE(slurp(exe_dir / "keybinds.ini").find("[player3]\na = K\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::current_path() / "keybinds.ini.tmp"));
}

TEST_F(BindsFiles, OneDeviceGoesToPlayerOneOnlyAndASavedNameWins)
{
    spill(config_, "[Controller.03abc]\nControls = A, B\nDeadzone = 250\nName = Saved Pad\n");
    LauncherModel m{};
    m.profile = profile("snes");
    m.prefs.source[0] = m.prefs.source[1] = 2;
    PvsGamepadEntry pad{};
    pad.instance_id = 9;
    std::snprintf(pad.name, sizeof pad.name, "Device Name");
    std::snprintf(pad.guid, sizeof pad.guid, "03abc");
    pvs_binds_snes_sync_gamepads(&m, &pad, 1);
    EXPECT_STREQ(m.prefs.pad_guid[0], "03abc");
    EXPECT_STREQ(m.prefs.pad_guid[1], "");
    EXPECT_STREQ(m.player_pad_name[0], "Saved Pad");
    EXPECT_EQ(m.player_pad_index[0], 9);
    EXPECT_EQ(m.prefs.deadzone[0], 100);
    PvsPadRow row;
    pvs_binds_snes_read_pad_map(0, row);
    EXPECT_STREQ(row[0], "A");
    EXPECT_STREQ(row[2], "") << "the saved row names two buttons; the host binds no more";
    EXPECT_STREQ(m.pad_label[0][0], "A");
    pvs_binds_snes_sync_gamepads(&m, &pad, 1);
    EXPECT_STREQ(m.prefs.pad_guid[1], "");
}

TEST_F(BindsFiles, ProfileOperationsOnTheControllerSection)
{
    LauncherModel m{};
    m.profile = profile("snes");
    m.prefs.source[1] = 2;
    std::snprintf(m.prefs.pad_guid[1], sizeof m.prefs.pad_guid[1], "g2");
    std::snprintf(m.player_pad_name[1], sizeof m.player_pad_name[1], "Pad");
    m.prefs.deadzone[1] = -5;
    pvs_binds_snes_save_controller_profile(&m, 2);
    pvs_binds_snes_rename_controller(&m, 2, "New\r\nName");
    EXPECT_STREQ(m.player_pad_name[1], "NewName");
    EXPECT_EQ(slurp(config_), "[Controller.g2]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, "
                              "Y, X, Lb, Rb\nDeadzone = 0\nName = NewName\nNameCustom = 1\n");
    pvs_binds_snes_forget_controller(&m, 2);
    EXPECT_EQ(slurp(config_), "[Controller.g2]\nControls = \nDeadzone = \nName = \nNameCustom = 0\n");
    pvs_binds_snes_set_pad_button(&m, 1, 0, 1, 3, 0);
    std::string before = slurp(config_);
    pvs_binds_snes_apply_controller_profile(&m, 2);
    EXPECT_EQ(slurp(config_), before) << "an empty Controls leaves [GamepadMap] as it is";
    EXPECT_EQ(m.prefs.deadzone[1], 10);
    // Player 3 has no cells on the two-player form.
    pvs_binds_cell(m.key_label[2][0], "kept");
    pvs_binds_refresh_all_labels(&m);
    EXPECT_STREQ(m.key_label[2][0], "kept");
    EXPECT_STREQ(m.pad_label[1][0], "Y");
}

TEST(BindsTexts, SiblingPathsNamesAndLabels)
{
    char out[16];
    pvs_binds_sibling_path("a/b\\c.cfg", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "a/b\\input.ini");
    pvs_binds_sibling_path(nullptr, "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "input.ini");
    pvs_binds_sibling_path("x/", "", out, sizeof out);
    EXPECT_STREQ(out, "");
    pvs_binds_sibling_path("a_long_folder/", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "a_long_folder/i");
    char name[64];
    pvs_binds_default_controller_name("0301234", name, sizeof name);
    EXPECT_STREQ(name, "Controller 0301234");
    pvs_binds_default_controller_name("03000000de280000ff11000001000000", name, sizeof name);
    EXPECT_STREQ(name, "Controller \u202601000000");
    pvs_binds_default_controller_name("", name, sizeof name);
    EXPECT_STREQ(name, "Controller");
    char label[32];
    pvs_binds_key_label(515, label, sizeof label);
    EXPECT_STREQ(label, "Mouse3");
    pvs_binds_key_label(0, label, sizeof label);
    EXPECT_STREQ(label, "(unbound)");
    pvs_binds_pad_input_label(2, 0, -1, label, sizeof label);
    EXPECT_STREQ(label, "leftx-");
    pvs_binds_snes_button_label("rb", label, sizeof label);
    EXPECT_STREQ(label, "R1");
    pvs_binds_snes_button_label("Turbo", label, sizeof label);
    EXPECT_STREQ(label, "Turbo");
}

} // namespace
