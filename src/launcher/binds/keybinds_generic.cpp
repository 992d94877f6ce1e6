// The two-player keyboard file keybinds.ini the SNES host reads for its
// controller keys. Sections of further players the host keeps there are
// carried over unchanged on every rewrite.
#include "launcher/binds/binds.h"

#include "host/config/config_text.h"
#include "host/input/input.h"
#include "platform/posix/file_replace.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kActions = 16;
const char *const kActionNames[kActions] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                            "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
const int kDefaultKeys[kActions] = {SDL_SCANCODE_X,  SDL_SCANCODE_Z,    SDL_SCANCODE_S,    SDL_SCANCODE_A,
                                    SDL_SCANCODE_C,  SDL_SCANCODE_V,    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT,
                                    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
                                    SDL_SCANCODE_Q,  SDL_SCANCODE_E,    0,                 0};

const char kHeader[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

int g_keys[2][kActions] = {
    {SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_C, SDL_SCANCODE_V,
     SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
     SDL_SCANCODE_RIGHT, SDL_SCANCODE_Q, SDL_SCANCODE_E, 0, 0},
    {SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_C, SDL_SCANCODE_V,
     SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
     SDL_SCANCODE_RIGHT, SDL_SCANCODE_Q, SDL_SCANCODE_E, 0, 0}};
char g_path[512] = "";

int table_of(int player) { return player == 2 ? 1 : 0; }

const char *key_name(int scancode)
{
    if (scancode <= 0 || scancode >= SDL_SCANCODE_COUNT)
        return "None";
    const char *n = SDL_GetScancodeName((SDL_Scancode)scancode);
    return (n && *n) ? n : "None";
}

bool is_player12_header(const char *line)
{
    const char *close = std::strchr(line, ']');
    size_t len = close ? size_t(close - line - 1) : std::strlen(line + 1);
    return (len == 7 && (std::strncmp(line + 1, "player1", 7) == 0 || std::strncmp(line + 1, "player2", 7) == 0));
}

// Every section of the existing file other than [player1] and [player2],
// byte for byte: the host keeps the keys of players 3 to 8 there.
std::string other_sections(const char *path)
{
    size_t size = 0;
    char *text = text_read_whole_file(path, &size);
    if (!text)
        return std::string();
    std::string kept;
    bool keep = false;
    size_t pos = 0;
    while (pos < size) {
        const char *nl = static_cast<const char *>(std::memchr(text + pos, '\n', size - pos));
        size_t end = nl ? size_t(nl - text) : size;
        std::string line(text + pos, end - pos);
        pos = nl ? end + 1 : size;
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[')
            keep = !is_player12_header(line.c_str() + first);
        if (keep)
            kept += line + "\n";
    }
    std::free(text);
    return kept;
}

} // namespace

extern "C" {

void pvs_binds_keybinds_locate(const char *base_path)
{
    std::snprintf(g_path, sizeof g_path, "%s", "keybinds.ini");
    if (base_path) {
        const char *sep = nullptr;
        for (const char *c = base_path; *c; c++)
            if (*c == '/' || *c == '\\')
                sep = c;
        if (sep) {
            size_t dir = size_t(sep - base_path) + 1;
            if (dir + sizeof "keybinds.ini" <= sizeof g_path) {
                std::memcpy(g_path, base_path, dir);
                std::snprintf(g_path + dir, sizeof g_path - dir, "%s", "keybinds.ini");
            }
        }
    }
    FILE *f = std::fopen(g_path, "r");
    if (!f) {
        pvs_binds_keybinds_write(g_path);
        return;
    }
    std::fclose(f);
    pvs_binds_keybinds_read(g_path);
}

void pvs_binds_keybinds_read(const char *path)
{
    size_t size = 0;
    char *text = path ? text_read_whole_file(path, &size) : nullptr;
    if (!text)
        return;
    int table = -1;
    char *cursor = text;
    for (char *raw; (raw = text_next_line(&cursor)) != nullptr;) {
        if (std::strlen(raw) > 255)
            raw[255] = '\0';
        keybinds_trim(raw);
        char *line = raw;
        if (!*line || *line == '#' || *line == ';')
            continue;
        if (*line == '[') {
            char *close = std::strchr(line, ']');
            if (close)
                *close = '\0';
            table = std::strcmp(line + 1, "player1") == 0 ? 0 : std::strcmp(line + 1, "player2") == 0 ? 1 : -1;
            continue;
        }
        char *eq = std::strchr(line, '=');
        if (!eq || table < 0)
            continue;
        *eq = '\0';
        char *key = line, *value = eq + 1;
        keybinds_trim(key);
        keybinds_trim(value);
        for (char *c = key; *c; c++)
            *c = (char)std::tolower((unsigned char)*c);
        for (int a = 0; a < kActions; a++)
            if (std::strcmp(key, kActionNames[a]) == 0)
                g_keys[table][a] = keybinds_key_from_name(value);
    }
    std::free(text);
    std::printf("[Keybinds] Loaded %s\n", path);
}

int pvs_binds_keybinds_get(int player, int action)
{
    if (action < 0 || action >= kActions)
        return 0;
    return g_keys[table_of(player)][action];
}

void pvs_binds_keybinds_set(int player, int action, int key)
{
    if (action < 0 || action >= kActions)
        return;
    g_keys[table_of(player)][action] = key;
}

void pvs_binds_keybinds_reset_player(int player)
{
    std::memcpy(g_keys[table_of(player)], kDefaultKeys, sizeof kDefaultKeys);
}

void pvs_binds_keybinds_save(void)
{
    pvs_binds_keybinds_write(g_path[0] ? g_path : "keybinds.ini");
}

const char *pvs_binds_keybinds_path(void) { return g_path[0] ? g_path : "keybinds.ini"; }

void pvs_binds_keybinds_write(const char *path)
{
    if (!path || !*path)
        return;
    std::string out = kHeader;
    char line[128];
    for (int p = 0; p < 2; p++) {
        out += p == 0 ? "[player1]\n" : "[player2]\n";
        for (int a = 0; a < kActions; a++) {
            std::snprintf(line, sizeof line, "%-7s = %s\n", kActionNames[a], key_name(g_keys[p][a]));
            out += line;
        }
        out += "\n";
    }
    out += other_sections(path);
    if (!plat_replace_file(path, out.data(), out.size())) {
        std::fprintf(stderr, "[Keybinds] Could not write %s\n", path);
        return;
    }
    std::printf("[Keybinds] Wrote %s\n", path);
}

} // extern "C"
