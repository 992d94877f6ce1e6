// WriteConfigFile: writes the rows the host owns whose values the files do
// not give yet, each on its line in effect, and keeps every other byte of
// config.ini and config.local.ini as it is.
#include "host/config/config.h"
#include "host/config/config_internal.h"
#include "host/config/config_text.h"
#include "host/config/config_files.h"
#include "host/config/ini_lines.h"
#include "platform/posix/file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Why the last rewrite wrote nothing.
std::string g_failure;

// How a value in the files compares with the row: rows whose values have
// more than one spelling count as unchanged when the files say the same.
enum class Same { Exact, Renderer, OutputMethod };

struct Row {
    const char *section;
    std::string key;
    std::string value;
    Same same;
    bool setting;        // a setting of the record (else the files' own text is compared)
};

std::string number(int v) { return std::to_string(v); }

// The rows the host owns, with the values of c. The Renderer and
// OutputMethod rows hold the user's settings (renderer, method), which may
// differ from the renderer in effect.
std::vector<Row> build_rows(const DesktopConfig &c, const char *renderer, int method)
{
    static const char *const kAspect[3] = {"4:3", "8:7", "1:1"};
    std::vector<Row> rows;
    auto add = [&](const char *section, std::string key, std::string value, Same same = Same::Exact,
                   bool setting = true) {
        rows.push_back(Row{section, std::move(key), std::move(value), same, setting});
    };
    add("Graphics", "WindowScale", number(c.window_scale ? c.window_scale : 3));
    add("Graphics", "Fullscreen", number(c.fullscreen));
    add("Graphics", "DisplayAspect", kAspect[c.display_aspect <= 2 ? c.display_aspect : 0]);
    add("Graphics", "OutputMethod", method == 2 ? "OpenGL" : method == 1 ? "SDL-Software" : "SDL", Same::OutputMethod);
    add("Graphics", "LinearFiltering", number(c.linear_filtering));
    add("Graphics", "Shader", c.shader ? c.shader : "");
    add("Graphics", "Widescreen", number(c.widescreen));
    add("Sound", "EnableAudio", number(c.enable_audio));
    add("Sound", "AudioFreq", number(c.audio_freq));
    add("GamepadMap", "EnableGamepad1", c.enable_gamepad[0] ? "true" : "false");
    add("GamepadMap", "EnableGamepad2", c.enable_gamepad[1] ? "true" : "false");
    add("General", "SkipLauncher", number(c.skip_launcher));
    add("GamepadMap", "GamepadDeadzone", number(c.gamepad_deadzone));
    add("Netplay", "PlayerName", c.player_name);
    add("Graphics", "FrameBlend", number(c.frame_blend));
    add("Graphics", "VSync", c.vsync == 2 ? "adaptive" : c.vsync == 1 ? "1" : "0");
    add("Graphics", "Renderer", renderer[0] ? renderer : "auto", Same::Renderer);
    add("General", "RunAhead", number(c.run_ahead));
    add("Sound", "Volume", number(c.volume));
    // A player's input source is written only when a settings file gave it
    // or the user chose it: the default (player 1 keyboard, the others
    // none) written into the file would read back as the user's choice and
    // switch a gamepad the user never turned off to the keyboard or none.
    auto add_source = [&](int p) {
        if (c.source_given[p])
            add("Controller", "SourceP" + number(p + 1), number(c.source[p]));
    };
    add_source(0);
    add_source(1);
    for (int p = 2; p < CONFIG_MAX_PLAYERS; p++) {
        if (p >= config_max_players())
            break;
        add("GamepadMap", "EnableGamepad" + number(p + 1), c.enable_gamepad[p] ? "true" : "false");
        add_source(p);
    }
    if (g_config_rewind_keys) {
        add("Rewind", "Enabled", number(c.rewind_enabled));
        add("Rewind", "Depth", number(c.rewind_depth));
        add("Rewind", "Interval", number(c.rewind_interval));
    }
    if (g_config_migrated_volume) {
        add("KeyMap", "VolumeUp", "Keypad +", Same::Exact, false);
        add("KeyMap", "VolumeDown", "Keypad -", Same::Exact, false);
    }
    return rows;
}

// The rows of the loaded settings: the user's Renderer and OutputMethod
// settings stay when start-up put another renderer in effect; an
// OutputMethod the files did not give is the one that goes with the
// Renderer they name.
std::vector<Row> loaded_rows()
{
    const DesktopConfig &c = g_config;
    const char *renderer = g_config_user_renderer_kept ? g_config_user_renderer : c.renderer;
    const int method = g_config_user_renderer_kept                 ? g_config_user_output_method
                       : !c.output_method_given && renderer[0] ? config_output_method_for_renderer(renderer)
                                                                   : c.output_method;
    return build_rows(c, renderer, method);
}

// The rows of the settings the files give now, read as the start reads
// them.
std::vector<Row> file_rows(const char *path)
{
    DesktopConfig read;
    config_read_settings(path, &read);
    const int method = !read.output_method_given && read.renderer[0]
                           ? config_output_method_for_renderer(read.renderer)
                           : read.output_method;
    std::vector<Row> rows = build_rows(read, read.renderer, method);
    free(read.shader);
    return rows;
}

bool same_value(const Row &row, const std::string &v)
{
    switch (row.same) {
    case Same::Renderer: return config_same_renderer(v.c_str(), row.value.c_str());
    case Same::OutputMethod: return config_output_method_of(v.c_str()) == config_output_method_of(row.value.c_str());
    case Same::Exact: break;
    }
    return v == row.value;
}

// Whether the files already give the row's value: a setting compares with
// what the files give it (a file without its line gives the default); a
// row that is no setting of the record (the migrated volume keys) with the
// line in effect.
bool files_say(const Row &row, const std::vector<Row> &given, const config_files::Place &place)
{
    if (row.setting) {
        for (const Row &g : given)
            if (text_equal_nocase(g.section, row.section) && text_equal_nocase(g.key.c_str(), row.key.c_str()))
                return same_value(row, g.value);
        return false;
    }
    return place.file >= 0 && same_value(row, place.entry.value);
}

std::vector<config_files::Name> names_of(const Row &row) { return config_files::setting_names(row.section, row.key); }

} // namespace

extern "C" const char *config_write_failure(void) { return g_failure.c_str(); }

extern "C" bool WriteConfigFile(const char *path)
{
    const char *file = path ? path : "config.ini";
    g_failure.clear();
    config_files::Files files = config_files::read(file);
    // A file that is there but was not read (no permission, a folder or
    // FIFO at its name, larger than any settings file) is left as it is, and
    // so is the other one: without its lines the line in effect of a key is
    // not known, and a value written into config.ini could lie under one of
    // config.local.ini's.
    const int unread = config_files::unreadable(files);
    if (unread >= 0) {
        g_failure = config_files::unreadable_text(files);
        if (unread == 0)
            fprintf(stderr, "Warning: config file %s; it is left as it is and the settings are not written\n",
                    g_failure.c_str());
        else
            fprintf(stderr, "Warning: %s; its settings are not used, and neither it nor config file %s is written\n",
                    g_failure.c_str(), file);
        return false;
    }
    // Only a setting whose value differs from what the files give is
    // written, on its line in effect: every other line keeps its bytes.
    const std::vector<Row> given = file_rows(file);
    for (const Row &row : loaded_rows()) {
        std::vector<config_files::Name> names = names_of(row);
        config_files::Place place = config_files::in_effect(files, names);
        // A value the game would read back cut (a shader file named
        // "night ;mode #2.glsl") is not written: the line keeps what it had.
        if (!files_say(row, given, place) && !config_files::set(files, names, row.value))
            fprintf(stderr, "Warning: [%s] %s = %s is not written to config file %s: %s\n", row.section,
                    row.key.c_str(), row.value.c_str(), file, ini_lines::kUnreadableValue);
    }
    if (!config_files::any_changed(files))
        return true;
    if (files.changed[0] && plat_file_read_only(file)) {
        fprintf(stderr, "Warning: config file %s is read-only; it is left as it is and the settings are not written\n",
                file);
        errno = EACCES;
        g_failure = std::string(file) + ": " + strerror(EACCES);
        return false;
    }
    if (!config_files::write(files)) {
        int saved = errno;
        const char *which = files.failed.c_str();
        fprintf(stderr, "Warning: unable to write config file %s\n", which);
        g_failure = std::string(which) + ": " + strerror(saved ? saved : EIO);
        errno = saved;
        return false;
    }
    return true;
}
