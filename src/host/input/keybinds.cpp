// keybinds.ini: the keyboard keys of up to eight players.
#include "host/config/config_text.h"
#include "host/config/ini_lines.h"
#include "host/input/input.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps one table of scancodes, a row per player and a column per action, filled from an INI file
// and read back as controller words. keybinds_load has to run first: it settles the path, resets
// the table to the defaults, then parses the file over them, or writes a default file when there
// is none. The parser turns key names into scancodes, and keybinds_player_buttons checks a
// player's row against the keyboard state. Scancode 0 means unbound throughout.
constexpr int kActions = 12;
// The index in these three arrays is the action number keybinds_get takes and the column in
// g_keys, so they must be reordered together: index 6 is "start", kPadBit_Start and Return.
const char *const kActionNames[kActions] = {"a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right"};
// Controller bit of each action.
const uint16_t kActionBits[kActions] = {kPadBit_A,     kPadBit_B,      kPadBit_X,  kPadBit_Y,
                                        kPadBit_L,     kPadBit_R,      kPadBit_Start, kPadBit_Select,
                                        kPadBit_Up,    kPadBit_Down,   kPadBit_Left,  kPadBit_Right};
const int kDefaultKeys[kActions] = {SDL_SCANCODE_X,      SDL_SCANCODE_Z,      SDL_SCANCODE_S,      SDL_SCANCODE_A,
                                    SDL_SCANCODE_C,      SDL_SCANCODE_V,      SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT,
                                    SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,   SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT};

int g_keys[INPUT_PLAYERS][kActions];
// Set only for players 3 to 8, when their header is parsed; keybinds_write_default then keeps the
// section even with no key bound.
bool g_seen[INPUT_PLAYERS];
char g_path[512] = "keybinds.ini";

// Key names that a file whose reader takes "#" for a comment or "," for a
// separator cannot hold: it stores these words instead.
const struct {
    const char *sdl_name;
    const char *stored;
} kStoredNames[] = {{"#", "Hash"}, {",", "Comma"}, {"Keypad #", "Keypad Hash"}, {"Keypad ,", "Keypad Comma"}};

void reset_table()
{
    memset(g_keys, 0, sizeof g_keys);
    memset(g_seen, 0, sizeof g_seen);
    // Players 1 and 2 start with the same keys; the other rows stay 0, unbound until a file names
    // keys for them.
    for (int p = 0; p < 2; p++)
        memcpy(g_keys[p], kDefaultKeys, sizeof kDefaultKeys);
}

// Why a keybinds.ini that is there cannot be read, in a few words.
std::string unreadable_reason(PlatOpenRefusal why, int err)
{
    switch (why) {
    case kPlatOpen_Folder: return "it is a folder";
    case kPlatOpen_Special: return "it is not a regular file";
    default: return err ? strerror(err) : "unknown reason";
    }
}

// "None" matches no SDL name, stored name or alias, so keybinds_key_from_name reads it back as 0
// and the action stays unbound.
const char *key_name(int scancode)
{
    if (scancode <= 0)
        return "None";
    const char *n = SDL_GetScancodeName((SDL_Scancode)scancode);
    return (n && *n) ? n : "None";
}

} // namespace

extern "C" {

void keybinds_trim(char *text)
{
    if (!text)
        return;
    size_t start = 0, len = strlen(text);
    while (start < len && isspace((unsigned char)text[start]))
        start++;
    while (len > start && isspace((unsigned char)text[len - 1]))
        len--;
    memmove(text, text + start, len - start);
    text[len - start] = 0;
}

int keybinds_key_from_name(const char *name)
{
    if (!name || !*name)
        return 0;
    SDL_Scancode sc = SDL_GetScancodeFromName(name);
    if (sc == SDL_SCANCODE_UNKNOWN) {
        const char *sdl_name = keybinds_key_name_from_stored(name);
        // The same pointer coming back means no stored name matched, so a second SDL lookup would
        // be pointless. "Hash" comes back as "#", which SDL knows.
        if (sdl_name != name)
            sc = SDL_GetScancodeFromName(sdl_name);
    }
    if (sc != SDL_SCANCODE_UNKNOWN)
        return (int)sc;
    char lower[32];
    size_t n = 0;
    // Cutting at 31 characters cannot cause a false match, since the longest alias has 9.
    for (; name[n] && n < sizeof lower - 1; n++)
        lower[n] = (char)tolower((unsigned char)name[n]);
    lower[n] = 0;
    static const struct { const char *alias; int code; } kAliases[] = {
        {"enter", 40},  {"return", 40}, {"tab", 43},    {"space", 44},    {"lshift", 225}, {"rshift", 229},
        {"lctrl", 224}, {"rctrl", 228}, {"backslash", 49}, {"escape", 41}, {"esc", 41},     {"backspace", 42},
    };
    for (const auto &a : kAliases)
        if (strcmp(lower, a.alias) == 0)
            return a.code;
    return 0;
}

const char *keybinds_stored_key_name(const char *name, const char *reserved)
{
    if (!name || !reserved || !name[strcspn(name, reserved)])
        return name;
    for (const auto &s : kStoredNames)
        if (strcmp(name, s.sdl_name) == 0)
            return s.stored;
    return name;
}

const char *keybinds_key_name_from_stored(const char *stored)
{
    if (!stored)
        return stored;
    for (const auto &s : kStoredNames)
        if (text_equal_nocase(stored, s.stored))
            return s.sdl_name;
    return stored;
}

// Works on top of what the table holds: actions the file leaves out keep their keys, which are the
// defaults when keybinds_load is the caller.
void keybinds_parse_file(const char *path)
{
    // A line the reader cannot take (a NUL byte, a carriage return inside
    // it, more than 255 bytes) is warned about and skipped alone; the file
    // is never rewritten over it.
    ini_lines::File file = ini_lines::read(path, ini_lines::kKeybindsIni);
    if (!file.exists)
        return;
    ini_lines::warn_unreadable(path, file, false);
    int player = -1;
    for (const ini_lines::Line &l : file.lines) {
        ini_lines::Parsed p = ini_lines::parse(l, ini_lines::kKeybindsIni);
        if (p.kind == ini_lines::Kind::Header) {
            const std::string &name = p.name;
            // Entries under a header that names no player are dropped instead of going to the
            // previous player.
            player = -1;
            if (name == "player1")
                player = 0;
            else if (name == "player2")
                player = 1;
            else if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '3' && name[6] <= '8') {
                player = name[6] - '1';
                g_seen[player] = true;
            }
            continue;
        }
        if (p.kind != ini_lines::Kind::Entry || player < 0)
            continue;
        std::string key = ini_lines::lower(p.name);
        // An unknown or empty key name stores 0, which unbinds the action instead of keeping its
        // default; a repeated entry overrides the earlier one.
        for (int a = 0; a < kActions; a++)
            if (key == kActionNames[a])
                g_keys[player][a] = keybinds_key_from_name(p.value.c_str());
    }
    printf("[Keybinds] Loaded %s\n", path);
}

void keybinds_write_default(const char *path)
{
    char tmp[4096];
    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f)
        return;
    fputs("# SNES Controller Keybinds\n"
          "# Edit values to customize. Restart the game to apply.\n"
          "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
          "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
          "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
          "#\n"
          "# Both players default to the same keys. Only a player whose Input\n"
          "# source is Keyboard reads them, so this is not a conflict unless you\n"
          "# put BOTH players on the keyboard -- rebind one if you do.\n"
          "\n",
          f);
    for (int p = 0; p < INPUT_PLAYERS; p++) {
        // Right after reset_table nothing is bound or seen here, so the default file ends with
        // [player2].
        if (p >= 2) {
            bool bound = false;
            for (int a = 0; a < kActions; a++)
                bound |= g_keys[p][a] != 0;
            if (!g_seen[p] && !bound)
                continue;
        }
        fprintf(f, "[player%d]\n", p + 1);
        for (int a = 0; a < kActions; a++)
            fprintf(f, "%-7s = %s\n", kActionNames[a], key_name(g_keys[p][a]));
        fputc('\n', f);
    }
    // The single writes above go unchecked; the stream's error flag remembers a failure in any of
    // them, so one test here covers the whole text.
    if (!plat_replace_finish(f, tmp, path, !ferror(f))) {
        fprintf(stderr, "[Keybinds] Could not write %s\n", path);
        return;
    }
    printf("[Keybinds] Wrote %s\n", path);
}

void keybinds_load(const char *program_path)
{
    // This bare name, relative to the working directory, remains when program_path is null, has no
    // separator or has too long a directory. Otherwise "/opt/game/run" keeps its first 10
    // characters and gives "/opt/game/keybinds.ini".
    snprintf(g_path, sizeof g_path, "%s", "keybinds.ini");
    if (program_path) {
        const char *slash = nullptr;
        for (const char *c = program_path; *c; c++)
            if (*c == '/' || *c == '\\')
                slash = c;
        if (slash) {
            size_t dir = (size_t)(slash - program_path) + 1;
            if (dir + 14 <= sizeof g_path) {
                memcpy(g_path, program_path, dir);
                snprintf(g_path + dir, sizeof g_path - dir, "%s", "keybinds.ini");
            }
        }
    }
    reset_table();
    // Only a missing file gets the default one; a file that is there but
    // cannot be read (made under another user, a folder) is the user's and
    // stays as it is while the game runs on the default keys.
    PlatOpenRefusal why = kPlatOpen_Ok;
    FILE *f = plat_open_regular(g_path, &why);
    // Saved at once, since later library calls may change errno before the warning is built.
    int err = errno;
    if (f) {
        fclose(f);
        keybinds_parse_file(g_path);
        return;
    }
    if (why == kPlatOpen_Missing) {
        keybinds_write_default(g_path);
        return;
    }
    fprintf(stderr, "Warning: Unable to read keybinds file %s (%s); the default keys are used and the file is left as "
            "it is\n", g_path, unreadable_reason(why, err).c_str());
}

const char *keybinds_path(void) { return g_path; }

int keybinds_get(int player, int action)
{
    if (player < 1 || player > INPUT_PLAYERS || action < 0 || action >= kActions)
        return 0;
    return g_keys[player - 1][action];
}

// Here player counts from 1, unlike the word functions in input.h that count from 0; a bad number
// or null key_state gives an empty word.
uint16_t keybinds_player_buttons(const bool *key_state, int player)
{
    if (!key_state || player < 1 || player > INPUT_PLAYERS)
        return 0;
    uint16_t word = 0;
    for (int a = 0; a < kActions; a++) {
        int sc = g_keys[player - 1][a];
        // key_state must hold SDL_SCANCODE_COUNT entries. Bits add up, so with the default keys X
        // and Return held together give kPadBit_A | kPadBit_Start, 0x108.
        if (sc > 0 && sc < SDL_SCANCODE_COUNT && key_state[sc])
            word |= kActionBits[a];
    }
    return word;
}

} // extern "C"
