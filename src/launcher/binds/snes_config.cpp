// The SNES host's bindings in config.ini: [KeyMap] hotkeys, [GamepadMap]
// rows and the saved [Controller.<guid>] sections.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"

#include "host/config/config.h"
#include "host/config/config_text.h"
#include "host/input/input.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kHotkeyNames[PVS_BINDS_HOTKEYS] = {
    "Fullscreen", "Reset",       "Pause",         "PauseDimmed",   "Turbo",        "WindowBigger",
    "WindowSmaller", "VolumeUp", "VolumeDown",    "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer", "SolarLive",  "Rewind",        "SaveStateMenu", "OpenLauncher", "TurboToggle"};

const char *const kDefaultRow[PVS_BINDS_PAD_ROW] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight",
                                                    "Back",   "Start",    "B",        "A",
                                                    "Y",      "X",        "Lb",       "Rb"};

const char *const kButtonNames[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",    "L3",
                                      "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

const int kDisplayToFile[PVS_BINDS_PAD_ROW] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

void copy_name(char *dst, const char *src, size_t len)
{
    if (len > PVS_BINDS_PAD_NAME - 1)
        len = PVS_BINDS_PAD_NAME - 1;
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

void fill_default_row(PvsPadRow row)
{
    for (int i = 0; i < PVS_BINDS_PAD_ROW; i++)
        copy_name(row[i], kDefaultRow[i], std::strlen(kDefaultRow[i]));
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value's items split at commas into the row, as the host binds them:
// a row the file gives binds only the buttons it names, so the places
// beyond its last item are unbound. (The comment is already cut.)
void parse_row(char *value, PvsPadRow row)
{
    for (int i = 0; i < PVS_BINDS_PAD_ROW; i++)
        row[i][0] = '\0';
    char *item = value;
    for (int i = 0; i < PVS_BINDS_PAD_ROW && item; i++) {
        char *comma = std::strchr(item, ',');
        if (comma)
            *comma = '\0';
        while (is_blank(*item))
            item++;
        size_t len = std::strlen(item);
        while (len > 0 && std::isspace((unsigned char)item[len - 1]))
            len--;
        copy_name(row[i], item, len);
        item = comma ? comma + 1 : nullptr;
    }
}

const char *row_key(int player) { return player == 1 ? "ControlsP2" : "Controls"; }

// The player's row in effect (comment cut), as the game binds it: the last
// line of the row over config.ini and config.local.ini; false when neither
// gives one.
bool row_value(int player, std::string &value)
{
    return pvs_binds_config_value(pvs_binds_read_config(), "GamepadMap", row_key(player), value);
}

// Whether two row items bind the same pad button with the same buttons
// held (the game's reading of a field: "Lb" and "L1" are one button).
bool same_pad_input(const char *a, const char *b)
{
    int button_a, button_b;
    uint32_t held_a, held_b;
    return config_pad_field(a, &button_a, &held_a) && config_pad_field(b, &button_b, &held_b) &&
           button_a == button_b && held_a == held_b;
}

// The game binds a pad input to the last place of the row that names it:
// the places before it bind nothing.
bool overridden_later(PvsPadRow row, int index)
{
    for (int later = index + 1; later < PVS_BINDS_PAD_ROW; later++)
        if (same_pad_input(row[index], row[later]))
            return true;
    return false;
}

// The items of a row value, split at its commas (bytes kept).
std::vector<std::string> row_items(const std::string &value)
{
    std::vector<std::string> items;
    size_t at = 0;
    for (;;) {
        size_t comma = value.find(',', at);
        items.push_back(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return items;
}

// The row's value with the item at file index replaced by name: every other
// item keeps its bytes, and a row too short for the index gets empty
// (unbound) items up to it, so no button the row left unbound is bound.
// Another place of the row that names the same pad input becomes unbound:
// the game binds an input to one place only (the last), so the place just
// chosen would otherwise do nothing whenever the other one came later.
std::string with_item(const std::string &value, int index, const char *name)
{
    std::vector<std::string> items = row_items(value);
    while (int(items.size()) <= index)
        items.push_back(" ");
    for (size_t i = 0; i < items.size() && i < PVS_BINDS_PAD_ROW; i++)
        if (int(i) != index && same_pad_input(items[i].c_str(), name))
            items[i] = i ? " " : "";
    items[size_t(index)] = (index ? " " : "") + std::string(name);
    std::string out;
    for (size_t i = 0; i < items.size(); i++)
        out += (i ? "," : "") + items[i];
    return out;
}

std::string join_row(PvsPadRow row, const char *separator)
{
    std::string out;
    for (int i = 0; i < PVS_BINDS_PAD_ROW; i++) {
        if (i)
            out += separator;
        out += row[i];
    }
    return out;
}

} // namespace

extern "C" {

const char *pvs_binds_hotkey_name(int hotkey)
{
    return hotkey >= 0 && hotkey < PVS_BINDS_HOTKEYS ? kHotkeyNames[hotkey] : nullptr;
}

void pvs_binds_set_hotkey(LauncherModel *m, int hotkey, int key_code, int modifiers)
{
    if (hotkey < 0 || hotkey >= PVS_BINDS_HOTKEYS)
        return;
    std::string shown = pvs_binds_hotkey_text(key_code, modifiers);
    std::string text = pvs_binds_hotkey_stored_text(key_code, modifiers);
    int written = pvs_binds_config_set("KeyMap", kHotkeyNames[hotkey], text.empty() ? "None" : text.c_str());
    pvs_binds_note_write(pvs_binds_config_path(), kHotkeyNames[hotkey], written);
    if (!m)
        return;
    if (written)
        pvs_binds_cell(m->hotkey_label[hotkey], shown.empty() ? "(unbound)" : shown.c_str());
    else
        pvs_binds_snes_load_hotkey_labels(m);  // what the file still holds
}

void pvs_binds_snes_read_pad_map(int player, PvsPadRow row)
{
    if (!row)
        return;
    fill_default_row(row);
    std::string value;
    if (row_value(player, value))
        parse_row(value.data(), row);
}

void pvs_binds_snes_pad_map_in_display_order(int player, PvsPadRow row)
{
    if (!row)
        return;
    PvsPadRow file;
    pvs_binds_snes_read_pad_map(player, file);
    for (int i = 0; i < PVS_BINDS_PAD_ROW; i++)
        std::memcpy(row[i], file[kDisplayToFile[i]], PVS_BINDS_PAD_NAME);
}

void pvs_binds_snes_write_pad_map(int player, PvsPadRow row)
{
    if (!row || player < 0 || player > 1)
        return;
    int written = pvs_binds_config_set("GamepadMap", row_key(player), join_row(row, ", ").c_str());
    pvs_binds_note_write(pvs_binds_config_path(), "the gamepad bindings", written);
}

void pvs_binds_snes_reset_pad_map(int player)
{
    PvsPadRow row;
    fill_default_row(row);
    pvs_binds_snes_write_pad_map(player, row);
}

int pvs_binds_snes_set_pad_button(LauncherModel *m, int player, int display_index, int kind, int index,
                                  int direction)
{
    if (player < 0 || player > 1 || display_index < 0 || display_index >= PVS_BINDS_PAD_ROW)
        return 0;
    const char *name = nullptr;
    if (kind == 0)
        name = "";
    else if (kind == 1 && index >= 0 && index < 15)
        name = kButtonNames[index];
    else if (kind == 2 && direction >= 0 && (index == 4 || index == 5))
        name = index == 4 ? "L2" : "R2";
    if (!name)
        return 0;
    // A row the file gives changes in the one place; without one, the
    // default row the host would bind is written with the change.
    std::string value;
    if (!row_value(player, value)) {
        PvsPadRow row;
        fill_default_row(row);
        value = join_row(row, ", ");
    }
    int written = pvs_binds_config_set("GamepadMap", row_key(player),
                                       with_item(value, kDisplayToFile[display_index], name).c_str());
    pvs_binds_note_write(pvs_binds_config_path(), "the gamepad binding", written);
    // The cells show the row the file holds, changed or not.
    if (m)
        pvs_binds_snes_pad_labels(m, player);
    return 1;
}

void pvs_binds_snes_pad_labels(LauncherModel *m, int player)
{
    if (!m || player < 0 || player > 1)
        return;
    PvsPadRow file;
    pvs_binds_snes_read_pad_map(player, file);
    char label[PVS_LABEL_CELL];
    for (int i = 0; i < PVS_BINDS_PAD_ROW; i++) {
        int at = kDisplayToFile[i];
        pvs_binds_snes_button_label(overridden_later(file, at) ? "" : file[at], label, sizeof label);
        pvs_binds_cell(m->pad_label[player][i], label);
    }
}

int pvs_binds_snes_read_controller_key(const char *guid, const char *key, char *out, int size)
{
    if (out && size > 0)
        out[0] = '\0';
    if (!guid || !*guid || !key || !*key || !out || size <= 0)
        return 0;
    std::string section = std::string("Controller.") + guid;
    if (section.size() > 95)
        section.resize(95);
    // The value as written: a controller's name may hold a "#".
    std::string value;
    if (pvs_binds_config_value(pvs_binds_read_config(), section.c_str(), key, value, true))
        text_copy(out, size_t(size), value.c_str());
    return out[0] != '\0';
}

void pvs_binds_snes_button_label(const char *name, char *out, int size)
{
    if (!out || size <= 0)
        return;
    static const struct { const char *name, *label; } kLabels[] = {
        {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"},
        {"Back", "Back"},       {"Guide", "Guide"},         {"Start", "Start"},         {"L1", "L1"},
        {"Lb", "L1"},           {"R1", "R1"},               {"Rb", "R1"},               {"L2", "L2"},
        {"R2", "R2"},           {"L3", "L3"},               {"R3", "R3"}};
    const char *label = name && *name ? name : "(unbound)";
    for (const auto &l : kLabels)
        if (name && text_equal_nocase(name, l.name))
            label = l.label;
    text_copy(out, size_t(size), label);
}

} // extern "C"
