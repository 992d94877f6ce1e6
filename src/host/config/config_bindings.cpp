// [KeyMap] and [GamepadMap] binding stores, their rows and lookups.
#include "host/config/config.h"
#include "host/config/config_internal.h"
#include "host/config/config_text.h"
#include "host/input/input.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_keycode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct KeyRow {
    const char *name;
    int first;
    int count;
    const char *defaults;   // comma-separated, in command order
};

// Matched in this order; names compare without letter case.
const KeyRow kKeyRows[] = {
    {"Null", 0, 65535, nullptr},
    {"Controls", 1, 12, "Up,Down,Left,Right,Right Shift,Return,x,z,s,a,c,v"},
    {"ControlsP2", 13, 12, nullptr},
    {"ControlsP3", 81, 12, nullptr},
    {"ControlsP4", 93, 12, nullptr},
    {"ControlsP5", 105, 12, nullptr},
    {"ControlsP6", 117, 12, nullptr},
    {"ControlsP7", 129, 12, nullptr},
    {"ControlsP8", 141, 12, nullptr},
    {"Load", 25, 20, "F1,F2,F3,F4,F5,F6,F7,F8,F9,F10"},
    {"Save", 45, 20, "Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10"},
    {"Fullscreen", 65, 1, "Alt+Return"},
    {"Reset", 66, 1, "Ctrl+r"},
    {"Pause", 67, 1, "Shift+p"},
    {"PauseDimmed", 68, 1, "p"},
    {"Turbo", 69, 1, "Tab"},
    {"WindowBigger", 70, 1, nullptr},
    {"WindowSmaller", 71, 1, nullptr},
    {"VolumeUp", 75, 1, "Keypad +"},
    {"VolumeDown", 76, 1, "Keypad -"},
    {"DisplayPerf", 72, 1, "f"},
    {"ToggleRenderer", 73, 1, "r"},
    {"ToggleWidescreen", 74, 1, "Alt+w"},
    {"SaveStateMenu", 77, 1, "F11"},
    {"Rewind", 78, 1, "F12"},
    {"Screenshot", 79, 1, nullptr},
    {"OpenLauncher", 80, 1, nullptr},
    {"ToggleVSync", 153, 1, nullptr},
    {"ToggleFrameBlend", 154, 1, nullptr},
    {"ToggleRunAhead", 155, 1, nullptr},
};
constexpr int kKeyRowCount = sizeof kKeyRows / sizeof kKeyRows[0];

// [KeyMap] names the launcher's hotkey page writes for other consoles; this
// host has no command for them and accepts them without a warning.
const char *const kForeignKeyRows[] = {"SolarBrighter", "SolarDimmer", "SolarLive", "TurboToggle"};

// A bound key packed into 32 bits: the key code's value (a Unicode code
// point, at most 0x10FFFF, or a scancode), its two SDL flag bits, then the
// modifiers.
constexpr uint32_t kCodeBits = 0x1FFFFF, kScancodeFlag = 1u << 21, kExtendedFlag = 1u << 22;
constexpr uint32_t kModAlt = 1u << 23, kModShift = 1u << 24, kModCtrl = 1u << 25;
constexpr int kMaxKeyBindings = 10000;
constexpr int kMaxPadBindings = 1000;
constexpr int kBuckets = 255;

struct KeyBinding {
    uint32_t key;
    uint16_t cmd;
    int next;   // index + 1 of the next binding in the bucket, 0 = end
};

// The [KeyMap] bindings: the live store the game looks keys up in, or a
// scratch store while the launcher checks a file for keys bound twice (it
// then collects the clashes quietly and leaves the live store alone).
struct KeyStore {
    std::vector<KeyBinding> keys;
    int bucket[kBuckets];   // index + 1 of the first binding, 0 = empty
    bool row_given[kKeyRowCount];
    bool checking;
    std::vector<ConfigKeyClash> clashes;
};
KeyStore g_live;
KeyStore *g_store = &g_live;
// Rows the file being read gave already, in [KeyMap] and in [GamepadMap]
// (a row given twice in one file is said).
bool g_key_row_in_file[kKeyRowCount];
bool g_pad_row_in_file[kKeyRowCount];

// The rows read and not yet bound, in the order of their lines. A row given
// again (later in the file, or in config.local.ini) replaces its earlier
// line, as every other key of config.ini does: the last line of a row is
// the one in effect, the one the launcher shows and changes. The Null row,
// a list of keys to silence, may be given any number of times.
struct PendingRow {
    int row;
    std::string value;
};
std::vector<PendingRow> g_key_rows;
std::vector<PendingRow> g_pad_rows;

struct PadBinding {
    uint32_t modifiers;
    uint16_t cmd;
    uint8_t nmods;
};

std::vector<PadBinding> g_pad[kPad_Count * CONFIG_MAX_PLAYERS];
int g_pad_total;
bool g_pad_given[CONFIG_MAX_PLAYERS];

// Cuts trailing blanks and tabs.
void trim_end(char *s)
{
    size_t n = strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        s[--n] = 0;
}

int find_binding(uint32_t key)
{
    const KeyStore &st = *g_store;
    for (int i = st.bucket[key % kBuckets]; i > 0; i = st.keys[(size_t)i - 1].next)
        if (st.keys[(size_t)i - 1].key == key)
            return i - 1;
    return -1;
}

bool is_slot_command(int cmd) { return cmd >= kCmd_Load && cmd < kCmd_Load + 40; }
bool is_overlay_command(int cmd) { return cmd == kCmd_SaveStateMenu || cmd == kCmd_Rewind; }

// Packs an SDL key code with the modifier bits: every key SDL names (the
// keys of any layout, the euro sign or a CJK character among them, and the
// scancode keys); 0 for a code with bits SDL never sets.
uint32_t pack_key(uint32_t code, uint32_t mods)
{
    if (code & ~(uint32_t)(SDLK_SCANCODE_MASK | SDLK_EXTENDED_MASK | kCodeBits))
        return 0;
    uint32_t k = code & kCodeBits;
    if (code & SDLK_SCANCODE_MASK)
        k |= kScancodeFlag;
    if (code & SDLK_EXTENDED_MASK)
        k |= kExtendedFlag;
    return k | mods;
}

// The row and 0-based place of a command ("Null" for command 0).
void command_place(int cmd, const char **row, int *index)
{
    *row = kKeyRows[0].name;
    *index = 0;
    for (int i = 1; i < kKeyRowCount; i++)
        if (cmd >= kKeyRows[i].first && cmd < kKeyRows[i].first + kKeyRows[i].count) {
            *row = kKeyRows[i].name;
            *index = cmd - kKeyRows[i].first;
            return;
        }
}

void note_clash(const char *field, int holder, int loser)
{
    ConfigKeyClash c{};
    text_copy(c.key, sizeof c.key, field);
    command_place(holder, &c.holder_row, &c.holder_index);
    command_place(loser, &c.loser_row, &c.loser_index);
    g_store->clashes.push_back(c);
}

void bind_key(const char *field, uint32_t mods, uint32_t code, int cmd)
{
    KeyStore &st = *g_store;
    uint32_t key = pack_key(code, mods);
    if (!key) {
        if (!st.checking)
            fprintf(stderr, "Unknown key: '%s'\n", field);
        return;
    }
    int at = find_binding(key);
    if (at >= 0) {
        int old = st.keys[(size_t)at].cmd;
        if (is_overlay_command(cmd) && is_slot_command(old)) {
            st.keys[(size_t)at].cmd = (uint16_t)cmd;
        } else if (!(is_slot_command(cmd) && is_overlay_command(old))) {
            if (st.checking)
                note_clash(field, old, cmd);
            else
                fprintf(stderr, "Duplicate key: '%s'\n", field);
        }
        return;
    }
    if ((int)st.keys.size() >= kMaxKeyBindings) {
        if (!st.checking)
            fprintf(stderr, "Too many keys: '%s' not bound (at most %d key bindings)\n", field, kMaxKeyBindings);
        return;
    }
    st.keys.push_back({key, (uint16_t)cmd, st.bucket[key % kBuckets]});
    st.bucket[key % kBuckets] = (int)st.keys.size();
    if (st.checking)
        return;
    if (cmd == kCmd_Controls)
        g_config.keyboard_controls_bound |= 1;
    if (cmd == kCmd_ControlsP2)
        g_config.keyboard_controls_bound |= 2;
}

// One field of a [KeyMap] row: modifiers, then an SDL key name.
void bind_key_field(char *field, int cmd)
{
    trim_end(field);
    if (!*field || text_equal_nocase(field, "None") || text_equal_nocase(field, "(unbound)"))
        return;
    uint32_t mods = 0;
    const char *name = field;
    for (;;) {
        const char *rest;
        if ((rest = text_prefix_nocase(name, "Shift+")) != nullptr)
            mods |= kModShift;
        else if ((rest = text_prefix_nocase(name, "Ctrl+")) != nullptr)
            mods |= kModCtrl;
        else if ((rest = text_prefix_nocase(name, "Alt+")) != nullptr)
            mods |= kModAlt;
        else
            break;
        name = rest;
    }
    SDL_Keycode code = *name ? SDL_GetKeyFromName(name) : SDLK_UNKNOWN;
    if (code == SDLK_UNKNOWN && *name) {
        // "Hash", "Comma": keys whose own names this file cannot hold.
        const char *sdl_name = keybinds_key_name_from_stored(name);
        if (sdl_name != name)
            code = SDL_GetKeyFromName(sdl_name);
    }
    if (code == SDLK_UNKNOWN) {
        if (!g_store->checking)
            fprintf(stderr, "Unknown key: '%s'\n", field);
        return;
    }
    if (g_config_alt_hotkeys && !mods) {
        if (cmd == kCmd_Load + 6 && code == SDLK_F7)
            code = SDLK_F11;
        else if (cmd == kCmd_Load + 7 && code == SDLK_F8)
            code = SDLK_F12;
    }
    if (cmd == kCmd_VolumeUp && mods == kModShift && code == SDLK_EQUALS) {
        code = SDLK_KP_PLUS;
        mods = 0;
        g_config_migrated_volume = g_config_migrated_volume || !g_store->checking;
    } else if (cmd == kCmd_VolumeDown && mods == kModShift && code == SDLK_MINUS) {
        code = SDLK_KP_MINUS;
        mods = 0;
        g_config_migrated_volume = g_config_migrated_volume || !g_store->checking;
    }
    bind_key(field, mods, code, cmd);
}

// The row's text, whole: a row or field cut to a buffer could name another
// key or button than the one written ("F10" cut to "F1").
std::vector<char> row_text(const char *value)
{
    return std::vector<char>(value, value + std::strlen(value) + 1);
}

void apply_key_row(const KeyRow &row, const char *value)
{
    std::vector<char> buf = row_text(value);
    char *cur = buf.data();
    char *field;
    int n = 0;
    while ((row.count == 1 || n < row.count) && (field = text_next_field(&cur, ',')) != nullptr) {
        int cmd = row.first == 0 ? 0 : row.count == 1 ? row.first : row.first + n;
        bind_key_field(field, cmd);
        n++;
    }
}

const char *default_keys(int row)
{
    const KeyRow &r = kKeyRows[row];
    if (g_config_alt_hotkeys) {
        if (r.first == kCmd_SaveStateMenu)
            return "F7";
        if (r.first == kCmd_Rewind)
            return "F8";
        if (r.first == kCmd_Load)
            return "F1,F2,F3,F4,F5,F6,F11,F12,F9,F10";
    }
    if (r.first == kCmd_OpenLauncher && g_config_launcher_gesture)
        return "Ctrl+l";
    return r.defaults;
}

int pad_button_by_name(const char *s, const char **rest)
{
    static const struct { const char *name; int code; } kNames[] = {
        {"Back", kPad_Back},       {"Guide", kPad_Guide},         {"Start", kPad_Start},
        {"L3", kPad_L3},           {"R3", kPad_R3},               {"L1", kPad_L1},
        {"R1", kPad_R1},           {"DpadUp", kPad_DpadUp},       {"DpadDown", kPad_DpadDown},
        {"DpadLeft", kPad_DpadLeft}, {"DpadRight", kPad_DpadRight}, {"L2", kPad_L2},
        {"R2", kPad_R2},           {"Lb", kPad_L1},               {"Rb", kPad_R1},
        {"A", kPad_A},             {"B", kPad_B},                 {"X", kPad_X},
        {"Y", kPad_Y},
    };
    for (const auto &n : kNames)
        if (const char *r = text_prefix(s, n.name)) {
            *rest = r;
            return n.code;
        }
    return -1;
}

void bind_pad(int player, int button, uint32_t modifiers, int cmd)
{
    if (g_pad_total >= kMaxPadBindings) {
        fprintf(stderr, "Too many joypad keys: binding ignored (at most %d gamepad bindings)\n", kMaxPadBindings);
        return;
    }
    uint8_t nmods = (uint8_t)__builtin_popcount(modifiers);
    auto &list = g_pad[(size_t)(button + player * kPad_Count)];
    size_t at = 0;
    while (at < list.size() && list[at].nmods > nmods)
        at++;
    list.insert(list.begin() + (long)at, PadBinding{modifiers, (uint16_t)cmd, nmods});
    g_pad_total++;
}

// "Name+Name+...": every name but the last is a modifier. Returns false on an
// unknown name.
bool parse_pad_field(char *field, int *button, uint32_t *modifiers)
{
    uint32_t mods = 0;
    int last = -1;
    char *cur = field;
    char *part;
    while ((part = text_next_field(&cur, '+')) != nullptr) {
        trim_end(part);
        const char *rest = nullptr;
        int code = pad_button_by_name(part, &rest);
        if (code < 0 || *rest)
            return false;
        if (last >= 0)
            mods |= 1u << last;
        last = code;
    }
    if (last < 0)
        return false;
    *button = last;
    *modifiers = mods;
    return true;
}

void apply_pad_row(int player, int first, int count, const char *value)
{
    std::vector<char> buf = row_text(value);
    char *cur = buf.data();
    char *field;
    int n = 0;
    while (n < count && (field = text_next_field(&cur, ',')) != nullptr) {
        int cmd = first == 0 ? 0 : first + n;
        n++;
        std::vector<char> copy = row_text(field);
        trim_end(copy.data());
        if (!copy[0])
            continue;   // unbound place, as the launcher writes it
        int button;
        uint32_t mods;
        if (!parse_pad_field(copy.data(), &button, &mods)) {
            fprintf(stderr, "Unknown gamepad button: '%s'\n", field);
            continue;
        }
        bind_pad(player, button, mods, cmd);
    }
}

int first_control_command(int player)
{
    return player == 0 ? kCmd_Controls : player == 1 ? kCmd_ControlsP2 : kCmd_ControlsP3 + 12 * (player - 2);
}

} // namespace

extern "C" {

// Keeps a row's line until the files are read: the row's earlier line is
// dropped (a row given twice in one file is said).
static void pend_row(std::vector<PendingRow> &rows, bool *in_file, int row, const char *name, const char *value)
{
    if (kKeyRows[row].first != 0) {
        if (in_file[row] && !g_store->checking && g_config_read_mode != kRead_Settings)
            fprintf(stderr, "Duplicate row: '%s'; the last one counts\n", name);
        in_file[row] = true;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].row == row) {
                rows.erase(rows.begin() + (long)i);
                break;
            }
    }
    rows.push_back(PendingRow{row, value});
}

static int pad_row_player(const KeyRow &row)
{
    if (row.count != 12)
        return 0;
    return row.first == kCmd_Controls ? 0 : row.first == kCmd_ControlsP2 ? 1 : 2 + (row.first - kCmd_ControlsP3) / 12;
}

// Binds the rows in effect, in the order of their lines.
static void bind_pending_key_rows(void)
{
    std::vector<PendingRow> rows;
    rows.swap(g_key_rows);
    for (const PendingRow &r : rows) {
        g_store->row_given[r.row] = true;
        apply_key_row(kKeyRows[r.row], r.value.c_str());
    }
}

static void bind_pending_pad_rows(void)
{
    std::vector<PendingRow> rows;
    rows.swap(g_pad_rows);
    for (const PendingRow &r : rows) {
        const KeyRow &row = kKeyRows[r.row];
        if (row.count == 12)
            g_pad_given[pad_row_player(row)] = true;
        apply_pad_row(pad_row_player(row), row.first, row.count, r.value.c_str());
    }
}

void config_bindings_begin_file(void)
{
    memset(g_key_row_in_file, 0, sizeof g_key_row_in_file);
    memset(g_pad_row_in_file, 0, sizeof g_pad_row_in_file);
}

bool config_keymap_row(const char *name, const char *value)
{
    for (int i = 0; i < kKeyRowCount; i++) {
        if (!text_equal_nocase(name, kKeyRows[i].name))
            continue;
        pend_row(g_key_rows, g_key_row_in_file, i, name, value);
        return true;
    }
    for (const char *foreign : kForeignKeyRows)
        if (text_equal_nocase(name, foreign))
            return true;
    return false;
}

bool config_gamepad_row(const char *name, const char *value)
{
    for (int i = 0; i < kKeyRowCount; i++) {
        if (!text_equal_nocase(name, kKeyRows[i].name))
            continue;
        pend_row(g_pad_rows, g_pad_row_in_file, i, name, value);
        return true;
    }
    return false;
}

bool config_is_binding_row(const char *name)
{
    for (const KeyRow &row : kKeyRows)
        if (text_equal_nocase(name, row.name))
            return true;
    for (const char *foreign : kForeignKeyRows)
        if (text_equal_nocase(name, foreign))
            return true;
    return false;
}

void config_clear_key_bindings(void)
{
    KeyStore &st = *g_store;
    g_key_rows.clear();
    st.keys.clear();
    st.clashes.clear();
    memset(st.bucket, 0, sizeof st.bucket);
    memset(st.row_given, 0, sizeof st.row_given);
    if (!st.checking)
        g_config.keyboard_controls_bound = 0;
}

void config_key_check_begin(void)
{
    static KeyStore scratch;
    g_store = &scratch;
    scratch.checking = true;
    config_clear_key_bindings();
}

int config_key_check_end(ConfigKeyClash *out, int capacity)
{
    KeyStore &st = *g_store;
    int n = (int)st.clashes.size();
    for (int i = 0; out && i < n && i < capacity; i++)
        out[i] = st.clashes[(size_t)i];
    st.keys.clear();
    st.clashes.clear();
    g_store = &g_live;
    return n;
}

const char *config_default_key_text(const char *row)
{
    for (int i = 1; i < kKeyRowCount; i++)
        if (text_equal_nocase(row, kKeyRows[i].name))
            return default_keys(i);
    return nullptr;
}

void config_clear_pad_bindings(void)
{
    g_pad_rows.clear();
    for (auto &l : g_pad)
        l.clear();
    g_pad_total = 0;
    memset(g_pad_given, 0, sizeof g_pad_given);
}

void config_complete_key_bindings(void)
{
    bind_pending_key_rows();
    for (int i = 0; i < kKeyRowCount; i++) {
        if (g_store->row_given[i])
            continue;
        const char *keys = default_keys(i);
        if (keys)
            apply_key_row(kKeyRows[i], keys);
    }
}

void config_complete_pad_bindings(void)
{
    static const int kDefaultButtons[12] = {kPad_DpadUp, kPad_DpadDown, kPad_DpadLeft, kPad_DpadRight,
                                            kPad_Back,   kPad_Start,    kPad_B,       kPad_A,
                                            kPad_Y,      kPad_X,        kPad_L1,      kPad_R1};
    bind_pending_pad_rows();
    for (int p = 0; p < config_max_players(); p++) {
        if (g_pad_given[p])
            continue;
        for (int c = 0; c < 12; c++)
            bind_pad(p, kDefaultButtons[c], 0, first_control_command(p) + c);
    }
}

int config_lookup_key(uint32_t key, uint16_t mods)
{
    uint32_t m = 0;
    if ((mods & SDL_KMOD_SHIFT) && key != SDLK_LSHIFT && key != SDLK_RSHIFT)
        m |= kModShift;
    if ((mods & SDL_KMOD_CTRL) && key != SDLK_LCTRL && key != SDLK_RCTRL)
        m |= kModCtrl;
    if ((mods & SDL_KMOD_ALT) && key != SDLK_LALT && key != SDLK_RALT)
        m |= kModAlt;
    // pack_key gives 0 for codes it cannot hold, and 0 is never bound.
    int at = find_binding(pack_key(key, m));
    return at >= 0 ? g_live.keys[(size_t)at].cmd : 0;
}

int config_lookup_joypad(int button_index, uint32_t held)
{
    if (button_index < 0 || button_index >= kPad_Count * CONFIG_MAX_PLAYERS)
        return 0;
    for (const PadBinding &b : g_pad[(size_t)button_index])
        if ((b.modifiers & held) == b.modifiers)
            return b.cmd;
    return 0;
}

int config_pad_button_of(int player, int cmd)
{
    if (player < 0 || player >= CONFIG_MAX_PLAYERS || cmd <= 0)
        return -1;
    for (int code = 0; code < kPad_Count; code++)
        for (const PadBinding &b : g_pad[(size_t)(code + player * kPad_Count)])
            if (b.cmd == cmd && b.modifiers == 0)
                return code;
    return -1;
}

int config_pad_binding_count(void) { return g_pad_total; }

bool config_pad_field(const char *field, int *button, uint32_t *modifiers)
{
    if (!field || !button || !modifiers)
        return false;
    std::vector<char> copy = row_text(field);
    trim_end(copy.data());
    return copy[0] && parse_pad_field(copy.data(), button, modifiers);
}

} // extern "C"
