// The Game Boy runtime's keyboard bindings in its runtime_prefs.ini: eight
// actions with two keys each, no key bound twice, and the 16 lines rewritten
// after every change while every other line of the file stays.
#include "launcher/binds/console_binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/binds_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace pvsbinds;

namespace {

constexpr int kActions = 8;
const char *const kNames[kActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int kDefaults[kActions][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

// Lines of at most 255 bytes, "#" and ";" comment lines, keys as written;
// no sections matter. The first line of a key counts: the writer changes
// that one.
const ini_lines::Format kFormat = {255, ini_lines::Trim::Blanks, false, true, false, false, false, false};

int g_keys[kActions][2];
bool g_loaded = false;

void set_defaults() { std::memcpy(g_keys, kDefaults, sizeof g_keys); }

std::string key_text(int action, int slot) { return "keyboard." + std::string(kNames[action]) + "." + std::to_string(slot); }

void ensure_loaded(const char *path)
{
    if (!g_loaded)
        pvs_binds_gb_load(path);
}

// Which slot keeps a key held by several: slot 0 of every action first,
// then slot 1; a slot holding it away from its default wins.
void keep_once(int key)
{
    int keeper_action = -1, keeper_slot = -1;
    int fallback_action = -1, fallback_slot = -1;
    for (int s = 0; s < 2; s++)
        for (int a = 0; a < kActions; a++) {
            if (g_keys[a][s] != key)
                continue;
            if (kDefaults[a][s] != key && keeper_action < 0) {
                keeper_action = a;
                keeper_slot = s;
            }
            if (fallback_action < 0) {
                fallback_action = a;
                fallback_slot = s;
            }
        }
    if (keeper_action < 0) {
        keeper_action = fallback_action;
        keeper_slot = fallback_slot;
    }
    for (int a = 0; a < kActions; a++)
        for (int s = 0; s < 2; s++)
            if (g_keys[a][s] == key && !(a == keeper_action && s == keeper_slot))
                g_keys[a][s] = 0;
}

// Writes the table; when the file keeps what it held, the table is read
// back from it, so the page shows what the runtime will read. 1 when
// written.
int commit(const char *path)
{
    if (pvs_binds_gb_write(path))
        return 1;
    pvs_binds_gb_load(path);
    return 0;
}

} // namespace

extern "C" {

void pvs_binds_gb_read(const char *path)
{
    bool given[kActions][2] = {};
    ini_lines::File file = pvs_binds_read_lines(path, kFormat);
    ini_lines::for_each_entry(file, kFormat, [&](const std::string *, const ini_lines::Parsed &e) {
        for (int a = 0; a < kActions; a++)
            for (int s = 0; s < 2; s++) {
                if (given[a][s] || e.name != key_text(a, s))
                    continue;
                given[a][s] = true;
                if (e.value.compare(0, 4, "key:") == 0 && e.value.size() >= 4)
                    g_keys[a][s] = int(std::strtol(e.value.c_str() + 4, nullptr, 10));
                else if (e.value == "none")
                    g_keys[a][s] = 0;
            }
        return true;
    });
}

void pvs_binds_gb_resolve_conflicts(void)
{
    for (int a = 0; a < kActions; a++)
        for (int s = 0; s < 2; s++)
            if (g_keys[a][s] != 0)
                keep_once(g_keys[a][s]);
}

void pvs_binds_gb_load(const char *path)
{
    set_defaults();
    if (path)
        pvs_binds_gb_read(path);
    pvs_binds_gb_resolve_conflicts();
    g_loaded = true;
}

int pvs_binds_gb_key_get(const char *path, int action, int slot)
{
    ensure_loaded(path);
    if (action < 0 || action >= kActions || slot < 0 || slot > 1)
        return 0;
    return g_keys[action][slot];
}

void pvs_binds_gb_clear_key_elsewhere(int key, int action, int slot)
{
    if (key == 0)
        return;
    for (int a = 0; a < kActions; a++)
        for (int s = 0; s < 2; s++)
            if (!(a == action && s == slot) && g_keys[a][s] == key)
                g_keys[a][s] = 0;
}

int pvs_binds_gb_key_set(const char *path, int action, int slot, int key)
{
    if (action < 0 || action >= kActions || slot < 0 || slot > 1 || key < 0 || key > 511)
        return 0;
    ensure_loaded(path);
    pvs_binds_gb_clear_key_elsewhere(key, action, slot);
    g_keys[action][slot] = key;
    return path ? commit(path) : 1;
}

int pvs_binds_gb_reset(const char *path)
{
    if (!g_loaded) {
        set_defaults();
        if (path)
            pvs_binds_gb_read(path);
        g_loaded = true;
    }
    set_defaults();
    return path ? commit(path) : 1;
}

int pvs_binds_gb_write(const char *path)
{
    if (!path)
        return 0;
    ini_lines::File file = ini_lines::read(path, kFormat);
    if (!file.complete) {
        std::fprintf(stderr, "[Binds] Could not read %s; it is unchanged\n", path);
        return 0;
    }
    for (int a = 0; a < kActions; a++)
        for (int s = 0; s < 2; s++) {
            std::string key = key_text(a, s);
            std::string line = key + "=" + (g_keys[a][s] ? "key:" + std::to_string(g_keys[a][s]) : "none");
            ini_lines::set(file.lines, kFormat, nullptr, key, line, ini_lines::Missing::AtEnd);
        }
    if (!ini_lines::write(path, file, kFormat)) {
        std::fprintf(stderr, "[Binds] Could not write %s\n", path);
        return 0;
    }
    return 1;
}

} // extern "C"
