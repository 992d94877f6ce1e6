// config.ini import and export of the SNES profile's launcher keys.
//
// The preferences of every setting the game reads come from the game's own
// reading of config.ini and config.local.ini (the host glue builds them
// from the loaded settings), so the launcher shows what the game runs. The
// import adds only the keys the launcher keeps for itself (the MSU-1 folder,
// the gamepads' GUIDs), read under the same line rules and duplicate rule.
// The export writes each key the user changed on its line in effect.
#include "launcher/snes_config.h"

#include "host/config/config_files.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/run_entry.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Type { Integer, Boolean, Text, OutputMethod, VSync, Aspect };

const long kNoGate = -1;
const long kNoField = -1;

struct Row {
    const char *section;
    const char *key;
    size_t field;    // offset in LauncherPrefs
    size_t size;     // bytes of a text field
    long gate;       // offset of the host configuration's flag, or kNoGate
    Type type;
    int min, max;
    // A key the game has no setting for: the import reads it (every other
    // preference is the game's reading).
    bool launcher_keeps = false;
    // A key that a fresh config.ini does not have:
    // set back to the host's default (Restore Defaults), its line goes, so
    // that the file is again what a fresh one would be.
    bool launcher_only = false;
    // The preference whose setting a missing line of this key falls back
    // to (kNoField: the host's default): the line goes only when that one
    // is at its default too.
    long falls_back_to = kNoField;
    // What an empty text is written as (the game's word for it).
    const char *empty_as = nullptr;
};

#define PREF(f) offsetof(LauncherPrefs, f)
#define GATE(f) long(offsetof(LauncherHostConfig, f))

// [GamepadMap] Deadzone, which earlier launchers wrote beside
// GamepadDeadzone, is no row: player 1's percentage is derived from
// GamepadDeadzone, the key the game reads (the host glue builds and applies
// it), and an old Deadzone line is left as it is and read by nobody.
const Row kRows[] = {
    {"Graphics", "WindowScale", PREF(window_scale), 0, kNoGate, Type::Integer, 1, 8},
    {"Graphics", "Fullscreen", PREF(fullscreen), 0, kNoGate, Type::Integer, 0, 2},
    {"Graphics", "IgnoreAspectRatio", PREF(ignore_aspect), 0, kNoGate, Type::Boolean, 0, 1},
    {"Graphics", "LinearFiltering", PREF(linear_filter), 0, kNoGate, Type::Boolean, 0, 1},
    {"Graphics", "OutputMethod", PREF(output_method), 0, kNoGate, Type::OutputMethod, 0, 2},
    {"Graphics", "Shader", PREF(shader_path), 512, GATE(shaders_offered), Type::Text, 0, 0},
    {"Graphics", "DisplayAspect", PREF(aspect), 0, GATE(display_aspect_offered), Type::Aspect, 0, 2},
    {"Graphics", "FrameBlend", PREF(frame_blend), 0, GATE(frame_blend_offered), Type::Boolean, 0, 1},
    {"Graphics", "VSync", PREF(vsync), 0, GATE(vsync_offered), Type::VSync, 1, 3},
    {"Graphics", "Renderer", PREF(renderer_name), 64, GATE(renderer_offered), Type::Text, 0, 0, false, false, kNoField,
     "auto"},
    {"Sound", "EnableAudio", PREF(audio_enabled), 0, kNoGate, Type::Boolean, 0, 1},
    {"Sound", "AudioFreq", PREF(audio_rate), 0, kNoGate, Type::Integer, 8000, 96000},
    {"Sound", "Volume", PREF(volume), 0, kNoGate, Type::Integer, 0, 100},
    {"Sound", "Msu1Enabled", PREF(msu1_enabled), 0, GATE(msu1_offered), Type::Boolean, 0, 1, true, true},
    {"Sound", "Msu1Dir", PREF(msu1_dir), 512, GATE(msu1_offered), Type::Text, 0, 0, true, true},
    {"General", "SkipLauncher", PREF(skip_launcher), 0, kNoGate, Type::Boolean, 0, 1},
    {"General", "RunAhead", PREF(run_ahead), 0, GATE(run_ahead_offered), Type::Integer, 0, 4},
    {"Rewind", "Enabled", PREF(rewind_enabled), 0, GATE(rewind_offered), Type::Boolean, 0, 1},
    {"Rewind", "Depth", PREF(rewind_buffer), 0, GATE(rewind_offered), Type::Integer, 1, 600},
    {"Rewind", "Interval", PREF(rewind_interval), 0, GATE(rewind_offered), Type::Integer, 1, 60},
    {"Controller", "SourceP1", PREF(source[0]), 0, kNoGate, Type::Integer, 0, 2},
    {"Controller", "SourceP2", PREF(source[1]), 0, kNoGate, Type::Integer, 0, 2},
    // Without its line player 2's deadzone is player 1's (GamepadDeadzone).
    {"GamepadMap", "DeadzoneP2", PREF(deadzone[1]), 0, kNoGate, Type::Integer, 0, 100, false, true,
     long(PREF(deadzone[0]))},
    {"Controller", "GuidP1", PREF(pad_guid[0]), 40, kNoGate, Type::Text, 0, 0, true, true},
    {"Controller", "GuidP2", PREF(pad_guid[1]), 40, kNoGate, Type::Text, 0, 0, true, true},
};

#undef PREF
#undef GATE

bool gate_on(const Row &row, const LauncherHostConfig *host)
{
    if (row.gate == kNoGate)
        return true;
    int32_t flag;
    std::memcpy(&flag, reinterpret_cast<const char *>(host) + row.gate, sizeof flag);
    return flag != 0;
}

int32_t *int_field(LauncherPrefs *p, const Row &row)
{
    return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(p) + row.field);
}

int32_t int_at(const LauncherPrefs *p, size_t offset)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char *>(p) + offset, sizeof v);
    return v;
}

int32_t int_value(const LauncherPrefs *p, const Row &row)
{
    return int_at(p, row.field);
}

const char *text_field(const LauncherPrefs *p, const Row &row)
{
    return reinterpret_cast<const char *>(p) + row.field;
}

bool ieq(const std::string &a, const char *b)
{
    return pvs_str_ieq(a.c_str(), b) != 0;
}

// A base-10 number filling the whole value, inside [min, max].
bool parse_integer(const std::string &v, int min, int max, int32_t &out)
{
    if (v.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (errno != 0 || end == v.c_str() || *end != '\0' || n < min || n > max)
        return false;
    out = int32_t(n);
    return true;
}

bool parse_value(const Row &row, const std::string &v, int32_t &out)
{
    switch (row.type) {
    case Type::Integer:
        return parse_integer(v, row.min, row.max, out);
    case Type::Boolean:
        if (ieq(v, "true"))
            return out = 1, true;
        if (ieq(v, "false"))
            return out = 0, true;
        return parse_integer(v, 0, 1, out);
    case Type::OutputMethod: {
        static const char *const kWords[3] = {"SDL", "SDL-Software", "OpenGL"};
        for (int i = 0; i < 3; i++)
            if (ieq(v, kWords[i]))
                return out = i, true;
        return false;
    }
    case Type::VSync:
        if (ieq(v, "adaptive"))
            return out = 3, true;
        if (v == "0" || ieq(v, "false"))
            return out = 2, true;
        if (v == "1" || ieq(v, "true"))
            return out = 1, true;
        return false;
    case Type::Aspect: {
        static const char *const kWords[3][3] = {
            {"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
        for (int i = 0; i < 3; i++)
            for (const char *w : kWords[i])
                if (ieq(v, w))
                    return out = i, true;
        return false;
    }
    case Type::Text:
        break;
    }
    return false;
}

void store(LauncherPrefs *prefs, const Row &row, const std::string &value)
{
    if (row.type == Type::Text) {
        if (value.size() < row.size)
            std::memcpy(reinterpret_cast<char *>(prefs) + row.field, value.c_str(), value.size() + 1);
        return;
    }
    int32_t v = 0;
    if (parse_value(row, value, v))
        *int_field(prefs, row) = v;
}

// The game's names of the row's setting ([Video]/[Emulation] spellings
// included): the line in effect is found, and changed, under any of them.
std::vector<config_files::Name> names_of(const Row &row) { return config_files::setting_names(row.section, row.key); }

std::string config_file(const LauncherHostConfig *host)
{
    return host->config_path && host->config_path[0] ? host->config_path : "config.ini";
}

bool terminated(const char *field, size_t size)
{
    return std::memchr(field, 0, size) != nullptr;
}

// The value to write for a changed row, or false when the row is not
// written.
bool export_value(const Row &row, const LauncherPrefs *now, const LauncherPrefs *before, std::string &out)
{
    if (row.type == Type::Text) {
        const char *a = text_field(now, row), *b = text_field(before, row);
        if (!terminated(a, row.size) || !terminated(b, row.size) || std::strcmp(a, b) == 0 ||
            std::strpbrk(a, "\r\n"))
            return false;
        out = a;
        if (out.empty() && row.empty_as)
            out = row.empty_as;
        return true;
    }
    int32_t v = int_value(now, row);
    if (v == int_value(before, row) || v < row.min || v > row.max)
        return false;
    switch (row.type) {
    case Type::OutputMethod: {
        static const char *const kWords[3] = {"SDL", "SDL-Software", "OpenGL"};
        out = kWords[v];
        break;
    }
    case Type::VSync:
        out = v == 2 ? "0" : v == 3 ? "adaptive" : "1";
        break;
    case Type::Aspect: {
        static const char *const kWords[3] = {"4:3", "8:7", "1:1"};
        out = kWords[v];
        break;
    }
    default:
        out = std::to_string(v);
        break;
    }
    return true;
}

// Whether a changed row goes back to the host's default value.
bool back_to_default(const Row &row, const LauncherPrefs *now, const LauncherHostConfig *host)
{
    const LauncherPrefs *defaults = host->host_default_prefs;
    if (!defaults)
        return false;
    if (row.type == Type::Text) {
        const char *a = text_field(now, row), *b = text_field(defaults, row);
        return terminated(a, row.size) && terminated(b, row.size) && std::strcmp(a, b) == 0;
    }
    const size_t other = size_t(row.falls_back_to);
    if (row.falls_back_to != kNoField && int_at(now, other) != int_at(defaults, other))
        return false;
    return int_value(now, row) == int_value(defaults, row);
}

// What the export writes: the changed rows, the gamepad switches that
// follow a changed input source, and the launcher's own keys set back to
// their defaults (their lines go).
struct Plan {
    std::vector<std::pair<const Row *, std::string>> changes;
    std::vector<std::pair<std::string, std::string>> pads;
    std::vector<const Row *> removals;
    bool empty() const { return changes.empty() && pads.empty() && removals.empty(); }
};

Plan plan_of(const LauncherPrefs *now, const LauncherPrefs *before, const LauncherHostConfig *host)
{
    Plan plan;
    for (const Row &row : kRows) {
        std::string value;
        if (!gate_on(row, host) || !export_value(row, now, before, value))
            continue;
        if (row.launcher_only && back_to_default(row, now, host))
            plan.removals.push_back(&row);
        else
            plan.changes.emplace_back(&row, value);
    }
    for (int n = 0; n < 2; n++)
        if (now->source[n] != before->source[n])
            plan.pads.emplace_back("EnableGamepad" + std::to_string(n + 1), now->source[n] == 2 ? "true" : "false");
    return plan;
}

// The plan's changes made to the lines of both files (nothing written).
// A commented-out line of the key takes the new line, as it always did. A
// text the game would read back as another (a "#" or " ;" starts a comment
// there) is refused by the setter, and said when say is set: cut, a folder
// would name another.
void apply(config_files::Files &files, const Plan &plan, bool say)
{
    for (const auto &c : plan.changes)
        if (!config_files::set(files, names_of(*c.first), c.second, ini_lines::Missing::AfterComment) && say)
            std::fprintf(stderr, "[pvs] [%s] %s = %s is not written: %s\n", c.first->section, c.first->key,
                         c.second.c_str(), ini_lines::kUnreadableValue);
    for (const auto &p : plan.pads)
        config_files::set(files, config_files::named("GamepadMap", p.first), p.second,
                          ini_lines::Missing::AfterComment);
    for (const Row *row : plan.removals)
        config_files::erase(files, names_of(*row));
}

// The run the settings page watches: the preferences right after the model
// was built, and the host configuration.
LauncherPrefs g_baseline;
const LauncherHostConfig *g_watched = nullptr;

} // namespace

extern "C" int pvs_is_snes_profile(const LauncherHostConfig *host_config)
{
    return host_config && host_config->platform_name && pvs_str_ieq(host_config->platform_name, "SUPER NINTENDO");
}

extern "C" void pvs_snes_config_import(LauncherPrefs *prefs, const LauncherHostConfig *host_config)
{
    if (!prefs || !pvs_is_snes_profile(host_config))
        return;
    try {
        config_files::Files files = config_files::read(config_file(host_config).c_str());
        for (const Row &row : kRows) {
            std::string value;
            if (row.launcher_keeps && gate_on(row, host_config) && config_files::value(files, names_of(row), value))
                store(prefs, row, value);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[pvs] config.ini import stopped: %s\n", e.what());
    }
}

extern "C" void pvs_snes_config_export(const LauncherPrefs *prefs_now, const LauncherPrefs *prefs_before,
                                       const LauncherHostConfig *host_config)
{
    if (!prefs_now || !prefs_before || !pvs_is_snes_profile(host_config))
        return;
    try {
        Plan plan = plan_of(prefs_now, prefs_before, host_config);
        if (plan.empty())
            return;
        std::string path = config_file(host_config);
        config_files::Files files = config_files::read(path.c_str());
        // A file that is there but cannot be read keeps both from being
        // written: the line in effect of a key is not known without it.
        if (config_files::unreadable(files) >= 0) {
            std::fprintf(stderr, "[pvs] %s; launcher settings not written\n",
                         config_files::unreadable_text(files).c_str());
            return;
        }
        apply(files, plan, true);
        // The file named is the one that failed (an included one, say):
        // nothing is written when a changed file is read-only.
        if (!config_files::write(files)) {
            const int err = errno;
            std::fprintf(stderr, "[pvs] %s could not be written (%s)\n", files.failed.c_str(),
                         std::strerror(err ? err : EIO));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[pvs] config.ini export stopped: %s\n", e.what());
    }
}

extern "C" void pvs_snes_config_watch(const LauncherPrefs *baseline, const LauncherHostConfig *host_config)
{
    if (baseline && host_config) {
        std::memcpy(&g_baseline, baseline, sizeof g_baseline);
        g_watched = host_config;
    } else {
        g_watched = nullptr;
    }
}

extern "C" int pvs_snes_config_refusal(const LauncherPrefs *now, char *out, int size)
{
    if (out && size > 0)
        out[0] = '\0';
    if (!now || !g_watched || !pvs_is_snes_profile(g_watched))
        return 0;
    std::string why;
    try {
        config_files::Files files = config_files::read(config_file(g_watched).c_str());
        const int i = config_files::unreadable(files);
        if (i >= 0) {
            why = pvs_binds_unreadable_reason(config_files::path_of(files, i), config_files::file_of(files, i).refusal,
                                              true);
        } else {
            const config_files::Files read = files;
            apply(files, plan_of(now, &g_baseline, g_watched), false);
            // The files the changes would be written into; before any
            // change, config.ini, where every key no line sets yet goes.
            const bool none = !config_files::any_changed(files);
            for (int f = 0; f < config_files::file_count(files) && why.empty(); f++) {
                const bool changed = ini_lines::join(config_files::file_of(files, f).lines) !=
                                     ini_lines::join(config_files::file_of(read, f).lines);
                if (changed || (none && f == 0))
                    why = pvs_binds_write_blocker(config_files::path_of(files, f).c_str(), true);
            }
        }
    } catch (const std::exception &) {
        return 0;
    }
    if (why.empty())
        return 0;
    if (out && size > 0)
        std::snprintf(out, size_t(size), "%s", why.c_str());
    return 1;
}
