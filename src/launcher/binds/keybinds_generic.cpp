// The two-player keyboard file keybinds.ini the SNES host reads for its
// controller keys. Sections of further players the host keeps there are
// carried over unchanged on every rewrite.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/binds_lines.h"

#include "host/config/ini_lines.h"
#include "host/input/input.h"
#include "platform/posix/file_read.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

bool is_player12(const ini_lines::Parsed &p)
{
    return p.kind == ini_lines::Kind::Header && (p.name == "player1" || p.name == "player2");
}

// The [player1] or [player2] block as the launcher writes it.
std::string player_block(int p)
{
    std::string out = p == 0 ? "[player1]\n" : "[player2]\n";
    char line[128];
    for (int a = 0; a < kActions; a++) {
        std::string name = pvsbinds::scancode_name(g_keys[p][a]);
        std::snprintf(line, sizeof line, "%-7s = %s\n", kActionNames[a], name.c_str());
        out += line;
    }
    return out + "\n";
}

// The rewrite of the existing file: the launcher's header, then the file's
// sections in their order. [player1] and [player2] are written anew where
// they first stood (at the top when the file has none); every other section
// is kept line for line (the host keeps the keys of players 3 to 8 there);
// a line a reader cannot take stays in the section it stood in, so that
// mending it later sets the key it was meant for.
std::string rewritten(const ini_lines::File &file)
{
    // The file cut into its part before the first header and its sections.
    std::vector<std::vector<const ini_lines::Line *>> parts(1);
    bool has[2] = {false, false};
    for (const ini_lines::Line &l : file.lines) {
        ini_lines::Parsed p = ini_lines::parse(l, ini_lines::kKeybindsIni);
        if (p.kind == ini_lines::Kind::Header) {
            parts.emplace_back();
            if (is_player12(p))
                has[p.name == "player2"] = true;
        }
        parts.back().push_back(&l);
    }
    std::string out = std::string(file.bom ? "\xEF\xBB\xBF" : "") + kHeader;
    auto unreadable = [](const std::vector<const ini_lines::Line *> &part, size_t from) {
        std::string kept;
        for (size_t i = from; i < part.size(); i++)
            if (part[i]->refusal)
                kept += part[i]->text + "\n";
        return kept;
    };
    out += unreadable(parts[0], 0);
    for (int p = 0; p < 2; p++)
        if (!has[p])
            out += player_block(p);
    bool written[2] = {false, false};
    for (size_t i = 1; i < parts.size(); i++) {
        const std::vector<const ini_lines::Line *> &part = parts[i];
        ini_lines::Parsed head = ini_lines::parse(*part[0], ini_lines::kKeybindsIni);
        if (!is_player12(head)) {
            for (const ini_lines::Line *l : part)
                out += l->text + "\n";
            continue;
        }
        int p = head.name == "player2";
        std::string kept = unreadable(part, 1);
        if (!written[p]) {
            out += player_block(p) + kept;
            written[p] = true;
        } else if (!kept.empty()) {
            // A second copy of the section keeps its header for the lines
            // it holds.
            out += part[0]->text + "\n" + kept;
        }
    }
    return out;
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
    // A FIFO or a folder at the name is never waited on nor written over:
    // the reader refuses it in words.
    PlatOpenRefusal why = kPlatOpen_Ok;
    FILE *f = plat_open_regular(g_path, &why);
    if (!f && why != kPlatOpen_Folder && why != kPlatOpen_Special) {
        pvs_binds_keybinds_write(g_path);
        return;
    }
    if (f)
        std::fclose(f);
    pvs_binds_keybinds_read(g_path);
}

void pvs_binds_keybinds_read(const char *path)
{
    ini_lines::File file = pvs_binds_read_lines(path, ini_lines::kKeybindsIni);
    if (!file.exists)
        return;
    int table = -1;
    for (const ini_lines::Line &l : file.lines) {
        ini_lines::Parsed p = ini_lines::parse(l, ini_lines::kKeybindsIni);
        if (p.kind == ini_lines::Kind::Header) {
            table = p.name == "player1" ? 0 : p.name == "player2" ? 1 : -1;
            continue;
        }
        if (p.kind != ini_lines::Kind::Entry || table < 0)
            continue;
        std::string key = ini_lines::lower(p.name);
        for (int a = 0; a < kActions; a++)
            if (key == kActionNames[a])
                g_keys[table][a] = keybinds_key_from_name(p.value.c_str());
    }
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

int pvs_binds_keybinds_save(void)
{
    const char *path = g_path[0] ? g_path : "keybinds.ini";
    int written = pvs_binds_keybinds_write(path);
    if (!written) {
        // The keys in memory go back to what the file holds, so that the
        // page shows what the game will read.
        for (int p = 0; p < 2; p++)
            std::memcpy(g_keys[p], kDefaultKeys, sizeof kDefaultKeys);
        pvs_binds_keybinds_read(path);
    }
    return written;
}

const char *pvs_binds_keybinds_path(void) { return g_path[0] ? g_path : "keybinds.ini"; }

int pvs_binds_keybinds_write(const char *path)
{
    if (!path || !*path)
        return 0;
    ini_lines::File file = pvs_binds_read_lines(path, ini_lines::kKeybindsIni);
    if (!file.complete) {
        std::fprintf(stderr, "[Keybinds] Could not read %s; it is unchanged\n", path);
        return 0;
    }
    std::string out = rewritten(file);
    if (!ini_lines::write_text(path, out)) {
        std::fprintf(stderr, "[Keybinds] Could not write %s\n", path);
        return 0;
    }
    std::printf("[Keybinds] Wrote %s\n", path);
    return 1;
}

} // extern "C"
