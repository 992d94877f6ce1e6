// The Genesis runtime's settings.ini: the keys and pad bindings of four
// players in its [input.p1]..[input.p4] sections. A change rewrites only the
// player's own lines; every other line of the file stays.
#include "launcher/binds/console_binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/binds_lines.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace pvsbinds;

namespace {

constexpr int kPlayers = 4;
constexpr int kButtons = 12;

const char *const kNames[kButtons] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
const int kKeyDefaults[2][kButtons] = {{82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
                                       {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
const int kPadDefaults[kButtons] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

struct PadBinding {
    int kind, index, direction;
};

// Lines of at most 511 bytes, "#" and ";" comment lines, names as written.
// The first line of a key counts: the writer changes that one. A section
// starts at a line that begins with its whole header ("[input.p1]"); a "["
// line without its "]" is no header for the reader nor for the writer.
const ini_lines::Format kFormat = {511, ini_lines::Trim::Blanks, false, true, false, false, false, true};

int g_keys[kPlayers][kButtons];
PadBinding g_pads[kPlayers][kButtons];
bool g_loaded = false;

bool in_range(int player, int button)
{
    return player >= 0 && player < kPlayers && button >= 0 && button < kButtons;
}

void ensure_loaded(const char *path)
{
    if (!g_loaded)
        pvs_binds_genesis_load(path);
}

int button_of(const char *name)
{
    for (int b = 0; b < kButtons; b++)
        if (std::strcmp(name, kNames[b]) == 0)
            return b;
    return -1;
}

PadBinding parse_pad(const char *value)
{
    PadBinding p{0, 0, 0};
    if (std::strncmp(value, "button:", 7) == 0) {
        p = {1, std::atoi(value + 7), 0};
    } else if (std::strncmp(value, "axis:", 5) == 0) {
        const char *last = std::strrchr(value, ':');
        p = {2, std::atoi(value + 5), last[1] == '-' ? -1 : 1};
    }
    return p;
}

// One line; player is the current player (-1: none), given marks the keys
// a line has set already.
void read_line(const ini_lines::Parsed &p, int *player, bool (*given)[2 * kButtons])
{
    if (p.kind == ini_lines::Kind::Header) {
        // A "[" line without its "]" changes nothing.
        if (!p.closed)
            return;
        *player = -1;
        for (int q = 0; q < kPlayers; q++)
            if (p.name == "input.p" + std::to_string(q + 1))
                *player = q;
        return;
    }
    if (*player < 0 || p.kind != ini_lines::Kind::Entry)
        return;
    const char *key = p.name.c_str();
    const char *value = p.value.c_str();
    bool pad = std::strncmp(key, "pad.", 4) == 0;
    int b = pad || std::strncmp(key, "key.", 4) == 0 ? button_of(key + 4) : -1;
    if (b < 0 || given[*player][pad * kButtons + b])
        return;
    given[*player][pad * kButtons + b] = true;
    if (pad)
        g_pads[*player][b] = parse_pad(value);
    else
        g_keys[*player][b] = std::atoi(value);
}

std::string pad_value(const PadBinding &p)
{
    if (p.kind == 1)
        return "button:" + std::to_string(p.index);
    if (p.kind == 2)
        return "axis:" + std::to_string(p.index) + ":" + (p.direction < 0 ? "-" : "+");
    return "none";
}

// Writes the player's lines; when the file keeps what it held, the tables
// are read back from it, so the page shows what the runtime will read.
int commit(const char *path, int player)
{
    if (pvs_binds_genesis_write_player(path, player))
        return 1;
    pvs_binds_genesis_load(path);
    return 0;
}

} // namespace

extern "C" {

char *pvs_binds_genesis_trim(char *text)
{
    if (!text)
        return text;
    while (*text == ' ' || *text == '\t')
        text++;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = '\0';
    return text;
}

void pvs_binds_genesis_defaults(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    for (int b = 0; b < kButtons; b++) {
        g_keys[player][b] = player < 2 ? kKeyDefaults[player][b] : 0;
        g_pads[player][b] = {1, kPadDefaults[b], 0};
    }
}

void pvs_binds_genesis_read(const char *path)
{
    int player = -1;
    bool given[kPlayers][2 * kButtons] = {};
    for (const ini_lines::Line &l : pvs_binds_read_lines(path, kFormat).lines)
        read_line(ini_lines::parse(l, kFormat), &player, given);
}

void pvs_binds_genesis_load(const char *path)
{
    for (int p = 0; p < kPlayers; p++)
        pvs_binds_genesis_defaults(p);
    pvs_binds_genesis_read(path);
    g_loaded = true;
}

int pvs_binds_genesis_key_get(const char *path, int player, int button)
{
    ensure_loaded(path);
    return in_range(player, button) ? g_keys[player][button] : 0;
}

void pvs_binds_genesis_pad_get(const char *path, int player, int button, int *kind, int *index, int *direction)
{
    ensure_loaded(path);
    PadBinding p = in_range(player, button) ? g_pads[player][button] : PadBinding{0, 0, 0};
    if (kind)
        *kind = p.kind;
    if (index)
        *index = p.index;
    if (direction)
        *direction = p.direction;
}

int pvs_binds_genesis_reset_player(const char *path, int player)
{
    ensure_loaded(path);
    if (player < 0 || player >= kPlayers)
        return 0;
    pvs_binds_genesis_defaults(player);
    return commit(path, player);
}

int pvs_binds_genesis_key_set(const char *path, int player, int button, int scancode)
{
    ensure_loaded(path);
    if (!in_range(player, button))
        return 0;
    g_keys[player][button] = scancode;
    return commit(path, player);
}

int pvs_binds_genesis_pad_set(const char *path, int player, int button, int kind, int index, int direction)
{
    ensure_loaded(path);
    if (!in_range(player, button))
        return 0;
    g_pads[player][button] = {kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    return commit(path, player);
}

int pvs_binds_genesis_write_player(const char *path, int player)
{
    if (player < 0 || player >= kPlayers)
        return 0;
    ini_lines::File file = ini_lines::read(path, kFormat);
    if (!file.complete) {
        std::fprintf(stderr, "[Binds] Could not read %s; it is unchanged\n", path);
        return 0;
    }
    std::string section = "input.p" + std::to_string(player + 1);
    for (int b = 0; b < kButtons; b++) {
        std::string key = std::string("key.") + kNames[b];
        ini_lines::set(file.lines, kFormat, section.c_str(), key, key + " = " + std::to_string(g_keys[player][b]),
                       ini_lines::Missing::AfterBody);
    }
    for (int b = 0; b < kButtons; b++) {
        std::string key = std::string("pad.") + kNames[b];
        ini_lines::set(file.lines, kFormat, section.c_str(), key, key + " = " + pad_value(g_pads[player][b]),
                       ini_lines::Missing::AfterBody);
    }
    if (!ini_lines::write(path, file, kFormat)) {
        std::fprintf(stderr, "[Binds] Could not write %s\n", path);
        return 0;
    }
    return 1;
}

} // extern "C"
