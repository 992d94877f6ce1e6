// The N64 runner's input.cfg: its keyboard table and the pad table shared by
// all gamepads, read on first use and rewritten whole after every change.
#include "launcher/binds/console_binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/binds_lines.h"

#include "host/config/config_text.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace pvsbinds;

namespace {

// Keeps the N64 bindings in one table, indexed by device, input and slot, and moves them between
// that table and input.cfg. Reading lays the file's lines over the defaults; get, set and reset
// load the table on first use, and set and reset then rewrite the file at once. Callers should
// pass the same path throughout, because the table is loaded once and does not remember which file
// it came from. The label function stands apart and only turns a binding into words for the page.
const char *const kInputs[PVS_N64_INPUTS] = {"A",        "B",         "Z",      "START",   "DPAD_UP",    "DPAD_DOWN",
                                             "DPAD_LEFT", "DPAD_RIGHT", "L",    "R",       "C_UP",       "C_DOWN",
                                             "C_LEFT",   "C_RIGHT",   "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
// The position is the device number used throughout: 0 keyboard, 1 pad.
const char *const kDevices[2] = {"kb", "pad"};
// The position is the kind number kept in N64CfgBinding, the word is what the file holds.
// Reordering changes the meaning of kDefaults and the label switch; respelling makes existing
// lines unreadable.
const char *const kKinds[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

constexpr N64CfgBinding kNone = {0, -1};
// [device][input][slot]
const N64CfgBinding kDefaults[2][PVS_N64_INPUTS][2] = {
    {{{1, 27}, kNone},
     {{1, 29}, kNone},
     {{1, 225}, {1, 44}},
     {{1, 40}, {1, 88}},
     {{1, 82}, kNone},
     {{1, 81}, kNone},
     {{1, 80}, kNone},
     {{1, 79}, kNone},
     {{1, 20}, kNone},
     {{1, 8}, kNone},
     {{1, 12}, kNone},
     {{1, 14}, kNone},
     {{1, 13}, kNone},
     {{1, 15}, kNone},
     {{1, 26}, kNone},
     {{1, 22}, kNone},
     {{1, 4}, kNone},
     {{1, 7}, kNone}},
    {{{2, 0}, kNone},
     {{2, 1}, kNone},
     {{3, 4}, {3, 5}},
     {{2, 6}, kNone},
     {{2, 11}, kNone},
     {{2, 12}, kNone},
     {{2, 13}, kNone},
     {{2, 14}, kNone},
     {{2, 9}, kNone},
     {{2, 10}, kNone},
     {{4, 3}, kNone},
     {{3, 3}, kNone},
     {{4, 2}, kNone},
     {{3, 2}, kNone},
     {{4, 1}, kNone},
     {{3, 1}, kNone},
     {{4, 0}, kNone},
     {{3, 0}, kNone}}};

const char kHeader[] = "# Marrowby input bindings - managed by the launcher's\n"
                       "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                       "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                       "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

// Lines of at most 255 bytes, kept as written but for the line end; "#"
// comment lines; no sections; names as written.
const ini_lines::Format kFormat = {255, ini_lines::Trim::LineEnd, false, false, false, false, false, false};

// Holds no usable bindings until the first read, so get, set and reset go through ensure_loaded
// first.
N64CfgBinding g_table[2][PVS_N64_INPUTS][2];
bool g_loaded = false;

const char *path_or_default(const char *path) { return path && *path ? path : "input.cfg"; }

// Guards the table indexes; get and set test it before they load or touch anything.
bool in_range(int device, int input, int slot)
{
    return device >= 0 && device <= 1 && input >= 0 && input < PVS_N64_INPUTS && slot >= 0 && slot <= 1;
}

// A whole decimal number (optional sign, digits, nothing after).
bool parse_decimal(const std::string &s, int *out)
{
    if (s.empty())
        return false;
    // strtol sets errno only on failure, so an older ERANGE would otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // "12x" stops at the x and is refused. The int limits matter where long is wider than int.
    if (*end != '\0' || end == s.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = int(v);
    return true;
}

// Takes one entry: "kb.Z.1" splits at its first and last dot into device "kb", input "Z" and slot
// 1. A name that does not fit is ignored and the table stays as it was.
void read_line(const std::string &left, const std::string &right)
{
    size_t first = left.find('.');
    size_t last = left.rfind('.');
    if (first == std::string::npos || first == last)
        return;
    std::string device = left.substr(0, first);
    std::string input = left.substr(first + 1, last - first - 1);
    int slot = -1;
    if (!parse_decimal(left.substr(last + 1), &slot) || slot < 0 || slot > 1)
        return;
    int d = device == "kb" ? 0 : device == "pad" ? 1 : -1;
    int in = -1;
    for (int i = 0; i < PVS_N64_INPUTS; i++)
        if (input == kInputs[i])
            in = i;
    if (d < 0 || in < 0)
        return;
    N64CfgBinding b = kNone;
    // "none" is tested first because the field parser refuses text without a colon. A field that
    // cannot be parsed leaves the binding in place instead of clearing it.
    if (right != "none" && !pvs_binds_n64_parse_field(right.c_str(), &b.kind, &b.value))
        return;
    g_table[d][in][slot] = b;
    // A line for slot 0 replaces the input's whole pair: "kb.Z.0=key:29" alone also drops the
    // default second key 44. Slot 1 must therefore come after slot 0 in the file, the order in
    // which the writer puts them.
    if (slot == 0)
        g_table[d][in][1] = kNone;
}

void ensure_loaded(const char *path)
{
    // Once loaded, the path is ignored and changes made to the file from outside are not picked
    // up.
    if (!g_loaded)
        pvs_binds_n64_cfg_load(path);
}

std::string field_text(const N64CfgBinding &b)
{
    // Also keeps the index within kKinds. Kind 4 with value 3 gives "axis-:3".
    if (b.kind < 1 || b.kind > 7)
        return "none";
    return std::string(kKinds[b.kind]) + ":" + std::to_string(b.value);
}

// Writes the tables; when the file keeps what it held, they are read back
// from it, so the page shows what the runner will read. 1 when written.
int commit(const char *path)
{
    if (pvs_binds_n64_cfg_write(path))
        return 1;
    pvs_binds_n64_cfg_read(path);
    return 0;
}

} // namespace

extern "C" {

// Splits at the first colon: "axis-:3" gives kind 4, value 3. Either output may be null, and
// neither is written unless the whole field is good, so a caller's earlier values survive a
// failure.
int pvs_binds_n64_parse_field(const char *text, int *kind, int *value)
{
    if (!text)
        return 0;
    const char *colon = std::strchr(text, ':');
    if (!colon)
        return 0;
    std::string name(text, size_t(colon - text));
    int v = 0;
    if (!parse_decimal(colon + 1, &v))
        return 0;
    // Starts at 1, so "none:5" is not taken as a binding.
    for (int k = 1; k <= 7; k++)
        if (name == kKinds[k]) {
            if (kind)
                *kind = k;
            if (value)
                *value = v;
            return 1;
        }
    return 0;
}

void pvs_binds_n64_cfg_read(const char *path)
{
    // Starting from the defaults gives them to every input without a line, and drops whatever the
    // table held before, unsaved changes included.
    std::memcpy(g_table, kDefaults, sizeof g_table);
    ini_lines::File file = pvs_binds_read_lines(path_or_default(path), kFormat);
    ini_lines::for_each_entry(file, kFormat, [](const std::string *, const ini_lines::Parsed &e) {
        read_line(e.name, e.value);
        return true;
    });
}

void pvs_binds_n64_cfg_load(const char *path)
{
    // Reads again even if the table is already loaded, which makes this the way to switch to
    // another file.
    pvs_binds_n64_cfg_read(path);
    g_loaded = true;
}

int pvs_binds_n64_cfg_write(const char *path)
{
    // The old file is read only for its byte-order mark and the lines to carry over. Its bindings
    // are not merged in: the table in memory replaces them, so it must be loaded before this is
    // called.
    ini_lines::File file = ini_lines::read(path_or_default(path), kFormat);
    // Stops before writing, since lines that could not be read would be lost in the rewrite.
    if (!file.complete) {
        std::fprintf(stderr, "[Binds] Could not read %s; it is unchanged\n", path_or_default(path));
        return 0;
    }
    // A byte-order mark the file began with stays.
    std::string out = std::string(file.bom ? "\xEF\xBB\xBF" : "") + kHeader;
    for (int d = 0; d < 2; d++)
        for (int i = 0; i < PVS_N64_INPUTS; i++)
            for (int s = 0; s < 2; s++) {
                const N64CfgBinding &b = g_table[d][i][s];
                // A cleared binding is written as "none" where the input has a
                // default, else the next load would give the default back; a
                // place without a default needs no line.
                if (b.kind == 0 && kDefaults[d][i][s].kind == 0)
                    continue;
                // The default second key of Z comes out as "kb.Z.1=key:44". Slot 0 goes before
                // slot 1, as read_line needs.
                out += std::string(kDevices[d]) + "." + kInputs[i] + "." + std::to_string(s) + "=" + field_text(b) +
                       "\n";
            }
    // Lines a reader cannot take are kept as they are, at the end.
    for (const ini_lines::Line &l : file.lines)
        if (l.refusal)
            out += l.text + "\n";
    if (!ini_lines::write_text(path_or_default(path), out)) {
        std::fprintf(stderr, "[Binds] Could not write %s\n", path_or_default(path));
        return 0;
    }
    return 1;
}

void pvs_binds_n64_cfg_get(const char *path, int device, int input, int slot, int *kind, int *value)
{
    // The outputs are set to "no binding" first, so a place out of range reads as kind 0, value
    // -1.
    if (kind)
        *kind = 0;
    if (value)
        *value = -1;
    if (!in_range(device, input, slot))
        return;
    ensure_loaded(path);
    if (kind)
        *kind = g_table[device][input][slot].kind;
    if (value)
        *value = g_table[device][input][slot].value;
}

int pvs_binds_n64_cfg_set(const char *path, int device, int input, int slot, int kind, int value)
{
    if (!in_range(device, input, slot))
        return 0;
    ensure_loaded(path);
    // Any kind outside 1 to 7 clears the slot, which is how a binding is removed. The value is
    // stored without a range check; the label function copes with odd ones.
    g_table[device][input][slot] = kind >= 1 && kind <= 7 ? N64CfgBinding{kind, value} : kNone;
    return commit(path);
}

int pvs_binds_n64_cfg_reset_device(const char *path, int device)
{
    if (device < 0 || device > 1)
        return 0;
    ensure_loaded(path);
    // Only this device's half goes back to the defaults, though the rewrite covers both.
    std::memcpy(g_table[device], kDefaults[device], sizeof g_table[device]);
    return commit(path);
}

void pvs_binds_n64_binding_label(int kind, int value, char *out, int size)
{
    if (!out || size <= 0)
        return;
    // Indexed by SDL gamepad button number; the two axis tables below go by SDL axis number.
    static const char *const kButtons[15] = {"A",  "B",  "X",  "Y",        "Back",       "Guide",      "Start",
                                             "L3", "R3", "LB", "RB",       "D-Pad Up",   "D-Pad Down", "D-Pad Left",
                                             "D-Pad Right"};
    static const char *const kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
    // The triggers, axes 4 and 5, have the same words in both tables, as they have no opposite
    // direction to name.
    static const char *const kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    std::string text;
    switch (kind) {
    case 1: {
        // The range test keeps numbers from a hand-edited file away from SDL; 600 shows as "Key
        // 600".
        const char *n = value > 0 && value < SDL_SCANCODE_COUNT ? SDL_GetScancodeName((SDL_Scancode)value) : nullptr;
        text = n && *n ? n : "Key " + std::to_string(value);
        break;
    }
    case 2: text = value >= 0 && value < 15 ? kButtons[value] : "Button"; break;
    case 3: text = value >= 0 && value < 6 ? kAxisPlus[value] : "Axis+"; break;
    case 4: text = value >= 0 && value < 6 ? kAxisMinus[value] : "Axis-"; break;
    // Kinds 5 to 7 show the bare number: button 3 is "Btn 3", and kind 7 on axis 2 is "Axis 2-".
    case 5: text = "Btn " + std::to_string(value); break;
    case 6: text = "Axis " + std::to_string(value) + "+"; break;
    case 7: text = "Axis " + std::to_string(value) + "-"; break;
    // Kind 0, an empty slot, shows as a dash.
    default: text = "\xe2\x80\x94"; break;
    }
    text_copy(out, size_t(size), text.c_str());
}

} // extern "C"
