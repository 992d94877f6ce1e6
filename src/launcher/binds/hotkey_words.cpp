// How the launcher names hotkey keys (one way: "Ctrl+R", "P", "Alt+Return",
// "Keypad +"), which other [KeyMap] command a hotkey's key also belongs to,
// and putting the hotkeys back to the keys of a fresh config.ini.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"

#include "host/config/config.h"
#include "host/config/config_text.h"
#include "host/input/input.h"
#include "launcher/console_profiles.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The start of a [KeyMap] field: "Shift+", "Ctrl+" and "Alt+" in any order
// and letter case, as the game reads them; the rest is the key's name.
const char *strip_modifiers(const char *field, int *modifiers)
{
    *modifiers = 0;
    for (;;) {
        const char *rest;
        if ((rest = text_prefix_nocase(field, "Shift+")) != nullptr)
            *modifiers |= SDL_KMOD_SHIFT;
        else if ((rest = text_prefix_nocase(field, "Ctrl+")) != nullptr)
            *modifiers |= SDL_KMOD_CTRL;
        else if ((rest = text_prefix_nocase(field, "Alt+")) != nullptr)
            *modifiers |= SDL_KMOD_ALT;
        else
            return field;
        field = rest;
    }
}

// Words for the SNES buttons of a Controls row, in the row's order.
const char *const kControlWords[12] = {"Up", "Down", "Left", "Right", "Select", "Start",
                                       "A",  "B",    "X",    "Y",     "L",      "R"};

} // namespace

namespace {

// The modifiers in the one order, then the key's name; empty when the key
// has no name.
std::string key_text(int key_code, int modifiers, bool stored)
{
    const char *name = key_code ? SDL_GetKeyName((SDL_Keycode)key_code) : nullptr;
    if (!name || !*name)
        return std::string();
    std::string text;
    if (modifiers & SDL_KMOD_CTRL)
        text += "Ctrl+";
    if (modifiers & SDL_KMOD_ALT)
        text += "Alt+";
    if (modifiers & SDL_KMOD_SHIFT)
        text += "Shift+";
    text += stored ? keybinds_stored_key_name(name, "#,") : name;
    if (text.size() > 63)
        text.resize(63);
    return text;
}

} // namespace

std::string pvs_binds_hotkey_text(int key_code, int modifiers)
{
    return key_text(key_code, modifiers, false);
}

std::string pvs_binds_hotkey_stored_text(int key_code, int modifiers)
{
    return key_text(key_code, modifiers, true);
}

std::string pvs_binds_key_display(const char *written)
{
    // A row may list several keys, separated by commas.
    // A name the game does not know binds nothing there: it is shown marked
    // with "?", and a row that binds nothing at all shows as unbound.
    std::string all = written ? written : "", shown;
    bool any_known = false;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        std::string field = all.substr(start, end - start);
        while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
            field.erase(0, 1);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
            field.pop_back();
        int modifiers = 0;
        const char *name = strip_modifiers(field.c_str(), &modifiers);
        SDL_Keycode code = *name ? SDL_GetKeyFromName(name) : SDLK_UNKNOWN;
        if (code == SDLK_UNKNOWN && *name)  // "Hash", "Comma": keys stored under words
            code = SDL_GetKeyFromName(keybinds_key_name_from_stored(name));
        std::string text = code == SDLK_UNKNOWN ? std::string() : pvs_binds_hotkey_text((int)code, modifiers);
        const bool none = field.empty() || text_equal_nocase(field.c_str(), "None") ||
                          text_equal_nocase(field.c_str(), "(unbound)");
        const bool unknown = text.empty() && !none;
        any_known = any_known || !text.empty();
        shown += (start ? ", " : "") + (text.empty() ? field + (unknown ? "?" : "") : text);
        start = end + 1;
    }
    return any_known ? shown : "(unbound: " + shown + ")";
}

std::string pvs_binds_keymap_place_words(const char *row, int index)
{
    for (int h = 0; h < PVS_BINDS_HOTKEYS; h++)
        if (text_equal_nocase(row, pvs_binds_hotkey_name(h)))
            return pvs_hotkey_action_label(h);
    char text[96];
    if (text_equal_nocase(row, "Load") || text_equal_nocase(row, "Save")) {
        std::snprintf(text, sizeof text, "%s state %d", text_equal_nocase(row, "Load") ? "Load" : "Save", index + 1);
        return text;
    }
    if (const char *rest = text_prefix_nocase(row, "Controls")) {
        int player = *rest ? std::atoi(rest + 1) : 1;  // "ControlsP2" and on
        std::snprintf(text, sizeof text, "Player %d %s", player > 0 ? player : 1,
                      index >= 0 && index < 12 ? kControlWords[index] : "button");
        return text;
    }
    if (text_equal_nocase(row, "Null"))
        return "keys that do nothing (Null)";
    return row;
}

std::vector<std::string> pvs_binds_hotkey_clashes(uint32_t shown, bool clashing[PVS_BINDS_HOTKEYS])
{
    std::vector<std::string> lines;
    for (int h = 0; h < PVS_BINDS_HOTKEYS; h++)
        clashing[h] = false;
    ConfigKeyClash found[32];
    int n = config_keymap_clashes(pvs_binds_config_path(), found, 32);
    for (int i = 0; i < n && i < 32; i++) {
        const ConfigKeyClash &c = found[i];
        bool shown_side = false;
        for (int h = 0; h < PVS_BINDS_HOTKEYS; h++) {
            if (!(shown & (1u << h)))
                continue;
            const char *name = pvs_binds_hotkey_name(h);
            if (text_equal_nocase(c.holder_row, name) || text_equal_nocase(c.loser_row, name)) {
                clashing[h] = true;
                shown_side = true;
            }
        }
        if (!shown_side)
            continue;
        std::string holder = pvs_binds_keymap_place_words(c.holder_row, c.holder_index);
        std::string loser = pvs_binds_keymap_place_words(c.loser_row, c.loser_index);
        lines.push_back(pvs_binds_key_display(c.key) + " is bound to both " + holder + " and " + loser + ": only " +
                        holder + " will use it.");
    }
    return lines;
}

extern "C" void pvs_binds_restore_hotkeys(LauncherModel *m, uint32_t shown)
{
    bool listed[PVS_BINDS_HOTKEYS] = {};
    config_files::Files files = pvs_binds_read_config();
    for (int h = 0; h < PVS_BINDS_HOTKEYS; h++) {
        std::string v;
        listed[h] = pvs_binds_config_value(files, "KeyMap", pvs_binds_hotkey_name(h), v);
    }
    // A hotkey the file does not list already has the keys of a fresh
    // config.ini; a listed one gets them written back.
    for (int h = 0; h < PVS_BINDS_HOTKEYS; h++) {
        if (!listed[h] || !(shown & (1u << h)))
            continue;
        char keys[600];
        bool any = config_fresh_key_text(pvs_binds_hotkey_name(h), keys, sizeof keys) && keys[0];
        pvs_binds_config_set("KeyMap", pvs_binds_hotkey_name(h), any ? keys : "None");
    }
    pvs_binds_snes_load_hotkey_labels(m);
}
