// The pad profile store: per-controller gamepad layouts in input.ini, read
// once per path, repaired, and rewritten whole after every change while the
// runtime's own sections are kept.
#include "launcher/binds/pad_binds.h"
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/binds_lines.h"

#include "host/config/config_text.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace pvsbinds;

namespace {

// An action's number is its index in this list, its name is the key in input.ini, and kPsxDefaults
// holds its default source at the same index: cross at 6 takes a, ls_up at 16 takes lefty-. Both
// lists must stay as long as the 24 in kPsxSpec says.
const char *const kPsxActions[] = {"up",     "down",     "left",    "right",    "triangle", "circle",
                                   "cross",  "square",   "l1",      "l2",       "r1",       "r2",
                                   "l3",     "r3",       "start",   "select",   "ls_up",    "ls_down",
                                   "ls_left", "ls_right", "rs_up",  "rs_down",  "rs_left",  "rs_right"};
const char *const kPsxDefaults[] = {"dpup",    "dpdown",  "dpleft",        "dpright",      "y",
                                    "b",       "a",       "x",             "leftshoulder", "lefttrigger",
                                    "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",
                                    "back",    "lefty-",  "lefty+",        "leftx-",       "leftx+",
                                    "righty-", "righty+", "rightx-",       "rightx+"};
// Line starts that show a file already has the stick actions. A file without any such line is
// rewritten when opened, which adds them. The null ends the list for file_has_marker.
const char *const kPsxMarkers[] = {"ls_", "rs_", nullptr};
// [controller] is not a section the store owns, so once this text is in the file foreign_content
// carries the section over on later rewrites, with whatever values it holds by then.
const char kPsxHeader[] =
    "; Cindral input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

// Paired by index with kN64Defaults, as for PSX. The four C buttons default to the right stick:
// c_up at 10 takes righty-, which is that stick pushed up.
const char *const kN64Actions[] = {"a",       "b",        "z",        "start",     "dpad_up",   "dpad_down",
                                   "dpad_left", "dpad_right", "l",    "r",         "c_up",      "c_down",
                                   "c_left",  "c_right",  "stick_up", "stick_down", "stick_left", "stick_right"};
const char *const kN64Defaults[] = {"a",       "b",       "lefttrigger+", "start",   "dpup",    "dpdown",
                                    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                    "rightx-", "rightx+", "lefty-",       "lefty+",  "leftx-",  "leftx+"};
const char kN64Header[] =
    "; tavrin input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xe2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

// A store is found by the address of its spec, not by its content, so these objects must be passed
// by pointer and never copied: a copy would claim a second store for the same file.
const PadBindsSpec kPsxSpec = {kPsxActions, kPsxDefaults, 24, 4, 10, 9, kPsxHeader, kPsxMarkers, 0};
const PadBindsSpec kN64Spec = {kN64Actions, kN64Defaults, 18, 4, 15, 0, kN64Header, nullptr, 4};

// Lines of at most 255 bytes, "#" and ";" comment lines, section names and
// keys in any case (GUIDs are kept in lower case).
const ini_lines::Format kFormat = {255, ini_lines::Trim::Space, false, true, false, true, true, false};

// Starts zeroed, and a null spec marks a free slot. The two overflow arrays below run in step with
// it by index.
PadBindsStore g_stores[PVS_PAD_MAX_STORES];
// Controllers the file names beyond the 16 a store holds: their sections
// and [gamepads] lines are carried over unchanged on every rewrite.
std::set<std::string> g_overflow[PVS_PAD_MAX_STORES];
// Whole "key = value" lines, ready to be written back under [gamepads].
std::vector<std::string> g_overflow_names[PVS_PAD_MAX_STORES];

// Limits the count to what a row can hold, so a loop over actions stays inside base_row and
// bindings whatever the spec says.
int actions(const PadBindsSpec *spec) { return std::min(std::max(spec->action_count, 0), PVS_PAD_MAX_ACTIONS); }

const char *default_of(const PadBindsSpec *spec, int a)
{
    const char *d = spec->default_sources ? spec->default_sources[a] : nullptr;
    return d ? d : "";
}

// Works by pointer distance, so s must point into g_stores; a copy of a store would give a
// meaningless index.
int store_index(const PadBindsStore *s) { return int(s - g_stores); }

// Cut to the field on a character boundary.
void set_text(char *dst, size_t size, const std::string &s) { text_copy(dst, size, cut(s, size - 1).c_str()); }

const char *path_or_default(const char *path) { return path && *path ? path : "input.ini"; }

bool has_guid(const char *guid) { return guid && *guid; }

// GUIDs compare ignoring case: the file keeps them in lower case, as its
// section names are read, so a GUID given in capitals finds its entry again
// after the next load.
PadBindsEntry *find_entry(PadBindsStore *s, const char *guid)
{
    // Accepts a null store, which lets callers pass the result of pad_binds_open straight in
    // without a check of their own.
    if (!s || !has_guid(guid))
        return nullptr;
    for (auto &e : s->entries)
        if (e.in_use && text_equal_nocase(e.guid, guid))
            return &e;
    return nullptr;
}

// ---- Reading ----

// "a, b" keeps "a"; "none" and "disabled" are unbound.
std::string source_value(const std::string &value)
{
    // The comma is cut before the trim and the word test, so "a , b" gives "a", and "None, a"
    // gives an empty string, which means unbound.
    std::string v = cut(value, 47);
    size_t comma = v.find(',');
    if (comma != std::string::npos)
        v.resize(comma);
    v = lower(trim_space(v));
    return v == "none" || v == "disabled" ? std::string() : v;
}

void binding_line(const PadBindsSpec *spec, char (*row)[PVS_PAD_SOURCE], const std::string &key,
                  const std::string &value)
{
    // A later line for the same action overwrites the earlier one, so the last one in the file
    // wins. A key that names no action is ignored here and is gone from the file after the next
    // rewrite.
    std::string k = lower(cut(key, 31));
    for (int a = 0; a < actions(spec); a++)
        if (k == spec->action_names[a]) {
            set_text(row[a], PVS_PAD_SOURCE, source_value(value));
            return;
        }
}

void clear_store_data(PadBindsStore *s)
{
    const PadBindsSpec *spec = s->spec;
    // Zeroing also clears in_use, which frees all the entries at once. The base row then gets the
    // spec's defaults, so an action without a line under [mapping] still has a source.
    std::memset(s->base_row, 0, sizeof s->base_row);
    std::memset(s->entries, 0, sizeof s->entries);
    for (int a = 0; a < actions(spec); a++)
        set_text(s->base_row[a], PVS_PAD_SOURCE, default_of(spec, a));
    // Must be emptied before each read: read_line appends to the name list, so lines left from an
    // earlier read would be written twice.
    g_overflow[store_index(s)].clear();
    g_overflow_names[store_index(s)].clear();
}

// One line of input.ini; section holds the current section name.
void read_line(PadBindsStore *s, std::string &section, const ini_lines::Parsed &p)
{
    if (p.kind == ini_lines::Kind::Header) {
        section = lower(cut(p.name, 95));
        // The header alone creates the entry, even if no lines follow. When the slots are full,
        // the GUID goes into the overflow set, and foreign_content then keeps its section. The 8
        // is the length of "mapping.".
        if (section.rfind("mapping.", 0) == 0 && section.size() > 8 &&
            !pad_binds_entry_for_guid(s, section.c_str() + 8))
            g_overflow[store_index(s)].insert(section.substr(8));
        return;
    }
    if (p.kind != ini_lines::Kind::Entry)
        return;
    const std::string &key = p.name;
    const std::string &value = p.value;
    if (section == "mapping") {
        binding_line(s->spec, s->base_row, key, value);
    } else if (section.rfind("mapping.", 0) == 0 && section.size() > 8) {
        PadBindsEntry *e = find_entry(s, section.c_str() + 8);
        if (!e)
            return;
        std::string k = lower(cut(key, 31));
        if (k == "deadzone") {
            long v = text_parse_number(value.c_str());
            // Kept within 0 to 100: a line with 250 gives 100, and one with -5 gives 0.
            e->deadzone = int(v < 0 ? 0 : v > 100 ? 100 : v);
        } else if (k == "name_custom") {
            e->user_named = text_parse_number(value.c_str()) != 0;
        } else if (k == "name") {
            // Fills the name only while it is empty, whereas a [gamepads] line below always sets
            // it. So the [gamepads] name wins whichever section comes first. write_store puts
            // names only under [gamepads].
            if (!e->name[0])
                set_text(e->name, sizeof e->name, cut(value, 63));
        } else {
            binding_line(s->spec, e->bindings, key, value);
        }
    } else if (section == "gamepads") {
        std::string guid = lower(cut(key, 39));
        // A pad listed under [gamepads] gets an entry even without a mapping section of its own.
        // Such an entry starts from the base row as read up to this point.
        PadBindsEntry *e = pad_binds_entry_for_guid(s, guid.c_str());
        if (e)
            set_text(e->name, sizeof e->name, cut(value, 63));
        else if (!guid.empty())
            g_overflow_names[store_index(s)].push_back(key + " = " + value);
    }
}

// Reads the store's file; false when it does not exist.
bool read_store(PadBindsStore *s)
{
    clear_store_data(s);
    ini_lines::File file = pvs_binds_read_lines(s->path, kFormat);
    std::string section;
    for (const ini_lines::Line &l : file.lines)
        read_line(s, section, ini_lines::parse(l, kFormat));
    return file.exists;
}

bool file_has_marker(const PadBindsSpec *spec, const char *path)
{
    for (const ini_lines::Line &l : ini_lines::read(path, kFormat).lines) {
        if (l.refusal)
            continue;
        std::string t = l.text;
        // On a line of only white space the search returns npos; min turns that into the line's
        // length, so the whole line is erased and matches no marker.
        t.erase(0, std::min(t.size(), t.find_first_not_of(" \t\r\n\v\f")));
        // Expects a list, not null; pad_binds_open tests marker_prefixes before it calls this.
        for (const char *const *m = spec->marker_prefixes; *m; m++)
            if (t.rfind(*m, 0) == 0)
                return true;
    }
    return false;
}

// Resets an action of the check range that took the default of another
// action still holding it. True when anything changed.
bool repair_row(const PadBindsSpec *spec, char (*row)[PVS_PAD_SOURCE])
{
    int first = std::max(spec->check_first, 0);
    int end = std::min(spec->check_first + spec->check_count, actions(spec));
    bool repaired = false;
    for (int i = first; i < end; i++) {
        // An unbound action, or one on its own default, cannot be the one that took another's
        // source.
        if (!row[i][0] || std::strcmp(row[i], default_of(spec, i)) == 0)
            continue;
        // Take two actions in the range with defaults a and b. If both hold a, the second is set
        // back to b. If they are swapped, the first holds b and so no longer has its own default;
        // neither test matches, and the swap stays.
        for (int j = first; j < end; j++) {
            if (j == i || std::strcmp(default_of(spec, j), row[i]) != 0 ||
                std::strcmp(row[j], default_of(spec, j)) != 0)
                continue;
            set_text(row[i], PVS_PAD_SOURCE, default_of(spec, i));
            repaired = true;
            break;
        }
    }
    return repaired;
}

// ---- Writing ----

// Lines before the first section and in sections the store does not own
// (the runtime's, and those of controllers beyond the store's 16), and every
// line a reader cannot take, wherever it stood. A line with nothing between
// two line feeds is left out (one that held a CR stays, as an empty line).
std::string foreign_content(const PadBindsStore *s, const ini_lines::File &file)
{
    const std::set<std::string> &overflow = g_overflow[store_index(s)];
    std::string kept;
    // Starts true so that comments above the first header are kept.
    bool keep = true;
    for (const ini_lines::Line &l : file.lines) {
        if (l.text.empty() && !l.cr)
            continue;
        ini_lines::Parsed p = ini_lines::parse(l, kFormat);
        if (p.kind == ini_lines::Kind::Header) {
            std::string name = lower(p.name);
            bool own = name == "gamepads" || name == "mapping" || name.rfind("mapping.", 0) == 0;
            // Sections of overflow controllers look like the store's own, but no entry will write
            // them again. Without this exception their layouts would be lost on the first rewrite.
            if (own && name.rfind("mapping.", 0) == 0 && overflow.count(name.substr(8)))
                own = false;
            keep = !own;
        }
        // Lines under an owned header, comments included, are left out here because write_store
        // produces those sections afresh from the entries.
        if (keep || l.refusal)
            kept += l.text + "\n";
    }
    return kept;
}

int key_width(const PadBindsSpec *spec)
{
    if (spec->key_width >= 1)
        return spec->key_width;
    // 11 is the length of "name_custom", which every controller section contains, so the equals
    // signs line up even when all the action names are shorter.
    size_t w = 11;
    for (int a = 0; a < actions(spec); a++)
        w = std::max(w, std::strlen(spec->action_names[a]));
    return int(w);
}

std::string padded(const std::string &key, int width)
{
    // A key longer than the width is not cut; its equals sign just moves to the right.
    std::string s = key;
    if (int(s.size()) < width)
        s.append(size_t(width - int(s.size())), ' ');
    return s + " = ";
}

std::string mapping_lines(const PadBindsSpec *spec, const char (*row)[PVS_PAD_SOURCE], int width)
{
    std::string out;
    // An empty source is written as "none", which source_value turns back into an empty string, so
    // an unbound action survives a write and a read.
    for (int a = 0; a < actions(spec); a++)
        out += padded(spec->action_names[a], width) + (row[a][0] ? one_line(row[a]) : "none") + "\n";
    return out;
}

bool write_store(const PadBindsStore *s)
{
    const PadBindsSpec *spec = s->spec;
    int width = key_width(spec);
    ini_lines::File file = ini_lines::read(s->path, kFormat);
    // The new text is built partly from what the file holds now. If that could not be read in
    // full, writing would drop the rest, so the file is left alone.
    if (!file.complete)
        return false;
    std::string out = foreign_content(s, file);
    // The header is used only when nothing was carried over, as with a new file. Otherwise the
    // carried-over lines already open the file, and adding it would repeat it on every save.
    if (out.empty())
        out = spec->header_text ? spec->header_text : "";
    bool named = false;
    for (const auto &e : s->entries)
        named |= e.in_use && e.name[0];
    const auto &extra_names = g_overflow_names[store_index(s)];
    // The section is left out when there is no name to list. Overflow lines count too, since they
    // are held nowhere else.
    if (named || !extra_names.empty()) {
        out += "[gamepads]\n";
        for (const auto &e : s->entries)
            if (e.in_use && e.name[0])
                out += one_line(e.guid) + " = " + one_line(e.name) + "\n";
        for (const auto &line : extra_names)
            out += line + "\n";
        out += "\n";
    }
    // Every action is written out, here and in each controller section. A controller's layout
    // therefore does not change when only the base row does.
    out += "[mapping]\n" + mapping_lines(spec, s->base_row, width) + "\n";
    for (const auto &e : s->entries) {
        if (!e.in_use)
            continue;
        out += "[mapping." + one_line(e.guid) + "]\n";
        out += padded("deadzone", width) + std::to_string(std::clamp(e.deadzone, 0, 100)) + "\n";
        out += padded("name_custom", width) + (e.user_named ? "1" : "0") + "\n";
        out += mapping_lines(spec, e.bindings, width) + "\n";
    }
    return ini_lines::write_text(s->path, out);
}

// Writes a change; when the file keeps what it held, the store is read
// back from it, so the page shows what the runtime will read. 1 when the
// file was written.
int commit(PadBindsStore *s)
{
    if (write_store(s))
        return 1;
    std::fprintf(stderr, "[pad_binds] Could not write %s; it is unchanged\n", s->path);
    // Copied first because pad_binds_open writes its path argument into s->path; passing s->path
    // itself would make it copy a buffer onto itself.
    const std::string path = s->path;
    // Without this, pad_binds_open would see the same path, return the store as it is and keep the
    // change that was not written. The read clears all the entries, so an entry pointer obtained
    // before a failed commit must not be used afterwards.
    s->loaded = 0;
    pad_binds_open(s->spec, path.c_str());
    return 0;
}

// The store opened for a change on the GUID's entry, created when needed.
PadBindsEntry *entry_for_change(const PadBindsSpec *spec, const char *path, const char *guid, PadBindsStore **store)
{
    *store = pad_binds_open(spec, path);
    // Null comes back for a missing GUID, and also when all slots are taken by other controllers.
    // A newly created entry exists only in memory until the caller's commit.
    if (!*store || !has_guid(guid))
        return nullptr;
    return pad_binds_entry_for_guid(*store, guid);
}

std::string source_text(int kind, int index, int direction)
{
    // Kind 1 is a button and kind 2 an axis. Any other kind gives an empty string, which the
    // callers store as unbound, and so does a button SDL has no name for.
    if (kind == 1) {
        const char *s = index >= 0 ? SDL_GetGamepadStringForButton((SDL_GamepadButton)index) : nullptr;
        return s ? s : "";
    }
    if (kind == 2) {
        const char *s = index >= 0 ? SDL_GetGamepadStringForAxis((SDL_GamepadAxis)index) : nullptr;
        // The sign picks the half of the axis: leftx with direction -1 gives "leftx-", while 0 and
        // 1 both give "leftx+".
        return std::string(s && *s ? s : "axis") + (direction < 0 ? "-" : "+");
    }
    return std::string();
}

} // namespace

extern "C" {

const PadBindsSpec *pad_binds_psx_spec(void) { return &kPsxSpec; }
const PadBindsSpec *pad_binds_n64_spec(void) { return &kN64Spec; }

PadBindsStore *pad_binds_store_for_spec(const PadBindsSpec *spec)
{
    if (!spec)
        return nullptr;
    // All slots are searched for the spec before a free one is taken, so a spec never gets two
    // stores. A slot is not given back afterwards, so the returned pointer stays valid.
    for (auto &s : g_stores)
        if (s.spec == spec)
            return &s;
    for (auto &s : g_stores)
        if (!s.spec) {
            std::memset(&s, 0, sizeof s);
            s.spec = spec;
            return &s;
        }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p \xe2\x80\x94 raise PVS_PAD_MAX_STORES\n",
                 (const void *)spec);
    return nullptr;
}

PadBindsStore *pad_binds_open(const PadBindsSpec *spec, const char *path)
{
    PadBindsStore *s = pad_binds_store_for_spec(spec);
    if (!s)
        return nullptr;
    path = path_or_default(path);
    // The usual way out: later calls with the same path use the data in memory and do not see
    // edits made to the file meanwhile. A different path reuses the same store and replaces all
    // its entries.
    if (s->loaded && std::strcmp(s->path, path) == 0)
        return s;
    text_copy(s->path, sizeof s->path, path);
    bool exists = read_store(s);
    bool repaired = repair_row(spec, s->base_row);
    for (auto &e : s->entries)
        if (e.in_use)
            repaired |= repair_row(spec, e.bindings);
    bool current = !spec->marker_prefixes || file_has_marker(spec, s->path);
    // Opening can write: it creates a missing file, saves repairs and brings a file without
    // markers up to date.
    if (!exists || repaired || !current)
        write_store(s);
    // Set even if the write failed, so the store serves from memory and does not try the file
    // again on each call.
    s->loaded = 1;
    return s;
}

PadBindsStore *pad_binds_reload(const PadBindsSpec *spec, const char *path)
{
    PadBindsStore *s = pad_binds_store_for_spec(spec);
    if (!s)
        return nullptr;
    // Clearing the flag makes the open below read the file again even though the path is the same.
    s->loaded = 0;
    return pad_binds_open(spec, path);
}

// Finds the GUID's entry or takes the first free slot for it. A null result means a missing store
// or GUID, or no free slot; read_line relies on the last case to detect overflow. Nothing is
// written to the file here.
PadBindsEntry *pad_binds_entry_for_guid(PadBindsStore *store, const char *guid)
{
    if (!store || !store->spec || !has_guid(guid))
        return nullptr;
    if (PadBindsEntry *e = find_entry(store, guid))
        return e;
    for (auto &e : store->entries) {
        if (e.in_use)
            continue;
        const PadBindsSpec *spec = store->spec;
        std::memset(&e, 0, sizeof e);
        e.in_use = 1;
        e.deadzone = spec->default_deadzone;
        text_copy(e.guid, sizeof e.guid, lower(guid).c_str());
        // A new controller starts with a copy of the base row. An action that is unbound there
        // gets the spec's default instead, so it does not start out unbound.
        for (int a = 0; a < actions(spec); a++)
            set_text(e.bindings[a], PVS_PAD_SOURCE, store->base_row[a][0] ? store->base_row[a] : default_of(spec, a));
        return &e;
    }
    return nullptr;
}

int pad_binds_deadzone(const PadBindsSpec *spec, const char *path, const char *guid)
{
    PadBindsEntry *e = find_entry(pad_binds_open(spec, path), guid);
    // An unknown controller gets the spec's default, and a null spec gives 0. Asking does not
    // create an entry.
    if (!e)
        return spec ? spec->default_deadzone : 0;
    return std::clamp(e->deadzone, 0, 100);
}

int pad_binds_forget(const PadBindsSpec *spec, const char *path, const char *guid)
{
    PadBindsStore *s = pad_binds_open(spec, path);
    PadBindsEntry *e = find_entry(s, guid);
    if (!e)
        return 1;  // nothing to forget: the file already holds no entry
    // Zeroing frees the slot for another controller. The rewrite then has no entry to write, and
    // foreign_content drops the old section, so both the layout and the name leave the file.
    std::memset(e, 0, sizeof *e);
    return commit(s);
}

int pad_binds_count(const PadBindsSpec *spec, const char *path)
{
    PadBindsStore *s = pad_binds_open(spec, path);
    int n = 0;
    // Forgetting a pad can leave gaps between used slots, so the entries have to be counted one by
    // one.
    if (s)
        for (const auto &e : s->entries)
            n += e.in_use ? 1 : 0;
    return n;
}

int pad_binds_entry_at(const PadBindsSpec *spec, const char *path, int n, char *guid, int guid_size, char *name,
                       int name_size)
{
    PadBindsStore *s = pad_binds_open(spec, path);
    if (!s || n < 0)
        return 0;
    for (const auto &e : s->entries) {
        // n drops only on used slots, because || stops at a free one. With slots used, free, used
        // and n = 1, the first lowers n to 0, the second is passed over and the third is returned.
        if (!e.in_use || n-- > 0)
            continue;
        if (guid && guid_size > 0)
            text_copy(guid, size_t(guid_size), e.guid);
        if (name && name_size > 0) {
            std::string g = e.guid;
            // An empty name or the generic "Gamepad" would not tell two pads apart, so the last 8
            // characters of the GUID are shown instead: for a 32-character GUID, those from
            // position 24 on. A GUID shorter than 8 gives just "Controller".
            std::string shown = e.name[0] && std::strcmp(e.name, "Gamepad") != 0 ? std::string(e.name)
                                : g.size() < 8 ? std::string("Controller")
                                               : "Controller \xe2\x80\xa6" + g.substr(g.size() - 8);
            text_copy(name, size_t(name_size), shown.c_str());
        }
        return 1;
    }
    return 0;
}

void pad_binds_binding_text(const PadBindsSpec *spec, const char *path, const char *guid, int action, char *out,
                            int size)
{
    if (!out || size <= 0)
        return;
    std::string text = "(unbound)";
    PadBindsStore *s = pad_binds_open(spec, path);
    if (spec && action >= 0 && action < actions(spec)) {
        // Takes the first text that is not empty: the controller's own source, then the base row,
        // then the spec's default. Only when all three are empty does "(unbound)" remain.
        PadBindsEntry *e = find_entry(s, guid);
        if (e && e->bindings[action][0])
            text = e->bindings[action];
        else if (s && s->base_row[action][0])
            text = s->base_row[action];
        else if (default_of(spec, action)[0])
            text = default_of(spec, action);
    }
    text_copy(out, size_t(size), text.c_str());
}

void pad_binds_custom_name(const PadBindsSpec *spec, const char *path, const char *guid, char *out, int size)
{
    if (!out || size <= 0)
        return;
    PadBindsEntry *e = find_entry(pad_binds_open(spec, path), guid);
    // Returns whatever name the entry holds, including one set automatically;
    // pad_binds_has_custom_name tells the two apart. Without an entry the text is empty.
    text_copy(out, size_t(size), e ? e->name : "");
}

int pad_binds_has_custom_name(const PadBindsSpec *spec, const char *path, const char *guid)
{
    PadBindsEntry *e = find_entry(pad_binds_open(spec, path), guid);
    return e && e->user_named ? 1 : 0;
}

int pad_binds_set_auto_name(const PadBindsSpec *spec, const char *path, const char *guid, const char *device_name,
                            int deadzone)
{
    PadBindsStore *s = nullptr;
    PadBindsEntry *e = entry_for_change(spec, path, guid, &s);
    if (!e)
        return 0;
    std::string name = printable(device_name ? device_name : "");
    // A name the user chose is not replaced by the device's, unless it is empty. An empty device
    // name or the generic "Gamepad" never replaces anything.
    if (!name.empty() && name != "Gamepad" && (!e->user_named || !e->name[0]))
        set_text(e->name, sizeof e->name, name);
    // A negative deadzone means leave it as it is, and anything above 100 becomes 100.
    if (deadzone >= 0)
        e->deadzone = std::min(deadzone, 100);
    return commit(s);
}

int pad_binds_set_custom_name(const PadBindsSpec *spec, const char *path, const char *guid, const char *name)
{
    // Refused before the store is opened, so an empty name neither creates an entry nor marks one
    // as named by the user.
    if (!name || !*name)
        return 0;
    PadBindsStore *s = nullptr;
    PadBindsEntry *e = entry_for_change(spec, path, guid, &s);
    if (!e)
        return 0;
    set_text(e->name, sizeof e->name, printable(name));
    e->user_named = 1;
    return commit(s);
}

int pad_binds_reset_entry(const PadBindsSpec *spec, const char *path, const char *guid)
{
    PadBindsStore *s = nullptr;
    PadBindsEntry *e = entry_for_change(spec, path, guid, &s);
    if (!e)
        return 0;
    // Goes back to the spec's defaults, not to the base row that a new entry starts from. The name
    // and the deadzone stay as they are.
    for (int a = 0; a < actions(spec); a++)
        set_text(e->bindings[a], PVS_PAD_SOURCE, default_of(spec, a));
    return commit(s);
}

int pad_binds_set_profile(const PadBindsSpec *spec, const char *path, const char *guid, const char *name,
                          int user_named, int deadzone)
{
    PadBindsStore *s = nullptr;
    PadBindsEntry *e = entry_for_change(spec, path, guid, &s);
    if (!e)
        return 0;
    // An empty or null name keeps the present one, while user_named below is set in any case.
    if (name && *name)
        set_text(e->name, sizeof e->name, printable(name));
    e->user_named = user_named ? 1 : 0;
    // Here a negative deadzone selects the spec's default, unlike in pad_binds_set_auto_name,
    // where it keeps the current value. spec cannot be null at this point, since no entry would
    // have been found.
    e->deadzone = deadzone >= 0 ? std::min(deadzone, 100) : std::clamp(spec->default_deadzone, 0, 100);
    return commit(s);
}

int pad_binds_set_binding(const PadBindsSpec *spec, const char *path, const char *guid, int action, int kind,
                          int index, int direction)
{
    // Checked before entry_for_change, so a bad action number does not leave a new entry behind in
    // the store.
    if (!spec || action < 0 || action >= actions(spec))
        return 0;
    PadBindsStore *s = nullptr;
    PadBindsEntry *e = entry_for_change(spec, path, guid, &s);
    if (!e)
        return 0;
    // Replaces the action's single source. An empty text from source_text unbinds it, and the file
    // then shows "none".
    set_text(e->bindings[action], PVS_PAD_SOURCE, source_text(kind, index, direction));
    return commit(s);
}

// ---- Forwarders ----

int pvs_binds_psx_pad_deadzone(const char *path, const char *guid) { return pad_binds_deadzone(&kPsxSpec, path, guid); }
// The PSX forwarders all pass the address of kPsxSpec and so share one store. Calls that alternate
// between two paths make it read the file again each time.
int pvs_binds_psx_pad_forget(const char *path, const char *guid) { return pad_binds_forget(&kPsxSpec, path, guid); }
void pvs_binds_psx_pad_reload(const char *path) { pad_binds_reload(&kPsxSpec, path); }
// n counts used entries from 0 up to pvs_binds_psx_pad_count minus 1. Forgetting a pad moves the
// later ones down by one.
int pvs_binds_psx_pad_entry_at(const char *path, int n, char *guid, int guid_size, char *name, int name_size)
{
    return pad_binds_entry_at(&kPsxSpec, path, n, guid, guid_size, name, name_size);
}
int pvs_binds_psx_pad_count(const char *path) { return pad_binds_count(&kPsxSpec, path); }
void pvs_binds_psx_pad_binding_text(const char *path, const char *guid, int action, char *out, int size)
{
    pad_binds_binding_text(&kPsxSpec, path, guid, action, out, size);
}
void pvs_binds_psx_pad_custom_name(const char *path, const char *guid, char *out, int size)
{
    pad_binds_custom_name(&kPsxSpec, path, guid, out, size);
}
int pvs_binds_psx_pad_has_custom_name(const char *path, const char *guid)
{
    return pad_binds_has_custom_name(&kPsxSpec, path, guid);
}
int pvs_binds_psx_pad_set_auto_name(const char *path, const char *guid, const char *device_name, int deadzone)
{
    return pad_binds_set_auto_name(&kPsxSpec, path, guid, device_name, deadzone);
}
int pvs_binds_psx_pad_set_custom_name(const char *path, const char *guid, const char *name)
{
    return pad_binds_set_custom_name(&kPsxSpec, path, guid, name);
}
int pvs_binds_psx_pad_reset_entry(const char *path, const char *guid)
{
    return pad_binds_reset_entry(&kPsxSpec, path, guid);
}
int pvs_binds_psx_pad_set_profile(const char *path, const char *guid, const char *name, int user_named, int deadzone)
{
    return pad_binds_set_profile(&kPsxSpec, path, guid, name, user_named, deadzone);
}
int pvs_binds_psx_pad_set_binding(const char *path, const char *guid, int action, int kind, int index, int direction)
{
    return pad_binds_set_binding(&kPsxSpec, path, guid, action, kind, index, direction);
}

// The N64 forwarders share the store of kN64Spec, apart from the PSX one, so the same GUID can
// have a different layout in each.
int pvs_binds_n64_pad_forget(const char *path, const char *guid) { return pad_binds_forget(&kN64Spec, path, guid); }
void pvs_binds_n64_pad_reload(const char *path) { pad_binds_reload(&kN64Spec, path); }
void pvs_binds_n64_pad_binding_text(const char *path, const char *guid, int action, char *out, int size)
{
    pad_binds_binding_text(&kN64Spec, path, guid, action, out, size);
}
int pvs_binds_n64_pad_has_custom_name(const char *path, const char *guid)
{
    return pad_binds_has_custom_name(&kN64Spec, path, guid);
}
int pvs_binds_n64_pad_set_auto_name(const char *path, const char *guid, const char *device_name, int deadzone)
{
    return pad_binds_set_auto_name(&kN64Spec, path, guid, device_name, deadzone);
}
int pvs_binds_n64_pad_set_custom_name(const char *path, const char *guid, const char *name)
{
    return pad_binds_set_custom_name(&kN64Spec, path, guid, name);
}
int pvs_binds_n64_pad_reset_entry(const char *path, const char *guid)
{
    return pad_binds_reset_entry(&kN64Spec, path, guid);
}
int pvs_binds_n64_pad_set_profile(const char *path, const char *guid, const char *name, int user_named, int deadzone)
{
    return pad_binds_set_profile(&kN64Spec, path, guid, name, user_named, deadzone);
}
int pvs_binds_n64_pad_set_binding(const char *path, const char *guid, int action, int kind, int index, int direction)
{
    return pad_binds_set_binding(&kN64Spec, path, guid, action, kind, index, direction);
}

// Uses the same file name that path_or_default falls back to for an empty path.
void pvs_binds_n64_store_file(const char *path, char *out, int size)
{
    pvs_binds_sibling_path(path, "input.ini", out, size);
}

} // extern "C"
