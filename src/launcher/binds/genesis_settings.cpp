// The Genesis runtime's settings.ini: the keys and pad bindings of four
// players in its [input.p1]..[input.p4] sections. A change rewrites only the
// player's own lines; every other line of the file stays.
#include "launcher/binds/console_binds.h"
#include "launcher/binds/binds_lines.h"

#include <SDL3/SDL.h>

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

void read_line(char *raw, int *player)
{
    char *line = pvs_binds_genesis_trim(raw);
    if (!*line || *line == '#' || *line == ';')
        return;
    if (*line == '[') {
        char *close = std::strchr(line, ']');
        if (!close)
            return;
        std::string name(line + 1, size_t(close - line - 1));
        *player = -1;
        for (int p = 0; p < kPlayers; p++)
            if (name == "input.p" + std::to_string(p + 1))
                *player = p;
        return;
    }
    char *eq = std::strchr(line, '=');
    if (*player < 0 || !eq)
        return;
    *eq = '\0';
    char *key = pvs_binds_genesis_trim(line);
    char *value = pvs_binds_genesis_trim(eq + 1);
    if (std::strncmp(key, "key.", 4) == 0) {
        int b = button_of(key + 4);
        if (b >= 0)
            g_keys[*player][b] = std::atoi(value);
    } else if (std::strncmp(key, "pad.", 4) == 0) {
        int b = button_of(key + 4);
        if (b >= 0)
            g_pads[*player][b] = parse_pad(value);
    }
}

std::string pad_value(const PadBinding &p)
{
    if (p.kind == 1)
        return "button:" + std::to_string(p.index);
    if (p.kind == 2)
        return "axis:" + std::to_string(p.index) + ":" + (p.direction < 0 ? "-" : "+");
    return "none";
}

bool starts_after_blanks(const std::string &line, const std::string &prefix)
{
    return skip_blanks(line).compare(0, prefix.size(), prefix) == 0 && skip_blanks(line).size() >= prefix.size();
}

bool blank_line(const std::string &line) { return skip_blanks(line).empty(); }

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
    for (std::string piece : read_pieces(path, 511, nullptr))
        read_line(piece.data(), &player);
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

void pvs_binds_genesis_reset_player(const char *path, int player)
{
    ensure_loaded(path);
    if (player < 0 || player >= kPlayers)
        return;
    pvs_binds_genesis_defaults(player);
    pvs_binds_genesis_write_player(path, player);
}

void pvs_binds_genesis_key_set(const char *path, int player, int button, int scancode)
{
    ensure_loaded(path);
    if (!in_range(player, button))
        return;
    g_keys[player][button] = scancode;
    pvs_binds_genesis_write_player(path, player);
}

void pvs_binds_genesis_pad_set(const char *path, int player, int button, int kind, int index, int direction)
{
    ensure_loaded(path);
    if (!in_range(player, button))
        return;
    g_pads[player][button] = {kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    pvs_binds_genesis_write_player(path, player);
}

void pvs_binds_genesis_write_player(const char *path, int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    std::vector<std::string> lines = read_lines(path);
    std::string header = "[input.p" + std::to_string(player + 1) + "]";
    std::vector<std::pair<std::string, std::string>> wanted; // key, whole line
    for (int b = 0; b < kButtons; b++)
        wanted.emplace_back(std::string("key.") + kNames[b],
                            std::string("key.") + kNames[b] + " = " + std::to_string(g_keys[player][b]));
    for (int b = 0; b < kButtons; b++)
        wanted.emplace_back(std::string("pad.") + kNames[b],
                            std::string("pad.") + kNames[b] + " = " + pad_value(g_pads[player][b]));
    size_t start = 0;
    while (start < lines.size() && !starts_after_blanks(lines[start], header))
        start++;
    if (start == lines.size()) {
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.push_back(header);
        for (const auto &w : wanted)
            lines.push_back(w.second);
    } else {
        size_t end = start + 1;
        while (end < lines.size() && !starts_after_blanks(lines[end], "["))
            end++;
        for (const auto &w : wanted) {
            bool replaced = false;
            for (size_t i = start + 1; i < end && !replaced; i++)
                if (line_sets_key(lines[i], w.first)) {
                    lines[i] = w.second;
                    replaced = true;
                }
            if (replaced)
                continue;
            size_t at = start + 1;
            for (size_t i = start + 1; i < end; i++)
                if (!blank_line(lines[i]))
                    at = i + 1;
            lines.insert(lines.begin() + long(at), w.second);
            end++;
        }
    }
    write_lines(path, lines);
}

} // extern "C"
