// Every binding file, round trip: a change made through the launcher's setter
// reads back the same through the launcher's reader and, where the host
// reads the file too, through the host's. Each file is tried new and as a
// user left it after editing it by hand: a NUL byte, a carriage return inside
// a line, CRLF line ends, a key given twice, a section given twice and a
// header in another case. The values take in every key of the keyboard.
// Then random files (fixed seed, a few hundred per format, with headers
// missing their "]", short gamepad rows, comments, long lines and odd
// spacing): one random change through the setter must leave every other
// binding as the launcher and the host read it before.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/config/config.h"
#include "host/input/input.h"
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/console_binds.h"
#include "launcher/binds/pad_binds.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Every scancode SDL names, but the one whose name SDL reads back as another
// key (the second Return is named "Return").
std::vector<int> keyboard_now()
{
    // Scancode 0 is SDL_SCANCODE_UNKNOWN, so the scan starts at 1. The result is in rising
    // scancode order, which awkward_values and some_keys rely on when they pick entries by
    // position.
    std::vector<int> keys;
    for (int sc = 1; sc < SDL_SCANCODE_COUNT; sc++) {
        const char *name = SDL_GetScancodeName(SDL_Scancode(sc));
        // SDL gives an empty name for a scancode it has no name for. The second test drops a key
        // whose name belongs to another scancode: the files store names, so such a key could not
        // come back as itself.
        if (name && *name && SDL_GetScancodeFromName(name) == SDL_Scancode(sc))
            keys.push_back(sc);
    }
    return keys;
}

// The keys a hotkey capture hands over (no modifier alone), by key code, as
// SDL names them and reads the names back.
std::vector<int> hotkey_codes_now()
{
    std::vector<int> codes;
    for (int sc : keyboard_now()) {
        // The eight modifier scancodes from SDL_SCANCODE_LCTRL to SDL_SCANCODE_RGUI are
        // consecutive, so one range test leaves them out.
        if (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI)
            continue;
        // The key code is taken with no modifier held, so a letter key gives its plain code.
        // Modifiers reach a hotkey separately, through the mods argument of hotkey_case.
        SDL_Keycode k = SDL_GetKeyFromScancode(SDL_Scancode(sc), SDL_KMOD_NONE, false);
        const char *name = SDL_GetKeyName(k);
        // A key code must survive the way to its name and back, as hotkey labels are compared as
        // text made from SDL_GetKeyName. A key with no code in the current layout is dropped.
        if (k != SDLK_UNKNOWN && name && *name && SDL_GetKeyFromName(name) == k)
            codes.push_back(int(k));
    }
    return codes;
}

// Both lists as a test sees them. A test works them out afresh: SDL reads
// key names back through the keyboard of a video subsystem that an earlier
// test of the same process may have started. While GoogleTest lists the
// cases, before any test, they are worked out once: every start of the
// program lists them, whichever test it runs.
bool inside_a_test()
{
    // GoogleTest returns null here as long as no test is running, which is the case while the
    // parameter ranges and the test names below are worked out.
    return ::testing::UnitTest::GetInstance()->current_test_info() != nullptr;
}

// Gives the scancodes used as test values. Inside a test they are computed on each call; outside
// one the first result is kept for the process.
std::vector<int> keyboard()
{
    if (inside_a_test())
        return keyboard_now();
    // During listing, all_cases is built once for the size of the range and again for each test
    // name, and several of its cases ask for this list. The static spares the repeated walk over
    // the scancodes.
    static const std::vector<int> listed = keyboard_now();
    return listed;
}

// The key code counterpart of keyboard, with the same rule: fresh inside a test, kept once while
// the cases are listed. hotkey_case uses it because hotkeys are set by key code and not by
// scancode.
std::vector<int> hotkey_codes()
{
    if (inside_a_test())
        return hotkey_codes_now();
    static const std::vector<int> listed = hotkey_codes_now();
    return listed;
}

// The keys whose names the file formats also use for something else.
const int kAwkward[] = {SDL_SCANCODE_COMMA,     SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_EQUALS,
                        SDL_SCANCODE_KP_COMMA,  SDL_SCANCODE_KP_HASH,   SDL_SCANCODE_KP_EQUALS, SDL_SCANCODE_KP_PLUS,
                        SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_0,    SDL_SCANCODE_SPACE};

// Copies a label into a string of its own. The launcher lambda in hotkey_case needs that: its
// model is a local, and returning a bare pointer would leave std::function to build the string
// after the model is gone.
std::string text_of(const char *cell) { return cell; }

// Applies the length limit of a hotkey label to the expected text. "Ctrl+Alt+Shift+" takes 15 of
// the 31 characters, so 16 are left for the key name and a longer name is compared by its
// beginning.
std::string cell_cut(std::string s)
{
    if (s.size() > 31)
        s.resize(31);
    return s;
}

// One binding file and one binding in it.
struct Case {
    // Appears in failure messages and, stripped of everything but letters and digits, becomes the
    // test's name, so two cases must still differ after that stripping.
    std::string what;
    bool every = true;  // every value, in the hand-edited file; else the awkward ones
    std::string file;
    std::string hand_edited;          // the file as a user left it
    std::vector<std::string> kept;    // lines every rewrite keeps byte for byte
    // Cases whose file is rewritten with bare newlines keep this default even though their
    // hand_edited text uses CRLF; check looks for the kept lines with this ending.
    std::string line_end = "\n";      // how a kept line ends after a rewrite
    // Plain numbers whose meaning belongs to the case: a scancode, a key code, an index, or
    // several fields packed into one number. The lambdas of the same case must pack and unpack
    // them alike.
    std::vector<int> values;
    std::function<void(const std::string &path)> load;                 // the launcher's load at start
    // May also update an expected state that expect reads later, as pad_row_case does, so it has
    // to run before expect.
    std::function<void(const std::string &path, int v)> set;           // the launcher's setter
    // What the value reads back as: the number itself unless said otherwise.
    std::function<std::string(int v)> expect = [](int v) { return std::to_string(v); };
    // Must read the file again and not answer from memory, or a change that never reached the disk
    // would pass.
    std::function<std::string(const std::string &path, int v)> launcher;  // a fresh read by the launcher
    // Left empty where the case has no host reader to compare with; check then skips that step.
    std::function<std::string(const std::string &path, int v)> host;      // a fresh read by the host
};

// ---- config.ini ----

const std::string kConfig = "# settings\r\n"
                            "[General]\r\n"
                            "Autosave = 0\0x\r\n"s
                            "[keymap]\r\n"
                            "Pause = Q\r\n"
                            "Turbo = Tab\rx\r\n"
                            "Pause = W\r\n"
                            "[GamepadMap]\r\n"
                            "Controls = A, B, X, Y, Back, Start, DpadUp, DpadDown, DpadLeft, DpadRight, Lb, Rb\r\n"
                            "ControlsP2 = B, A, Y, X, Start, Back, DpadDown, DpadUp, DpadRight, DpadLeft, Rb, Lb\r\n"
                            "Controls = Rb, Rb, Rb, Rb, Rb, Rb, Rb, Rb, Rb, Rb, Rb, Rb\r\n"
                            "[KEYMAP]\r\n"
                            "Pause = E\r\n"
                            "[gamepadmap]\r\n"
                            "ControlsP2 = Lb, Lb, Lb, Lb, Lb, Lb, Lb, Lb, Lb, Lb, Lb, Lb\r\n"
                            "[Controller.0300ABCD]\r\n"
                            "Name = Old\r\n"
                            "Name = Older\r\n"
                            "[controller.0300abcd]\r\n"
                            "Name = Oldest\r\n";
// The last line of a key counts (the game binds it, the launcher shows and
// changes it): the earlier copies stay as they are.
const std::vector<std::string> kConfigKept = {
    "Autosave = 0\0x"s, "Turbo = Tab\rx", "Pause = Q", "Pause = W", "Name = Old", "Name = Older",
    "Controls = A, B, X, Y, Back, Start, DpadUp, DpadDown, DpadLeft, DpadRight, Lb, Rb",
    "ControlsP2 = B, A, Y, X, Start, Back, DpadDown, DpadUp, DpadRight, DpadLeft, Rb, Lb"};

// The host's settings as a fresh start reads them (config.local.ini is
// looked for in the working folder, the test's own).
void host_reads_config(const std::string &path)
{
    // The host may write warnings about the odd lines to stderr. They are captured and thrown away
    // so the test output stays readable. GoogleTest allows one capture of a stream at a time, so
    // callers must not be capturing stderr already.
    testing::internal::CaptureStderr();
    config_read_file(path.c_str());
    testing::internal::GetCapturedStderr();
}

// Builds the prefix of a hotkey label in the fixed order Ctrl, Alt, Shift. Each SDL mask covers
// the left and the right key, so SDL_KMOD_LCTRL with SDL_KMOD_LALT gives "Ctrl+Alt+". No modifier
// gives an empty prefix.
std::string modifiers_text(int mods)
{
    std::string t;
    if (mods & SDL_KMOD_CTRL)
        t += "Ctrl+";
    if (mods & SDL_KMOD_ALT)
        t += "Alt+";
    if (mods & SDL_KMOD_SHIFT)
        t += "Shift+";
    return t;
}

// Sets the Pause hotkey, which is number 2 for the launcher and command 67 for the host. The
// hand-edited file binds Pause to Q, W and E on three lines, so the host check also looks for
// bindings left over from them.
Case hotkey_case(int mods)
{
    Case c;
    c.what = "config.ini [KeyMap] Pause" + std::string(mods ? " with modifiers" : "");
    c.file = "config.ini";
    c.hand_edited = kConfig;
    c.kept = kConfigKept;
    c.line_end = "\r\n"; // config.ini keeps its line ends
    c.values = hotkey_codes();
    // The config.ini setters and readers are called without a path and work on the one given here,
    // so load has to come first. TearDown takes the path away again.
    c.load = [](const std::string &path) { pvs_binds_set_config_path(path.c_str()); };
    c.set = [mods](const std::string &, int v) { pvs_binds_set_hotkey(nullptr, 2, v, mods); };
    // The expected label is composed from SDL's own key name and then cut, so it follows the same
    // limit as the label read from the model.
    c.expect = [mods](int v) { return cell_cut(modifiers_text(mods) + SDL_GetKeyName(SDL_Keycode(v))); };
    c.launcher = [](const std::string &, int) {
        // A fresh model for each read, so the label comes from the load below and not from an
        // earlier value.
        LauncherModel m{};
        pvs_binds_snes_load_hotkey_labels(&m);
        return text_of(m.hotkey_label[2]);
    };
    // Pause on the key set and on no key the edited file gave it before.
    c.host = [mods, expect = c.expect](const std::string &path, int v) {
        host_reads_config(path);
        int command = config_lookup_key(uint32_t(v), uint16_t(mods));
        // Any other command, or none, is returned as text. It cannot equal the wanted label, so
        // check reports it together with the number that was found.
        if (command != 67)
            return "command " + std::to_string(command);
        // None of the file's old keys may still trigger Pause without modifiers. The key just set
        // is exempt, but only when it was set without modifiers: after setting Ctrl+Alt+Shift+Q,
        // plain Q must not pause.
        for (SDL_Keycode old : {SDLK_Q, SDLK_W, SDLK_E})
            if ((mods || int(old) != v) && config_lookup_key(old, 0) == 67)
                return "Pause also on " + std::string(SDL_GetKeyName(old));
        // The host yields a command and no label, so success is reported by returning the wanted
        // text itself. expect is a copy held by the lambda, because c no longer exists in this
        // function once it has returned.
        return expect(v);
    };
    return c;
}

// Gamepad names the launcher writes, by SDL button number; 15 and 16 are
// the triggers, 31 a cleared place.
const char *pad_name(int code)
{
    // Places 0 to 14 follow SDL's gamepad button numbers, and the two triggers, which SDL treats
    // as axes, are appended as 15 and 16. Reordering the table would break the joypad lookups,
    // which use the same index.
    static const char *const kNames[17] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",     "L3",
                                           "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "L2",
                                           "R2"};
    // Codes outside the table, such as 31, give an empty name, which is how a cleared place
    // appears in a row.
    return code >= 0 && code < 17 ? kNames[code] : "";
}

// Display order of a row on the controls pages to the file's order.
const int kDisplayToFile[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// Tests the twelve-name row of one player, 0 or 1. As the change of one place can clear others,
// the case keeps a model of the whole row and compares all twelve names after each change.
Case pad_row_case(int player)
{
    // The expected row, in the file's order. It is shared because load, set, expect and host are
    // separate lambdas that are copied with the Case, and they must go on seeing the same row.
    auto row = std::make_shared<std::array<std::string, 12>>();
    Case c;
    c.what = "config.ini [GamepadMap] " + std::string(player ? "ControlsP2" : "Controls");
    c.file = "config.ini";
    c.hand_edited = kConfig;
    c.kept = kConfigKept;
    c.line_end = "\r\n"; // config.ini keeps its line ends
    // A value packs the place and the button: d * 32 + code, with codes up to 31. Place 4 with the
    // left trigger is 4 * 32 + 15 = 143. Twelve places with 18 codes make 216 values.
    for (int d = 0; d < 12; d++)
        for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 31})
            c.values.push_back(d * 32 + code);
    c.load = [row, player](const std::string &path) {
        pvs_binds_set_config_path(path.c_str());
        // The row the launcher is expected to show when there is no file yet, in the file's order,
        // which differs from the display order of the controls page.
        static const char *const kDefault[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                  "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
        // The edited file's last row of the player counts.
        bool edited = fs::exists(path);
        // In the hand-edited text the last Controls line is twelve times Rb and the last
        // ControlsP2 line twelve times Lb, so a single name fills the starting model.
        for (int f = 0; f < 12; f++)
            (*row)[f] = edited ? (player ? "Lb" : "Rb") : kDefault[f];
    };
    c.set = [row, player](const std::string &, int v) {
        // Undoes the packing: 143 gives place 4 and code 15, which kDisplayToFile turns into field
        // 6 of the file's row.
        int d = v / 32, code = v % 32;
        // Kind 0 clears the place, 1 is a button and 2 an axis. The triggers, codes 15 and 16, are
        // passed as SDL's axes 4 and 5, whereas a button keeps its code as its index.
        int kind = code == 31 ? 0 : code >= 15 ? 2 : 1;
        int index = code == 15 ? 4 : code == 16 ? 5 : code;
        LauncherModel m{};
        pvs_binds_snes_set_pad_button(&m, player, d, kind, index, 1);
        // The game binds a pad button in one place of the row: another place
        // that named it is unbound.
        for (int f = 0; f < 12 && code != 31; f++)
            if (f != kDisplayToFile[d] && (*row)[f] == pad_name(code))
                (*row)[f] = "";
        (*row)[kDisplayToFile[d]] = pad_name(code);
    };
    // Ignores the value and prints the model, which is right only after set has updated it. Each
    // name is followed by a bar, so an empty place shows as "||" and cannot be mistaken for a
    // shorter row.
    c.expect = [row](int) {
        std::string out;
        for (const std::string &n : *row)
            out += n + "|";
        return out;
    };
    c.launcher = [player](const std::string &, int) {
        // Read from the file the config path points at, then printed in the same form as the model
        // so that the two strings can be compared directly.
        PvsPadRow file;
        pvs_binds_snes_read_pad_map(player, file);
        std::string out;
        for (int f = 0; f < 12; f++)
            out += std::string(file[f]) + "|";
        return out;
    };
    // The host binds field n of the row to the player's n-th control; a
    // button named once must give that control.
    c.host = [row, player](const std::string &path, int) {
        // Rebuilds the row as the host's lookups confirm it: a field that behaves as expected
        // contributes its name, any other the command found, which makes the string differ from
        // the wanted one.
        host_reads_config(path);
        std::string out;
        for (int f = 0; f < 12; f++) {
            const std::string &name = (*row)[f];
            int code = -1;
            // Finds the button code by name. An empty field matches none of the 17 names and stays
            // at -1, which means that there is nothing to look up.
            for (int k = 0; k < 17; k++)
                if (name == pad_name(k))
                    code = k;
            // A button named in several places can give one command at most, so the single fields
            // cannot be judged then. This happens with the edited file, whose rows start as one
            // repeated name.
            bool once = std::count(row->begin(), row->end(), name) == 1;
            // The second player's buttons follow the first player's 17, so Lb, code 9, of player 1
            // is looked up as 26.
            int command = code >= 0 ? config_lookup_joypad(code + player * 17, 0) : 0;
            // The commands of the rows are numbered from 1, twelve to a player in the file's
            // order: field 3 of the second player must give 1 + 12 + 3 = 16.
            bool right = !once || code < 0 || command == 1 + 12 * player + f;
            out += (right ? name : "command " + std::to_string(command)) + "|";
        }
        return out;
    };
    return c;
}

// Writes names containing characters that an ini file also uses as syntax: a comment sign, a
// comma, a semicolon, an equals sign and a whole section header. They must come back unchanged as
// the value.
Case controller_name_case()
{
    static const std::vector<std::string> kNames = {"Pad #1", "A, B; C = D", "[mapping]", "Left Stick #", "=", "x"};
    Case c;
    c.what = "config.ini [Controller.<guid>] Name";
    c.file = "config.ini";
    c.hand_edited = kConfig;
    c.kept = kConfigKept;
    c.line_end = "\r\n"; // config.ini keeps its line ends
    for (int i = 0; i < int(kNames.size()); i++)
        c.values.push_back(i);
    c.load = [](const std::string &path) { pvs_binds_set_config_path(path.c_str()); };
    c.set = [](const std::string &, int v) {
        // Written under the id in capitals and read back below in small letters. The edited file
        // holds the section in both forms, so writer and reader must agree on which line counts
        // regardless of case.
        pvs_binds_config_set("Controller.0300ABCD", "Name", kNames[size_t(v)].c_str());
    };
    c.expect = [](int v) { return kNames[size_t(v)]; };
    c.launcher = [](const std::string &, int) {
        // 64 bytes leave ample room for the names above, so a shortened result would show up as a
        // mismatch.
        char out[64];
        pvs_binds_snes_read_controller_key("0300abcd", "Name", out, sizeof out);
        return std::string(out);
    };
    return c;
}

// ---- The SNES keybinds.ini ----

Case keybinds_case(int player, int action)
{
    // One action of one player, numbered from 1. Actions follow the order of kGenericActions
    // further down: 2 is x, which the edited file repeats in and across sections, and 7 is select.
    Case c;
    c.what = "keybinds.ini player " + std::to_string(player) + " action " + std::to_string(action);
    c.file = "keybinds.ini";
    c.hand_edited = "# mine\r\n"
                    "[player1]\r\n"
                    "a = K\0\r\n"s
                    "b = Q\rx\r\n"
                    "x = W\r\n"
                    "x = E\r\n"
                    "[Player1]\r\n"
                    "x = R\r\n"
                    "[player2]\r\n"
                    "select = T\r\n"
                    "[player1]\r\n"
                    "x = Y\r\n"
                    "[player3]\r\n"
                    "a = U\r\n";
    // The lines that must survive. The [Player1] section with the capital P is among them together
    // with its x line, whereas the x lines of [player1] are not, since a rewrite may change those.
    c.kept = {"a = K\0"s, "b = Q\rx", "[Player1]", "x = R", "[player3]", "a = U"};
    c.values = keyboard();
    // The reader fills a table that lives as long as the process. Both players are reset first so
    // that bindings of an earlier case do not mix with what this file says.
    c.load = [](const std::string &path) {
        pvs_binds_keybinds_reset_player(1);
        pvs_binds_keybinds_reset_player(2);
        testing::internal::CaptureStdout();
        pvs_binds_keybinds_read(path.c_str());
        testing::internal::GetCapturedStdout();
    };
    // Changing a key takes two steps here: the table in memory first, then the whole file from
    // that table. Other bindings are therefore kept only if load read them into the table before.
    c.set = [player, action](const std::string &path, int v) {
        pvs_binds_keybinds_set(player, action, v);
        testing::internal::CaptureStdout();
        pvs_binds_keybinds_write(path.c_str());
        testing::internal::GetCapturedStdout();
    };
    c.launcher = [player, action](const std::string &path, int) {
        // Overwrites the place in memory before reading, so a value that was set but never written
        // cannot pass for one read from the file.
        pvs_binds_keybinds_set(player, action, -1);
        testing::internal::CaptureStdout();
        pvs_binds_keybinds_read(path.c_str());
        testing::internal::GetCapturedStdout();
        return std::to_string(pvs_binds_keybinds_get(player, action));
    };
    c.host = [player, action](const std::string &path, int) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The host is given the path of a program called "game" in the same folder, and not the
        // path of the binding file itself.
        keybinds_load((fs::path(path).parent_path() / "game").c_str());
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        return std::to_string(keybinds_get(player, action));
    };
    return c;
}

// ---- The other consoles' files ----

Case psx_case(int slot)
{
    // One of the two keys of the action cross, number 6 in kPsxActions, for the first player. The
    // edited file gives cross on several lines, some with a pair of keys and some with one.
    Case c;
    c.what = "disc console keybinds.ini cross slot " + std::to_string(slot);
    c.file = "keybinds.ini";
    c.hand_edited = "# mine\r\n"
                    "[player1]\r\n"
                    "triangle = A\r\n"
                    "circle = S\r\n"
                    "cross = X, Space\r\n"
                    "square = Z\r\n"
                    "l1 = Q\r\n"
                    "l2 = E\0\r\n"s
                    "r1 = W\r\n"
                    "r2 = R\rx\r\n"
                    "cross = C\r\n"
                    "ls_up = Up\r\n"
                    "[Player1]\r\n"
                    "cross = V\r\n"
                    "[player1]\r\n"
                    "cross = B, N\r\n";
    // The cross lines are left out because the rewrite may change or merge them. Only the two
    // lines with the odd characters are demanded back as they were.
    c.kept = {"l2 = E\0"s, "r2 = R\rx"};
    c.values = keyboard();
    // Mouse buttons share the number space of the keys and lie above SDL's scancodes, so they are
    // added to the keyboard list and tested through the same setter.
    for (int mouse = 513; mouse <= 517; mouse++)
        c.values.push_back(mouse);
    c.load = [](const std::string &path) { pvs_binds_psx_keys_load(path.c_str()); };
    c.set = [slot](const std::string &path, int v) { pvs_binds_psx_key_set(path.c_str(), 0, 6, slot, v); };
    // Loads the file again before asking, so the answer does not come from what the setter left in
    // memory.
    c.launcher = [slot](const std::string &path, int) {
        pvs_binds_psx_keys_load(path.c_str());
        return std::to_string(pvs_binds_psx_key_get(path.c_str(), 0, 6, slot));
    };
    return c;
}

// Tests button 4, which is a, of the first player, or camera action 6, which is zoom_in. Both
// kinds live in one file, in different sections.
Case nes_case(bool camera)
{
    Case c;
    c.what = camera ? "NES keybinds.ini camera zoom_in" : "NES keybinds.ini player 1 a";
    c.file = "keybinds.ini";
    c.hand_edited = "# NES\r\n"
                    "[Player1]\r\n"
                    "a = Z\r\n"
                    "b = X\0\r\n"s
                    "select = Q\rx\r\n"
                    "a = K\r\n"
                    "[camera]\r\n"
                    "zoom_in = Keypad +\r\n"
                    "zoom_in = Keypad -\r\n"
                    "[player1]\r\n"
                    "a = L\r\n"
                    "[CAMERA]\r\n"
                    "zoom_in = Keypad 5\r\n"
                    "[gamepad1]\r\n"
                    "a = a,b\r\n";
    // Where a key is given twice, the later copies must stay as they were. The first ones, "a = Z"
    // and "zoom_in = Keypad +", are not listed, because those are the lines a change may rewrite.
    c.kept = {"b = X\0"s, "select = Q\rx", "a = K", "a = L", "zoom_in = Keypad -", "zoom_in = Keypad 5", "[gamepad1]",
              "a = a,b"};
    c.values = keyboard();
    c.load = [](const std::string &path) { pvs_binds_nes_load(path.c_str()); };
    c.set = [camera](const std::string &path, int v) {
        if (camera)
            pvs_binds_nes_camera_key_set(path.c_str(), 6, v);
        else
            pvs_binds_nes_key_set(path.c_str(), 0, 4, v);
    };
    // One reload covers both kinds of binding; after it the getter that matches the case is asked.
    c.launcher = [camera](const std::string &path, int) {
        pvs_binds_nes_load(path.c_str());
        return std::to_string(camera ? pvs_binds_nes_camera_key_get(path.c_str(), 6)
                                     : pvs_binds_nes_key_get(path.c_str(), 0, 4));
    };
    return c;
}

// Device 0 is the keyboard, tested on input 0, A, in its first slot; device 1 is the pad, tested
// on input 8, L, in its second. The numbers follow kN64Inputs.
Case n64_case(int device)
{
    Case c;
    c.what = device ? "N64 input.cfg pad L slot 1" : "N64 input.cfg kb A slot 0";
    c.file = "input.cfg";
    c.hand_edited = "# mine\r\n"
                    "kb.A.0=key:5\r\n"
                    "pad.L.1=button:2\r\n"
                    "kb.A.0=key:6\r\n"
                    "pad.L.1=button:3\r\n"
                    "kb.B.0=key:7\0\r\n"s
                    "kb.Z.0=key:8\rx\r\n";
    c.kept = {"kb.B.0=key:7\0"s, "kb.Z.0=key:8\rx"};
    if (device == 0) {
        // Kind and value are packed as kind * 1000 + value, and kind 1 is a key. Scancodes stay
        // below 1000, so the two parts cannot run into each other.
        for (int k : keyboard())
            c.values.push_back(1000 + k);
    } else {
        // The six pad kinds of kN64Kinds, from "button" to "joyaxis-", with values from 0 to 31.
        // That makes 36 values, few enough for awkward_values to keep the whole list.
        for (int kind = 2; kind <= 7; kind++)
            for (int value : {0, 1, 5, 14, 15, 31})
                c.values.push_back(kind * 1000 + value);
    }
    int input = device ? 8 : 0, slot = device ? 1 : 0;
    c.load = [](const std::string &path) { pvs_binds_n64_cfg_load(path.c_str()); };
    c.set = [device, input, slot](const std::string &path, int v) {
        // Splits the value again: 7031 is kind 7, "joyaxis-", with value 31.
        pvs_binds_n64_cfg_set(path.c_str(), device, input, slot, v / 1000, v % 1000);
    };
    c.launcher = [device, input, slot](const std::string &path, int) {
        pvs_binds_n64_cfg_load(path.c_str());
        int kind = 0, value = 0;
        pvs_binds_n64_cfg_get(path.c_str(), device, input, slot, &kind, &value);
        // Packs the answer as the values were packed. A binding that is not found leaves 0, which
        // equals none of the tested values.
        return std::to_string(kind * 1000 + value);
    };
    return c;
}

// A gamepad source as SDL names it: the button, or the axis and its side.
std::string source_name(int v)
{
    // Numbers below 100 are SDL gamepad buttons. From 100 on they are axis sides, 100 + axis * 2 +
    // side, where an odd number is the negative side: 103 is axis 1, negative, and reads "lefty-".
    if (v < 100)
        return SDL_GetGamepadStringForButton(SDL_GamepadButton(v));
    int axis = (v - 100) / 2;
    return std::string(SDL_GetGamepadStringForAxis(SDL_GamepadAxis(axis))) + ((v - 100) % 2 ? "-" : "+");
}

// Binds one action of one pad in a profile store: b, number 1, for the N64 and cross, number 6,
// for the disc console. A profile is a section named after the pad's id.
Case pad_store_case(bool n64)
{
    Case c;
    const PadBindsSpec *spec = n64 ? pad_binds_n64_spec() : pad_binds_psx_spec();
    // The id is passed in capitals, while the edited file has one section header in capitals and
    // one in small letters. The change and the read must settle on the same profile all the same.
    const char *guid = n64 ? "ABCDEF0123" : "0300ABCD";
    int action = n64 ? 1 : 6;
    c.what = n64 ? "N64 input.ini b" : "disc console input.ini cross";
    c.file = "input.ini";
    std::string section = n64 ? "mapping.abcdef0123" : "mapping.0300abcd";
    std::string key = n64 ? "b" : "cross";
    std::string upper = n64 ? "MAPPING.ABCDEF0123" : "MAPPING.0300ABCD";
    c.hand_edited = "; mine\r\n"
                    "[controller]\r\n"
                    "enabled = true\0\r\n"s
                    "[" + upper + "]\r\n" +
                    key + " = x\r\n" + key + " = b\r\n"
                    "start = a\rx\r\n"
                    "ls_up = lefty-\r\n"
                    "[" + section + "]\r\n" +
                    key + " = y\r\n";
    // The lines inside the profile that name the tested action are not listed, as the store may
    // rewrite them. The line with a carriage return belongs to the same profile and must survive.
    c.kept = {"; mine", "[controller]", "enabled = true\0"s, "start = a\rx"};
    for (int button = 0; button < SDL_GAMEPAD_BUTTON_COUNT; button++)
        c.values.push_back(button);
    // Adds both sides of each axis in the packing that source_name and the setter below undo.
    for (int axis = 0; axis < SDL_GAMEPAD_AXIS_COUNT; axis++)
        for (int side = 0; side < 2; side++)
            c.values.push_back(100 + axis * 2 + side);
    c.load = [spec](const std::string &path) { pad_binds_reload(spec, path.c_str()); };
    c.set = [spec, guid, action](const std::string &path, int v) {
        // Kind 1 is a button and takes direction 0; kind 2 is an axis with direction -1 or 1. For
        // 103 the call gets kind 2, axis 1 and direction -1.
        if (v < 100)
            pad_binds_set_binding(spec, path.c_str(), guid, action, 1, v, 0);
        else
            pad_binds_set_binding(spec, path.c_str(), guid, action, 2, (v - 100) / 2, (v - 100) % 2 ? -1 : 1);
    };
    // The store is read back as text, so the expected value is SDL's name for the source and not
    // the number.
    c.expect = source_name;
    c.launcher = [spec, guid, action](const std::string &path, int) {
        pad_binds_reload(spec, path.c_str());
        char text[48];
        pad_binds_binding_text(spec, path.c_str(), guid, action, text, sizeof text);
        return std::string(text);
    };
    return c;
}

// Tests pad button B, number 5, or the key of A, number 4, for the first player. Keys and pad
// sources have separate lines in the same section.
Case genesis_case(bool pad)
{
    Case c;
    c.what = pad ? "Genesis settings.ini pad.B" : "Genesis settings.ini key.A";
    c.file = "settings.ini";
    c.hand_edited = "[video]\r\n"
                    "scale = 3\0\r\n"s
                    "[INPUT.P1]\r\n"
                    "key.A = 99\r\n"
                    "[input.p1]\r\n"
                    "key.A = 5\r\n"
                    "key.A = 6\r\n"
                    "key.B = 7\rx\r\n"
                    "pad.B = button:3\r\n"
                    "pad.B = button:4\r\n"
                    "[input.p1]\r\n"
                    "key.A = 8\r\n"
                    "pad.B = axis:2:-\r\n";
    // The duplicates that must stay: those in the header written in capitals, the second copies
    // within [input.p1] and the ones in its repetition. The first copies, "key.A = 5" and "pad.B =
    // button:3", may be changed.
    c.kept = {"scale = 3\0"s, "[INPUT.P1]", "key.A = 99", "key.A = 6", "key.B = 7\rx", "pad.B = button:4", "key.A = 8",
              "pad.B = axis:2:-"};
    if (pad) {
        for (int button = 0; button < 21; button++)
            c.values.push_back(1000 + button);
        // An axis is packed as 2000 + axis * 10 + (dir + 1), so its last digit is 0 for negative
        // and 2 for positive. Axis 3 positive is 2032.
        for (int axis = 0; axis < 6; axis++)
            for (int dir : {-1, 1})
                c.values.push_back(2000 + axis * 10 + (dir + 1));
    } else {
        c.values = keyboard();
    }
    c.load = [](const std::string &path) { pvs_binds_genesis_load(path.c_str()); };
    c.set = [pad](const std::string &path, int v) {
        // The thousands tell the kind. 2032 splits into 32 / 10 = 3 for the axis and 32 % 10 - 1 =
        // 1 for the direction.
        if (!pad)
            pvs_binds_genesis_key_set(path.c_str(), 0, 4, v);
        else if (v < 2000)
            pvs_binds_genesis_pad_set(path.c_str(), 0, 5, 1, v - 1000, 0);
        else
            pvs_binds_genesis_pad_set(path.c_str(), 0, 5, 2, (v - 2000) / 10, (v - 2000) % 10 - 1);
    };
    c.launcher = [pad](const std::string &path, int) {
        pvs_binds_genesis_load(path.c_str());
        if (!pad)
            return std::to_string(pvs_binds_genesis_key_get(path.c_str(), 0, 4));
        int kind = 0, index = 0, direction = 0;
        pvs_binds_genesis_pad_get(path.c_str(), 0, 5, &kind, &index, &direction);
        // Packs the answer like the values. An unbound pad button, with kind, index and direction
        // all 0, becomes 2001, which no tested value equals, so it is reported as a failure.
        return std::to_string(kind == 1 ? 1000 + index : 2000 + index * 10 + (direction + 1));
    };
    return c;
}

// Tests one of the two key slots of action 4, a. This file has no sections for its bindings: the
// action and the slot are part of the key.
Case gb_case(int slot)
{
    Case c;
    c.what = "GB runtime_prefs.ini a slot " + std::to_string(slot);
    c.file = "runtime_prefs.ini";
    c.hand_edited = "volume=3\r\n"
                    "keyboard.a.0=key:5\r\n"
                    "keyboard.a.1=key:10\r\n"
                    "keyboard.a.0=key:6\r\n"
                    "keyboard.a.1=key:11\r\n"
                    "keyboard.b.0=key:7\0\r\n"s
                    "keyboard.b.1=key:8\rx\r\n"
                    "[section]\r\n";
    // The second line of each slot must stay, so a change may rewrite only the first. The foreign
    // volume line and the header at the end must survive too.
    c.kept = {"volume=3", "keyboard.a.0=key:6", "keyboard.a.1=key:11", "keyboard.b.0=key:7\0"s,
              "keyboard.b.1=key:8\rx", "[section]"};
    // Keeps the values within 511, the same limit that the random GB changes below observe.
    for (int k : keyboard())
        if (k <= 511)
            c.values.push_back(k);
    c.load = [](const std::string &path) { pvs_binds_gb_load(path.c_str()); };
    c.set = [slot](const std::string &path, int v) { pvs_binds_gb_key_set(path.c_str(), 4, slot, v); };
    c.launcher = [slot](const std::string &path, int) {
        pvs_binds_gb_load(path.c_str());
        return std::to_string(pvs_binds_gb_key_get(path.c_str(), 4, slot));
    };
    return c;
}

// The position in this list is the test parameter. The list is built anew for the range, for each
// name and in each test, so its order must not depend on anything that changes between these
// calls.
std::vector<Case> all_cases()
{
    // Marks a case that is a variant of another, such as a second slot or added modifiers. It uses
    // the short list of values in the edited file too, which saves running the whole keyboard
    // again.
    auto some = [](Case c) {
        c.every = false;
        return c;
    };
    return {hotkey_case(0),     some(hotkey_case(SDL_KMOD_LCTRL | SDL_KMOD_LALT | SDL_KMOD_LSHIFT)),
            pad_row_case(0),    pad_row_case(1),
            controller_name_case(),
            keybinds_case(1, 2), some(keybinds_case(2, 7)),
            psx_case(0),        some(psx_case(1)),
            nes_case(false),    nes_case(true),
            n64_case(0),        n64_case(1),
            pad_store_case(false), pad_store_case(true),
            genesis_case(false), genesis_case(true),
            gb_case(0),         some(gb_case(1))};
}

// Looks for a complete line. The newline put in front of the text lets the first line match like
// the others, and the ending keeps "x = R" from matching the start of a longer line. A last line
// without a line end is not found.
bool holds_line(const std::string &text, const std::string &line, const std::string &end)
{
    return ("\n" + text).find("\n" + line + end) != std::string::npos;
}

// Launcher and host keep their bindings in tables of the process, not of the test. TearDown resets
// them so that a test does not start with what the previous one left behind.
class BindsRoundTrip : public ::testing::Test {
protected:
    void TearDown() override
    {
        pvs_binds_set_config_path(nullptr);
        pvs_binds_keybinds_reset_player(1);
        pvs_binds_keybinds_reset_player(2);
        // No test here creates none.ini, so the host is sent to a file without any of the tested
        // bindings. The folder is still there, as GoogleTest destroys the fixture's members after
        // TearDown.
        host_reads_config((dir_ / "none.ini").string());
    }
    testutil::TempDir dir_;
};

// Guards the tests below. The value lists come from a filter, and if that filter dropped a key
// with an awkward name, the round trips would pass without having tried it.
TEST_F(BindsRoundTrip, EveryKeyOfTheKeyboardIsAValue)
{
    std::vector<int> keys = keyboard();
    for (int k : kAwkward)
        EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << SDL_GetScancodeName(SDL_Scancode(k));
    // The same guard for key codes, which go through a filter of their own in hotkey_codes_now.
    std::vector<int> codes = hotkey_codes();
    for (SDL_Keycode k :
         {SDLK_COMMA, SDLK_HASH, SDLK_SEMICOLON, SDLK_EQUALS, SDLK_KP_COMMA, SDLK_KP_HASH, SDLK_KP_PLUS})
        EXPECT_NE(std::find(codes.begin(), codes.end(), int(k)), codes.end()) << SDL_GetKeyName(k);
}

// What went wrong with one value, or "" when it read back.
std::string check(Case &c, const std::string &path, int v, bool edited)
{
    // The order matters: set may update the state that expect prints, and both readers look at the
    // file that set has written.
    c.set(path, v);
    const std::string want = c.expect(v);
    std::string got = c.launcher(path, v);
    if (got != want)
        return "the launcher reads \"" + got + "\", not \"" + want + "\"";
    // Runs only for cases with a host reader, and assigns the host's answer to got so that the
    // message can show it.
    if (c.host && (got = c.host(path, v)) != want)
        return "the host reads \"" + got + "\", not \"" + want + "\"";
    // A new file has no lines of the user's to lose, so the kept lines are looked for in the
    // edited one only. This happens after each value, so the first change that damages a line is
    // the one reported.
    if (edited) {
        std::string text = testutil::read_text(path);
        for (const std::string &line : c.kept)
            if (!holds_line(text, line, c.line_end))
                return "a line was not kept as it was: \"" + line + "\"";
    }
    return "";
}

// The keys whose names a file uses for something else, and a few others,
// as values of a case.
std::vector<int> awkward_values(const Case &c)
{
    std::vector<int> few;
    for (size_t i = 0; i < c.values.size(); i++) {
        int v = c.values[i];
        // The first three values and the last are taken whatever they are, so the list is not
        // empty for cases whose values are not keys.
        bool awkward = i < 3 || i + 1 == c.values.size();
        // The same key can appear in three forms: as a scancode, as 1000 + scancode in the N64
        // case, or as a key code in the hotkey cases. A number that matches by chance merely adds
        // a value.
        for (int k : kAwkward)
            awkward = awkward || v == k || v == 1000 + k ||
                      v == int(SDL_GetKeyFromScancode(SDL_Scancode(k), SDL_KMOD_NONE, false));
        // Short lists are used whole. The 36 sources of the N64 pad pass, for example, while the
        // 216 values of a gamepad row are thinned out.
        if (awkward || c.values.size() <= 48)
            few.push_back(v);
    }
    return few;
}

// Adds an index into all_cases as the parameter. The Case itself is built in the test, so its key
// lists come from the keyboard as the test sees it.
class BindsRoundTripFormat : public BindsRoundTrip, public ::testing::WithParamInterface<int> {};

// Runs one case on a new file and then on the edited one, in separate folders. The values are
// written one after another into the same file, so each change starts from the result of the one
// before.
TEST_P(BindsRoundTripFormat, ReadsBackWhatTheSetterWrote)
{
    Case c = all_cases()[size_t(GetParam())];
    // The host looks in the working folder as well, so the test moves into its own empty folder to
    // keep other settings out of the result.
    testutil::ChangeDir here(dir_.path());
    for (bool edited : {false, true}) {
        fs::path dir = dir_ / (edited ? "edited" : "new");
        fs::create_directories(dir);
        std::string path = (dir / c.file).string();
        // In the first pass nothing is written here: load meets a path without a file, and the
        // first set has to create it.
        if (edited)
            testutil::write_text(path, c.hand_edited);
        // Called once, before the first change, as at the launcher's start. It also resets the
        // state a case keeps, such as the row in pad_row_case.
        c.load(path);
        int failures = 0;
        for (int v : edited && c.every ? c.values : awkward_values(c)) {
            std::string why = check(c, path, v, edited);
            if (why.empty())
                continue;
            ADD_FAILURE() << c.what << (edited ? " (edited by hand)" : " (new file)") << ", value " << v << ": "
                          << why;
            // A broken format tends to fail for many keys at once, so three reports are enough.
            // The counter belongs to one pass, and the edited file is tried even if the new one
            // failed.
            if (++failures == 3)
                break;
        }
    }
}

// GoogleTest does not accept spaces or punctuation in a parameter name, so only letters and digits
// are copied: "GB runtime_prefs.ini a slot 0" becomes "GBruntimeprefsiniaslot0".
std::string case_name(const ::testing::TestParamInfo<int> &info)
{
    std::string what = all_cases()[size_t(info.param)].what;
    std::string name;
    for (char ch : what)
        if (std::isalnum((unsigned char)ch))
            name += ch;
    return name;
}

// Range leaves out its upper end, so the indices run from 0 to the last case, and a case added to
// all_cases is picked up here by itself.
INSTANTIATE_TEST_SUITE_P(EveryBindingFile, BindsRoundTripFormat, ::testing::Range(0, int(all_cases().size())),
                         case_name);


// ---- Random files ----

namespace rnd {

using Bindings = std::map<std::string, std::string>;

// Describes one file format for the random test. launcher and host return maps from a binding's id
// to its value as text; an id that both maps contain must mean the same binding, as the two are
// compared by id.
struct Format {
    std::string what;
    std::string file;
    std::function<std::string(std::mt19937 &)> make;                        // a file as a user might leave it
    std::function<void(const std::string &path)> load;                      // the launcher's load at start
    std::function<Bindings(const std::string &path)> launcher;              // every binding, read afresh
    std::function<Bindings(const std::string &path)> host;                  // as the host reads them (or none)
    // One random change through the launcher's setter; expected becomes what
    // the launcher must read afterwards. False when the file offers none.
    std::function<bool(std::mt19937 &, const std::string &path, Bindings &expected)> change;
};

// Gives a number from 0 to n - 1, so n must be at least 1. The generator's sequence is fixed by
// the C++ standard but the distribution's is not, so another standard library may make other files
// from the same seed.
int pick(std::mt19937 &rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
// True for percent of the 100 equally likely draws; 0 never holds and 100 always does.
bool chance(std::mt19937 &rng, int percent) { return pick(rng, 100) < percent; }
// Returns a reference into v, which must not be empty. When a temporary vector is passed, the
// result has to be used or copied within the same statement.
template <class T> const T &one_of(std::mt19937 &rng, const std::vector<T> &v) { return v[size_t(pick(rng, int(v.size())))]; }

// Leaves 85 of 100 names alone and gives the letters of the others a random case one by one, so
// readers must match names without regard to case.
std::string mixed_case(std::mt19937 &rng, std::string s)
{
    if (chance(rng, 85))
        return s;
    for (char &c : s)
        c = char(chance(rng, 50) ? std::toupper((unsigned char)c) : std::tolower((unsigned char)c));
    return s;
}

// A file of the given lines with the odd things users leave in them.
struct Builder {
    // A reference, so the builder advances the test's own generator. That also lets text, a const
    // method, make further draws.
    std::mt19937 &rng;
    std::vector<std::string> lines;

    void header(const std::string &name)
    {
        // Of 100 headers about 8 lack the closing bracket and 4 are indented; the others are well
        // formed, some of them in mixed case.
        int k = pick(rng, 100);
        if (k < 8)
            lines.push_back("[" + name);  // its "]" forgotten
        else if (k < 12)
            lines.push_back("  [" + name + "]");
        else
            lines.push_back("[" + mixed_case(rng, name) + "]");
    }
    void entry(const std::string &key, const std::string &value, const char *sep = nullptr)
    {
        // Separators with and without spaces and tabs. A caller passes sep to fix one, as the GB
        // and N64 makers mostly do for their "key=value" lines.
        static const std::vector<std::string> kSeps = {" = ", "=", " =", "= ", "\t=\t", "   =  "};
        std::string line = (chance(rng, 10) ? "  " : "") + key + (sep ? sep : one_of(rng, kSeps)) + value;
        // About 6 and 3 of 100 lines are commented out with one of the two signs, and 3 get a tail
        // of 260 spaces and an x. Readers must agree on what becomes of them.
        int k = pick(rng, 100);
        if (k < 6)
            line = "# " + line;
        else if (k < 9)
            line = "; " + line;
        else if (k < 12)
            line += std::string(260, ' ') + "x";  // longer than readers take
        lines.push_back(line);
    }
    void noise()
    {
        // Blank lines, comments and fragments that carry no binding. The empty line is listed
        // twice so that it comes up more often.
        static const std::vector<std::string> kNoise = {"", "", "   ", "\t", "# a note", "; a note", "junk line",
                                                        "[", "[]", "=", "= value"};
        lines.push_back(one_of(rng, kNoise));
    }
    std::string text() const
    {
        std::string out;
        // Drawn once, so a file has one kind of line end throughout.
        bool crlf = pick(rng, 4) == 0;
        for (size_t i = 0; i < lines.size(); i++) {
            out += lines[i];
            // One file in four ends without a line end after its last line, which a setter that
            // appends has to cope with.
            if (i + 1 < lines.size() || pick(rng, 4) != 0)
                out += crlf ? "\r\n" : "\n";
        }
        return out;
    }
};

// Some keys of the keyboard by SDL's name, a few awkward ones among them.
std::vector<int> some_keys()
{
    // A mixed sample: each seventh key of the keyboard, then the awkward ones. A key may be in it
    // twice, which only makes it a little more likely.
    std::vector<int> keys;
    std::vector<int> all = keyboard();
    for (size_t i = 0; i < all.size(); i += 7)
        keys.push_back(all[i]);
    for (int k : kAwkward)
        keys.push_back(k);
    return keys;
}

std::string key_text(std::mt19937 &rng)
{
    static const std::vector<int> keys = some_keys();
    // 6 of 100 draws give "None" and 3 a name that SDL does not know; the rest are names from the
    // sample, some in mixed case.
    int k = pick(rng, 100);
    if (k < 6)
        return "None";
    if (k < 9)
        return "NoSuchKey";
    return mixed_case(rng, SDL_GetScancodeName(SDL_Scancode(one_of(rng, keys))));
}

// Draws the key for a change from the same sample that the files are made of, so a change often
// meets a key that the file already uses.
int random_key(std::mt19937 &rng)
{
    static const std::vector<int> keys = some_keys();
    return one_of(rng, keys);
}

// ---- The generic keybinds.ini (launcher and game) ----

const char *const kGenericActions[16] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                         "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};

// The table format shared with the host. The launcher shows two players with 16 actions and the
// host eight players with 12, so the overlap is compared directly and the rest of the host's view
// must simply stay unchanged.
Format generic()
{
    Format f;
    f.what = "generic keybinds.ini";
    f.file = "keybinds.ini";
    f.make = [](std::mt19937 &rng) {
        Builder b{rng, {}};
        // Between 4 and 33 lines. Two in ten are headers, six are entries and two are noise, so
        // entries also turn up before the first header and in repeated sections.
        for (int n = pick(rng, 30) + 4; n > 0; n--) {
            int k = pick(rng, 10);
            if (k < 2)
                b.header(one_of(rng, std::vector<std::string>{"player1", "player2", "player3", "player9", "other"}));
            else if (k < 8)
                b.entry(mixed_case(rng, kGenericActions[pick(rng, 16)]), key_text(rng));
            else
                b.noise();
        }
        return b.text();
    };
    // Resets both players before reading, so what is missing in the file shows the state after a
    // reset and not a leftover of the previous file.
    auto read = [](const std::string &path) {
        pvs_binds_keybinds_reset_player(1);
        pvs_binds_keybinds_reset_player(2);
        pvs_binds_keybinds_read(path.c_str());
    };
    f.load = read;
    f.launcher = [read](const std::string &path) {
        read(path);
        Bindings out;
        for (int p = 1; p <= 2; p++)
            for (int a = 0; a < 16; a++)
                out["p" + std::to_string(p) + "." + kGenericActions[a]] = std::to_string(pvs_binds_keybinds_get(p, a));
        return out;
    };
    f.host = [](const std::string &path) {
        keybinds_load((fs::path(path).parent_path() / "game").c_str());
        Bindings out;
        // Goes beyond the launcher's two players on purpose: a rewrite by the launcher must not
        // lose the bindings of players it does not show.
        for (int p = 1; p <= 8; p++)
            for (int a = 0; a < 12; a++)
                out["p" + std::to_string(p) + "." + kGenericActions[a]] = std::to_string(keybinds_get(p, a));
        return out;
    };
    f.change = [](std::mt19937 &rng, const std::string &path, Bindings &expected) {
        int p = 1 + pick(rng, 2), a = pick(rng, 16), key = random_key(rng);
        pvs_binds_keybinds_set(p, a, key);
        pvs_binds_keybinds_write(path.c_str());
        // Only this entry changes. In this format a key may sit on several actions, so setting it
        // on one takes it from none of the others.
        expected["p" + std::to_string(p) + "." + kGenericActions[a]] = std::to_string(key);
        return true;
    };
    return f;
}

// ---- The disc console's keybinds.ini ----

const char *const kPsxActions[24] = {"up",     "down",    "left",    "right",    "triangle", "circle",
                                     "cross",  "square",  "l1",      "l2",       "r1",       "r2",
                                     "l3",     "r3",      "start",   "select",   "ls_up",    "ls_down",
                                     "ls_left", "ls_right", "rs_up", "rs_down",  "rs_left",  "rs_right"};

// Has two keys per action, separated by a comma in the file. No host reader is given, so the
// launcher is compared with itself before and after the change.
Format psx()
{
    Format f;
    f.what = "disc console keybinds.ini";
    f.file = "keybinds.ini";
    f.make = [](std::mt19937 &rng) {
        Builder b{rng, {}};
        for (int n = pick(rng, 30) + 4; n > 0; n--) {
            int k = pick(rng, 10);
            if (k < 2)
                b.header(one_of(rng, std::vector<std::string>{"player1", "player2", "player5", "player6", "mouse"}));
            else if (k < 8)
                b.entry(mixed_case(rng, kPsxActions[pick(rng, 24)]),
                        key_text(rng) + (chance(rng, 40) ? ", " + key_text(rng) : ""));
            else
                b.noise();
        }
        return b.text();
    };
    f.load = [](const std::string &path) { pvs_binds_psx_keys_load(path.c_str()); };
    f.launcher = [](const std::string &path) {
        pvs_binds_psx_keys_load(path.c_str());
        // The id is player, action and slot, such as "0.cross.1" for the second key of the first
        // player's cross.
        Bindings out;
        for (int p = 0; p < PVS_PSX_KEY_PLAYERS; p++)
            for (int a = 0; a < PVS_PSX_KEY_ACTIONS; a++)
                for (int s = 0; s < 2; s++)
                    out[std::to_string(p) + "." + kPsxActions[a] + "." + std::to_string(s)] =
                        std::to_string(pvs_binds_psx_key_get(path.c_str(), p, a, s));
        return out;
    };
    f.change = [](std::mt19937 &rng, const std::string &path, Bindings &expected) {
        int p = pick(rng, PVS_PSX_KEY_PLAYERS), a = pick(rng, PVS_PSX_KEY_ACTIONS), s = pick(rng, 2);
        int key = random_key(rng);
        pvs_binds_psx_key_set(path.c_str(), p, a, s, key);
        std::string id = std::to_string(p) + "." + kPsxActions[a] + ".";
        // The other key of the action, when it was this key, is cleared.
        if (expected[id + std::to_string(1 - s)] == std::to_string(key))
            expected[id + std::to_string(1 - s)] = "0";
        expected[id + std::to_string(s)] = std::to_string(key);
        return true;
    };
    return f;
}

// ---- The NES keybinds.ini ----

const char *const kNesButtons[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char *const kNesCamera[12] = {"look_up",   "look_down",  "look_left", "look_right",     "roll_left",      "roll_right",
                                    "zoom_in",   "zoom_out",   "sprite_smaller", "sprite_larger", "reset", "toggle"};

// Player buttons and camera actions share one file. The maker draws section and key independently,
// so camera names also land in player sections and the other way round, where they must not count
// as bindings of that section.
Format nes()
{
    Format f;
    f.what = "NES keybinds.ini";
    f.file = "keybinds.ini";
    f.make = [](std::mt19937 &rng) {
        Builder b{rng, {}};
        for (int n = pick(rng, 30) + 4; n > 0; n--) {
            int k = pick(rng, 10);
            if (k < 2)
                b.header(one_of(rng, std::vector<std::string>{"player1", "player2", "player4", "camera", "gamepad1"}));
            else if (k < 6)
                b.entry(mixed_case(rng, kNesButtons[pick(rng, 8)]), key_text(rng));
            else if (k < 8)
                b.entry(mixed_case(rng, kNesCamera[pick(rng, 12)]), key_text(rng));
            else
                b.noise();
        }
        return b.text();
    };
    f.load = [](const std::string &path) { pvs_binds_nes_load(path.c_str()); };
    f.launcher = [](const std::string &path) {
        pvs_binds_nes_load(path.c_str());
        Bindings out;
        for (int p = 0; p < 4; p++)
            for (int b = 0; b < 8; b++)
                out[std::to_string(p) + "." + kNesButtons[b]] = std::to_string(pvs_binds_nes_key_get(path.c_str(), p, b));
        for (int c = 0; c < 12; c++)
            out[std::string("camera.") + kNesCamera[c]] = std::to_string(pvs_binds_nes_camera_key_get(path.c_str(), c));
        return out;
    };
    f.change = [](std::mt19937 &rng, const std::string &path, Bindings &expected) {
        int key = random_key(rng);
        // One change in four goes to the camera section, the others to one of the four players.
        if (chance(rng, 25)) {
            int c = pick(rng, 12);
            pvs_binds_nes_camera_key_set(path.c_str(), c, key);
            expected[std::string("camera.") + kNesCamera[c]] = std::to_string(key);
        } else {
            int p = pick(rng, 4), b = pick(rng, 8);
            pvs_binds_nes_key_set(path.c_str(), p, b, key);
            expected[std::to_string(p) + "." + kNesButtons[b]] = std::to_string(key);
        }
        return true;
    };
    return f;
}

// ---- The GB runtime_prefs.ini ----

const char *const kGbActions[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};

// Bindings are flat keys with an action and a slot. This is the one format here in which setting a
// key can clear bindings of other actions.
Format gb()
{
    Format f;
    f.what = "GB runtime_prefs.ini";
    f.file = "runtime_prefs.ini";
    f.make = [](std::mt19937 &rng) {
        Builder b{rng, {}};
        for (int n = pick(rng, 30) + 4; n > 0; n--) {
            int k = pick(rng, 10);
            if (k < 1)
                b.header(one_of(rng, std::vector<std::string>{"input", "video"}));
            else if (k < 8) {
                // Slot 2 is written although the launcher shows only 0 and 1, so files contain
                // lines that look like bindings but lie outside its range.
                std::string key = std::string("keyboard.") + kGbActions[pick(rng, 8)] + "." + std::to_string(pick(rng, 3));
                // About 15 of 100 values are not a usable key: the word none, a number that is
                // missing or is no number, or another kind of source.
                std::string value = chance(rng, 85) ? "key:" + std::to_string(random_key(rng) % 600)
                                                    : one_of(rng, std::vector<std::string>{"none", "key:", "key:x", "pad:3"});
                b.entry(chance(rng, 90) ? key : mixed_case(rng, key), value, chance(rng, 70) ? "=" : nullptr);
            } else {
                b.noise();
            }
        }
        return b.text();
    };
    f.load = [](const std::string &path) { pvs_binds_gb_load(path.c_str()); };
    f.launcher = [](const std::string &path) {
        pvs_binds_gb_load(path.c_str());
        Bindings out;
        for (int a = 0; a < 8; a++)
            for (int s = 0; s < 2; s++)
                out[std::string(kGbActions[a]) + "." + std::to_string(s)] =
                    std::to_string(pvs_binds_gb_key_get(path.c_str(), a, s));
        return out;
    };
    f.change = [](std::mt19937 &rng, const std::string &path, Bindings &expected) {
        int a = pick(rng, 8), s = pick(rng, 2), key = random_key(rng);
        // Scancodes above 511 are replaced by G, so the setter is called within the range that the
        // GB case above uses too.
        if (key > 511)
            key = SDL_SCANCODE_G;
        pvs_binds_gb_key_set(path.c_str(), a, s, key);
        // A key bound once: it leaves any other place that held it.
        for (auto &e : expected)
            if (e.second == std::to_string(key))
                e.second = "0";
        // Has to follow the loop, which would otherwise clear the new binding along with the old
        // ones. If "a.0" holds 5 and "up.1" is set to 5, "a.0" becomes 0 and "up.1" reads 5.
        expected[std::string(kGbActions[a]) + "." + std::to_string(s)] = std::to_string(key);
        return true;
    };
    return f;
}

// ---- The N64 input.cfg ----

const char *const kN64Inputs[18] = {"A",         "B",          "Z",      "START",   "DPAD_UP",    "DPAD_DOWN",
                                    "DPAD_LEFT", "DPAD_RIGHT", "L",      "R",       "C_UP",       "C_DOWN",
                                    "C_LEFT",    "C_RIGHT",    "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
const char *const kN64Kinds[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// Two devices with 18 inputs and two slots each make 72 bindings. A binding is compared as
// "kind:value", so a change of either part is noticed.
Format n64()
{
    Format f;
    f.what = "N64 input.cfg";
    f.file = "input.cfg";
    f.make = [](std::mt19937 &rng) {
        Builder b{rng, {}};
        for (int n = pick(rng, 30) + 4; n > 0; n--) {
            if (pick(rng, 10) < 8) {
                std::string key = std::string(chance(rng, 50) ? "kb" : "pad") + "." + kN64Inputs[pick(rng, 18)] + "." +
                                  std::to_string(pick(rng, 3));
                // Kind 0 is written as the bare word "none"; the others get a number from 0 to 39,
                // as in "axis+:12".
                int kind = pick(rng, 8);
                std::string value = chance(rng, 90) ? std::string(kN64Kinds[kind]) +
                                                          (kind ? ":" + std::to_string(pick(rng, 40)) : "")
                                                    : one_of(rng, std::vector<std::string>{"key:", "mouse:1", "key:-3"});
                b.entry(chance(rng, 90) ? key : mixed_case(rng, key), value, chance(rng, 80) ? "=" : nullptr);
            } else {
                b.noise();
            }
        }
        return b.text();
    };
    f.load = [](const std::string &path) { pvs_binds_n64_cfg_load(path.c_str()); };
    f.launcher = [](const std::string &path) {
        pvs_binds_n64_cfg_load(path.c_str());
        Bindings out;
        for (int d = 0; d < 2; d++)
            for (int i = 0; i < 18; i++)
                for (int s = 0; s < 2; s++) {
                    // Cleared for each slot, so a value from the slot before cannot be carried
                    // over if the getter leaves them alone.
                    int kind = 0, value = 0;
                    pvs_binds_n64_cfg_get(path.c_str(), d, i, s, &kind, &value);
                    out[std::to_string(d) + "." + kN64Inputs[i] + "." + std::to_string(s)] =
                        std::to_string(kind) + ":" + std::to_string(value);
                }
        return out;
    };
    f.change = [](std::mt19937 &rng, const std::string &path, Bindings &expected) {
        // Kind and device are drawn separately, so a key can be put on the pad device and a button
        // on the keyboard; the setter and the reader must keep those too. Kind 0 is not drawn, so
        // a change here sets a binding and does not clear one.
        int d = pick(rng, 2), i = pick(rng, 18), s = pick(rng, 2), kind = 1 + pick(rng, 7), value = pick(rng, 32);
        pvs_binds_n64_cfg_set(path.c_str(), d, i, s, kind, value);
        expected[std::to_string(d) + "." + kN64Inputs[i] + "." + std::to_string(s)] =
            std::to_string(kind) + ":" + std::to_string(value);
        return true;
    };
    return f;
}

// ---- The Genesis settings.ini ----

const char *const kGenesisButtons[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};

// Keys and pad sources of four players with twelve buttons each. Their ids start with "key." and
// "pad.", so a change to one that disturbs the other is found.
Format genesis()
{
    Format f;
    f.what = "Genesis settings.ini";
    f.file = "settings.ini";
    f.make = [](std::mt19937 &rng) {
        Builder b{rng, {}};
        for (int n = pick(rng, 40) + 4; n > 0; n--) {
            int k = pick(rng, 10);
            if (k < 2) {
                b.header(one_of(rng, std::vector<std::string>{"input.p1", "input.p2", "input.p3", "input.p4",
                                                              "input.p5", "video"}));
            } else if (k < 5) {
                // Only the button part changes its case; the "key." prefix stays in small letters.
                // The numbers run up to 299 and need not belong to a key that SDL names.
                b.entry(std::string("key.") + mixed_case(rng, kGenesisButtons[pick(rng, 12)]),
                        std::to_string(pick(rng, 300)));
            } else if (k < 8) {
                // The number is added to whichever word was drawn, so "none7" and "mouse:7" occur
                // as values a reader has to handle beside "button:7".
                std::string value = one_of(rng, std::vector<std::string>{"button:", "axis:", "none", "mouse:"}) +
                                    std::to_string(pick(rng, 20));
                // An axis gets a side in about six of ten cases; without one, as in "axis:3", the
                // launcher's own reading is taken as the state to be preserved.
                if (value.rfind("axis:", 0) == 0 && chance(rng, 60))
                    value += chance(rng, 50) ? ":-" : ":+";
                b.entry(std::string("pad.") + mixed_case(rng, kGenesisButtons[pick(rng, 12)]), value);
            } else {
                b.noise();
            }
        }
        return b.text();
    };
    f.load = [](const std::string &path) { pvs_binds_genesis_load(path.c_str()); };
    f.launcher = [](const std::string &path) {
        pvs_binds_genesis_load(path.c_str());
        Bindings out;
        for (int p = 0; p < 4; p++)
            for (int b = 0; b < 12; b++) {
                std::string id = std::to_string(p) + "." + kGenesisButtons[b];
                out["key." + id] = std::to_string(pvs_binds_genesis_key_get(path.c_str(), p, b));
                int kind = 0, index = 0, direction = 0;
                pvs_binds_genesis_pad_get(path.c_str(), p, b, &kind, &index, &direction);
                // Kind, index and direction in one text: "2:3:-1" is the negative side of axis 3.
                out["pad." + id] = std::to_string(kind) + ":" + std::to_string(index) + ":" + std::to_string(direction);
            }
        return out;
    };
    f.change = [](std::mt19937 &rng, const std::string &path, Bindings &expected) {
        int p = pick(rng, 4), b = pick(rng, 12);
        std::string id = std::to_string(p) + "." + kGenesisButtons[b];
        if (chance(rng, 50)) {
            int key = random_key(rng);
            pvs_binds_genesis_key_set(path.c_str(), p, b, key);
            expected["key." + id] = std::to_string(key);
        } else {
            // An axis needs a direction of -1 or 1, while a button has 0. The expected text below
            // is made of the same three numbers.
            int kind = 1 + pick(rng, 2), index = pick(rng, 20), direction = kind == 2 ? (chance(rng, 50) ? -1 : 1) : 0;
            pvs_binds_genesis_pad_set(path.c_str(), p, b, kind, index, direction);
            expected["pad." + id] = std::to_string(kind) + ":" + std::to_string(index) + ":" + std::to_string(direction);
        }
        return true;
    };
    return f;
}

// ---- config.ini [GamepadMap] ----

const std::vector<std::string> kRowNames = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",     "L3",
                                            "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "L2",
                                            "R2", "L1", "R1"};

// The host's button code of a name, -1 for none.
int row_code(const std::string &name)
{
    // Compares the exact spelling, as the rows are expected to come back from the launcher in that
    // form. Unknown and empty names end up as -1.
    for (int k = 0; k < 17; k++)
        if (name == pad_name(k))
            return k;
    // L1 and R1 are second names for Lb and Rb, so they share the codes 9 and 10 and count as the
    // same button when a change clears duplicates.
    return name == "L1" ? 9 : name == "R1" ? 10 : -1;
}

// What the game binds, as the launcher's rows say: each button code gives
// the control of the row's last place naming it (a later binding of the
// same button wins), or nothing.
void add_host_view(Bindings &b)
{
    // Derives the "game" entries from the "row" entries, so the rows must be complete in the map.
    // If player 0 has Lb in field 2 and L1 in field 5, button 9 first gets 3 and then 1 + 0 + 5 =
    // 6, which stands.
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 17; k++) {
            int command = 0;
            for (int f = 0; f < 12; f++)
                if (row_code(b["row" + std::to_string(p) + "." + std::to_string(f)]) == k)
                    command = 1 + 12 * p + f;
            b["game" + std::to_string(p) + "." + pad_name(k)] = std::to_string(command);
        }
}

// Compares rows for the launcher and single buttons for the host, since the host cannot return a
// row. add_host_view turns the rows into what the host ought to answer, which gives both maps
// common ids.
Format gamepad_map()
{
    Format f;
    f.what = "config.ini [GamepadMap]";
    f.file = "config.ini";
    f.make = [](std::mt19937 &rng) {
        Builder b{rng, {}};
        for (int n = pick(rng, 16) + 3; n > 0; n--) {
            int k = pick(rng, 10);
            if (k < 3) {
                // GamepadMap is listed twice, so half of the headers open the section that matters
                // and rows in the other sections must be ignored.
                b.header(one_of(rng, std::vector<std::string>{"GamepadMap", "GamepadMap", "KeyMap", "Sound"}));
            } else if (k < 8) {
                std::string row;
                // From 0 to 13 names, where a full row has 12.
                int names = pick(rng, 14);  // short rows, full rows and one too long
                for (int i = 0; i < names; i++) {
                    // Fields may be empty or hold a name that no button has, so places within a
                    // row can be unbound.
                    std::string name = chance(rng, 10) ? "" : chance(rng, 4) ? "Foo" : one_of(rng, kRowNames);
                    row += (i ? one_of(rng, std::vector<std::string>{",", ", ", " , ", ",\t"}) : "") + name;
                }
                b.entry(mixed_case(rng, chance(rng, 50) ? "Controls" : "ControlsP2"), row);
            } else {
                b.noise();
            }
        }
        return b.text();
    };
    f.load = [](const std::string &path) { pvs_binds_set_config_path(path.c_str()); };
    // The path goes unused: the rows are read through the config path that load has set, so load
    // must have run for this file before.
    f.launcher = [](const std::string &) {
        Bindings out;
        for (int p = 0; p < 2; p++) {
            PvsPadRow row;
            pvs_binds_snes_read_pad_map(p, row);
            for (int i = 0; i < 12; i++)
                out["row" + std::to_string(p) + "." + std::to_string(i)] = row[i];
        }
        add_host_view(out);
        return out;
    };
    f.host = [](const std::string &path) {
        // Called directly and not through host_reads_config, because the random test is already
        // capturing stderr and a second capture of the same stream is not allowed.
        config_read_file(path.c_str());
        Bindings out;
        for (int p = 0; p < 2; p++)
            for (int k = 0; k < 17; k++)
                out["game" + std::to_string(p) + "." + pad_name(k)] =
                    std::to_string(config_lookup_joypad(k + 17 * p, 0));
        return out;
    };
    f.change = [](std::mt19937 &rng, const std::string &, Bindings &expected) {
        int p = pick(rng, 2), d = pick(rng, 12), code = pick(rng, 18);  // 17: clear the place
        // Translated as in pad_row_case: 15 and 16 become axes 4 and 5 of kind 2, and 17 becomes
        // kind 0.
        int kind = code == 17 ? 0 : code >= 15 ? 2 : 1;
        int index = code == 15 ? 4 : code == 16 ? 5 : code;
        LauncherModel m{};
        pvs_binds_snes_set_pad_button(&m, p, d, kind, index, 1);
        // The game binds a pad button in one place of the row: another place
        // that named it is unbound.
        for (int f = 0; f < 12 && code != 17; f++) {
            std::string &place = expected["row" + std::to_string(p) + "." + std::to_string(f)];
            // Compares codes and not names, so a place that says "L1" is cleared when Lb is set
            // elsewhere. The place being set is skipped and gets its new name after the loop.
            if (f != kDisplayToFile[d] && row_code(place) == code)
                place = "";
        }
        expected["row" + std::to_string(p) + "." + std::to_string(kDisplayToFile[d])] = code == 17 ? "" : pad_name(code);
        // The host's view follows from the rows, so it is worked out again after they have
        // changed; otherwise the old commands would be expected.
        add_host_view(expected);
        return true;
    };
    return f;
}

// ---- The pad profile stores ----

Format pad_store(bool n64)
{
    // The two stores share their code and differ in the spec, from which the action names and
    // their number are taken here.
    const PadBindsSpec *spec = n64 ? pad_binds_n64_spec() : pad_binds_psx_spec();
    Format f;
    f.what = n64 ? "N64 input.ini" : "disc console input.ini";
    f.file = "input.ini";
    f.make = [spec](std::mt19937 &rng) {
        // One id appears in two spellings that differ in case, so a file can hold two headers for
        // the same pad.
        static const std::vector<std::string> kGuids = {"0300abcd", "0300ABCD", "05001234", "abcdef"};
        // Besides SDL's names the sources include a list of two, words for an unbound action, a
        // value with a tab and a name in capitals. A change to another action must leave the
        // reading of these as it was.
        static const std::vector<std::string> kSources = {"a", "b", "x", "y", "dpup", "leftshoulder", "lefttrigger",
                                                          "leftx-", "righty+", "a, b", "none", "NONE", "disabled",
                                                          "my\tstick", "Start"};
        Builder b{rng, {}};
        // Each file starts with a profile section, so that the launcher has a pad to list and a
        // change is possible in most files. Without it the count demanded at the end of the test
        // might not be reached.
        b.header("mapping.0300abcd");
        for (int n = pick(rng, 30) + 4; n > 0; n--) {
            int k = pick(rng, 12);
            if (k < 2) {
                b.header(one_of(rng, std::vector<std::string>{"mapping", "gamepads", "controller", "mapping." + one_of(rng, kGuids)}));
            } else if (k < 8) {
                b.entry(mixed_case(rng, spec->action_names[pick(rng, spec->action_count)]), one_of(rng, kSources));
            } else if (k < 10) {
                static const std::vector<std::string> kOther = {"deadzone", "name", "name_custom"};
                const std::string &key = one_of(rng, kOther);
                // A name gets a tab and a two-byte UTF-8 character; the other keys get a number
                // from 0 to 149.
                b.entry(key, key == "name" ? "Pad\t\xc3\xa9" : std::to_string(pick(rng, 150)));
            } else if (k < 11) {
                b.entry(one_of(rng, kGuids), "My Pad");
            } else {
                b.noise();
            }
        }
        return b.text();
    };
    f.load = [spec](const std::string &path) { pad_binds_reload(spec, path.c_str()); };
    f.launcher = [spec](const std::string &path) {
        pad_binds_reload(spec, path.c_str());
        Bindings out;
        std::vector<std::string> guids = {"no-such-pad"};  // shows the [mapping] row
        int count = pad_binds_count(spec, path.c_str());
        for (int n = 0; n < count; n++) {
            char guid[40] = "", name[64] = "";
            pad_binds_entry_at(spec, path.c_str(), n, guid, sizeof guid, name, sizeof name);
            out[std::string(guid) + ".name"] = name;
            // This entry also serves the change below, which finds the known pads by the
            // ".deadzone" ending of their ids.
            out[std::string(guid) + ".deadzone"] = std::to_string(pad_binds_deadzone(spec, path.c_str(), guid));
            guids.push_back(guid);
        }
        for (const std::string &g : guids)
            for (int a = 0; a < spec->action_count; a++) {
                // Each listed pad and the unknown one get an entry per action, so a change to one
                // pad that alters another pad's bindings or the general ones is noticed.
                char text[48];
                pad_binds_binding_text(spec, path.c_str(), g.c_str(), a, text, sizeof text);
                out[g + "." + spec->action_names[a]] = text;
            }
        return out;
    };
    f.change = [spec](std::mt19937 &rng, const std::string &path, Bindings &expected) {
        std::vector<std::string> guids;
        for (const auto &e : expected)
            if (e.first.size() > 9 && e.first.compare(e.first.size() - 9, 9, ".deadzone") == 0)
                guids.push_back(e.first.substr(0, e.first.size() - 9));
        // Without a listed pad there is nothing to change. The test still compares the two
        // readings in that case but does not count the file as changed.
        if (guids.empty())
            return false;
        const std::string &guid = one_of(rng, guids);
        // Outside the range that the store repairs on opening.
        int action;
        // Draws again while the action lies in the checked range, so the spec must have at least
        // one action outside it or the loop would not end.
        do
            action = pick(rng, spec->action_count);
        while (action >= spec->check_first && action < spec->check_first + spec->check_count);
        // One draw covers the buttons first and then two sides for each axis.
        int v = pick(rng, SDL_GAMEPAD_BUTTON_COUNT + 2 * SDL_GAMEPAD_AXIS_COUNT);
        if (v < SDL_GAMEPAD_BUTTON_COUNT) {
            pad_binds_set_binding(spec, path.c_str(), guid.c_str(), action, 1, v, 0);
        } else {
            // Moves the axis part to the numbering of source_name, starting at 100. The fourth
            // number after the buttons becomes 103, axis 1 with direction -1, for which the text
            // "lefty-" is expected.
            v = 100 + v - SDL_GAMEPAD_BUTTON_COUNT;
            pad_binds_set_binding(spec, path.c_str(), guid.c_str(), action, 2, (v - 100) / 2, (v - 100) % 2 ? -1 : 1);
        }
        expected[guid + "." + spec->action_names[action]] = source_name(v);
        return true;
    };
    return f;
}

// The position is both the test parameter and part of the random seed, so a format inserted in the
// middle gives the ones after it different files.
std::vector<Format> all_formats()
{
    return {generic(), psx(), nes(), gb(), n64(), genesis(), gamepad_map(), pad_store(false), pad_store(true)};
}

// The first binding that differs, or "".
std::string first_difference(const Bindings &want, const Bindings &got, bool only_common)
{
    // Goes through the wanted bindings first. With only_common, ids that got lacks are passed
    // over, which suits a comparison of the launcher with the host, as each shows bindings that
    // the other does not.
    for (const auto &w : want) {
        auto g = got.find(w.first);
        if (g == got.end()) {
            if (!only_common)
                return w.first + " is missing (was \"" + w.second + "\")";
            continue;
        }
        if (g->second != w.second)
            return w.first + " reads \"" + g->second + "\", not \"" + w.second + "\"";
    }
    // In the strict comparison an additional binding is an error as well, for instance one that a
    // rewrite has brought to life from a broken line.
    if (!only_common)
        for (const auto &g : got)
            if (!want.count(g.first))
                return g.first + " appeared (\"" + g.second + "\")";
    return "";
}

} // namespace rnd

// Takes the reset of the shared tables from BindsRoundTrip and adds an index into all_formats as
// the parameter.
class BindsRandomRoundTrip : public BindsRoundTrip, public ::testing::WithParamInterface<int> {};

// A few hundred random files per format; each gets one random change through
// the launcher's setter. Afterwards the launcher reads exactly what it read
// before but for that change, and the host (where it reads the format)
// agrees with the launcher and keeps every binding the launcher does not
// show.
TEST_P(BindsRandomRoundTrip, OneChangeKeepsEveryOtherBinding)
{
    rnd::Format f = rnd::all_formats()[size_t(GetParam())];
    testutil::ChangeDir here(dir_.path());
    // A fixed seed per format makes a failing case come back with the same number on the next run,
    // independent of which other formats are run.
    std::mt19937 rng(7103u + unsigned(GetParam()));
    int failures = 0, changed = 0;
    // Ends early after three failures, as each of them prints two whole files.
    for (int n = 0; n < 300 && failures < 3; n++) {
        fs::path dir = dir_ / ("case" + std::to_string(n));
        fs::create_directories(dir);
        std::string path = (dir / f.file).string();
        // Kept in memory because the change overwrites the file, and a failure message has to show
        // it as it was.
        std::string text = f.make(rng);
        testutil::write_text(path, text);
        // The readers' warnings about the odd lines are expected here.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        f.load(path);
        // The reference for the comparison is what the launcher reads from the odd file, whatever
        // that is. The test does not judge how a broken line is understood, but that a change
        // leaves it so.
        rnd::Bindings before = f.launcher(path);
        rnd::Bindings host_before = f.host ? f.host(path) : rnd::Bindings{};
        rnd::Bindings expected = before;
        // Gets a copy of the reading and edits it to what should follow from the change; before
        // itself stays untouched for the comparison with the host.
        bool did = f.change(rng, path, expected);
        rnd::Bindings after = f.launcher(path);
        rnd::Bindings host_after = f.host ? f.host(path) : rnd::Bindings{};
        // Both captures have to be ended before a failure is reported, or the report could
        // disappear into them.
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        changed += did;
        std::string why = rnd::first_difference(expected, after, false);
        if (why.empty() && f.host) {
            // Before any change, launcher and host must already agree on the bindings that both
            // show. Otherwise the launcher would display something else than the game uses, and
            // the later comparison would mean little.
            why = rnd::first_difference(before, host_before, true);
            if (!why.empty())
                why = "before the change, the host and the launcher differ: " + why;
        }
        if (why.empty() && f.host) {
            // The host should read what it read before, except that bindings shared with the
            // launcher take the launcher's new values. Those the launcher does not show, such as
            // players 3 to 8 of the generic file, must be the same as before.
            rnd::Bindings host_want = host_before;
            for (const auto &e : after)
                if (host_want.count(e.first))
                    host_want[e.first] = e.second;
            why = rnd::first_difference(host_want, host_after, false);
            if (!why.empty())
                why = "the host: " + why;
        }
        if (why.empty()) {
            // A passed case removes its folder at once, so up to 300 folders do not pile up. A
            // failed one keeps its file for the message below.
            fs::remove_all(dir);
            continue;
        }
        ADD_FAILURE() << f.what << ", case " << n << ": " << why << "\nthe file before:\n"
                      << text << "\nthe file after:\n"
                      << testutil::read_text(path);
        failures++;
    }
    // Protects against a test that passes because it did nothing: if change found no pad to work
    // on in many files, the comparisons would hold trivially. Three failures early on also end the
    // loop below this count.
    EXPECT_GE(changed, 250) << "too few files offered a change";
}

// Same rule as case_name, applied to the formats: "N64 input.cfg" becomes "N64inputcfg". The
// results must differ from one format to the next, since GoogleTest rejects duplicate names.
std::string random_case_name(const ::testing::TestParamInfo<int> &info)
{
    std::string name, what = rnd::all_formats()[size_t(info.param)].what;
    for (char ch : what)
        if (std::isalnum((unsigned char)ch))
            name += ch;
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryBindingFile, BindsRandomRoundTrip, ::testing::Range(0, int(rnd::all_formats().size())),
                         random_case_name);

} // namespace
