// DesktopConfig defaults, the INI reader and the per-section key handlers.
#include "host/config/config.h"
#include "host/config/config_internal.h"
#include "host/config/config_text.h"
#include "host/config/ini_lines.h"
#include "host/app/desktop_services.h"
#include "host/app/game_descriptor.h"
#include "platform/posix/file_read.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

DesktopConfig g_config;
bool g_config_alt_hotkeys;
bool g_config_launcher_gesture;
bool g_config_rewind_keys;
bool g_config_migrated_volume;
bool g_config_migrated_deadzone;
int g_config_read_mode = kRead_All;
bool g_config_user_renderer_kept;
char g_config_user_renderer[32];
int g_config_user_output_method;

static int g_max_players = 2;
static const char *const kLocalConfig = "config.local.ini";

void config_set_defaults(void)
{
    char *shader = g_config.shader;
    int preferred[CONFIG_MAX_PLAYERS];
    memcpy(preferred, g_config.preferred_pad, sizeof preferred);
    memset(&g_config, 0, sizeof g_config);
    free(shader);
    memcpy(g_config.preferred_pad, preferred, sizeof preferred);
    g_config.enable_audio = true;
    g_config.audio_freq = 32040;
    g_config.audio_channels = 2;
    g_config.audio_samples = 512;
    g_config.coverage_capture = -1;
    g_config.vsync = 1;
    g_config.rewind_enabled = true;
    g_config.rewind_depth = 60;
    g_config.rewind_interval = 6;
    g_config.volume = 100;
    g_config.oracle = true;
    g_config.enable_gamepad[0] = g_config.enable_gamepad[1] = true;
    g_config.source[0] = 1;
    g_config.gamepad_deadzone = 3277;
    g_config.deadzone_p2 = -1;
    // The title's renderer choice is a default like the others: a file
    // without OutputMethod, a fresh config.ini and Restore Defaults all
    // start from it.
    int title_method = config_title_output_method();
    g_config.output_method = (uint8_t)(title_method >= 0 ? title_method : 0);
}

void config_set_shader(const char *path)
{
    text_replace_owned(&g_config.shader, (path && *path) ? path : nullptr);
}

void config_set_max_players(int n) { g_max_players = n < 2 ? 2 : n > 8 ? 8 : n; }
int config_max_players(void) { return g_max_players; }
void config_use_alt_hotkeys(void) { g_config_alt_hotkeys = true; }
void config_enable_launcher_gesture(void) { g_config_launcher_gesture = true; }
void config_enable_rewind_keys(void) { g_config_rewind_keys = true; }
bool config_migrated_volume_keys(void) { return g_config_migrated_volume; }
bool config_migrated_deadzone(void) { return g_config_migrated_deadzone; }

void config_start_settings(DesktopStartSettings *out)
{
    const DesktopConfig &c = g_config;
    *out = DesktopStartSettings{};
    out->output_method = c.output_method;
    out->new_renderer = c.new_renderer;
    out->no_sprite_limits = c.no_sprite_limits;
    out->window_scale = c.window_scale;
    out->window_width = c.window_width;
    out->window_height = c.window_height;
    out->fullscreen = c.fullscreen;
    out->vsync = c.vsync;
    out->enable_audio = c.enable_audio;
    out->audio_freq = c.audio_freq;
    out->audio_channels = c.audio_channels;
    out->audio_samples = c.audio_samples;
    out->skip_launcher = c.skip_launcher;
    out->run_ahead = c.run_ahead;
    out->autosave = c.autosave;
    out->expose_coverage_mod = c.expose_coverage_mod;
    out->coverage_capture = c.coverage_capture;
    out->display_perf_in_title = c.display_perf_in_title;
    out->rewind_enabled = c.rewind_enabled;
    out->rewind_depth = c.rewind_depth;
    out->rewind_interval = c.rewind_interval;
    out->rewind_gesture = c.rewind_gesture;
    out->launcher_gesture = c.launcher_gesture;
}

uint8_t *config_read_whole_file(const char *path, size_t *size)
{
    return (uint8_t *)text_read_whole_file(path, size);
}

int config_output_method_of(const char *name)
{
    if (!name)
        return 0;
    return text_equal_nocase(name, "SDL-Software") ? 1 : text_equal_nocase(name, "OpenGL") ? 2 : 0;
}

int config_output_method_for_renderer(const char *renderer)
{
    return config_same_renderer(renderer, "opengl") ? 2 : config_same_renderer(renderer, "software") ? 1 : 0;
}

int config_title_output_method(void)
{
    const GameDescriptor *d = desktop_descriptor();
    return d && d->default_output_method ? config_output_method_of(d->default_output_method) : -1;
}

void config_keep_user_renderer(const char *renderer, int output_method)
{
    text_copy(g_config_user_renderer, sizeof g_config_user_renderer, renderer ? renderer : "");
    g_config_user_output_method = output_method < 0 || output_method > 2 ? 0 : output_method;
    g_config_user_renderer_kept = true;
}

void config_forget_user_renderer(void) { g_config_user_renderer_kept = false; }

bool config_player_source_set(int player)
{
    return player >= 0 && player < CONFIG_MAX_PLAYERS && g_config.source_given[player];
}

int config_deadzone_from_percent(int percent)
{
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    return (int)(((long long)percent * 32767 + 50) / 100);
}

int config_player_deadzone(int player)
{
    if (player == 1 && g_config.deadzone_p2 >= 0)
        return config_deadzone_from_percent(g_config.deadzone_p2);
    return g_config.gamepad_deadzone;
}

static bool parse_vsync(const char *v)
{
    if (text_equal_nocase(v, "adaptive") || strcmp(v, "2") == 0) {
        g_config.vsync = 2;
        return true;
    }
    bool b;
    if (!text_parse_bool(v, &b))
        return false;
    g_config.vsync = b ? 1 : 0;
    return true;
}

static bool parse_window_size(const char *v)
{
    if (text_equal_nocase(v, "Auto")) {
        g_config.window_width = g_config.window_height = 0;
        return true;
    }
    // Fields cut at each 'x': the width is the first non-zero field, the
    // height the field after it.
    char buf[128];
    text_copy(buf, sizeof buf, v);
    char *cur = buf;
    char *f;
    while ((f = text_next_field(&cur, 'x')) != nullptr) {
        long w = text_parse_number(f);
        if (w == 0)
            continue;
        char *h = text_next_field(&cur, 'x');
        if (!h || !*h)
            return false;
        g_config.window_width = (int)w;
        g_config.window_height = (int)text_parse_number(h);
        return true;
    }
    return false;
}

static bool parse_aspect(const char *v)
{
    static const char *const names[3][3] = {
        {"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
    for (int a = 0; a < 3; a++)
        for (int i = 0; i < 3; i++)
            if (text_equal_nocase(v, names[a][i])) {
                g_config.display_aspect = (uint8_t)a;
                return true;
            }
    return false;
}

// A text value for a field of size bytes: one that does not fit is refused
// whole, never cut (a cut value would not read back the same).
static bool take_text(char *field, size_t size, const char *v)
{
    if (strlen(v) >= size)
        return false;
    text_copy(field, size, v);
    return true;
}

// "auto" (any letter case) is what the writer puts for the automatic
// (empty) renderer.
static bool renderer_is_auto(const char *v) { return !v || !*v || text_equal_nocase(v, "auto"); }

static bool take_renderer(const char *v)
{
    if (!take_text(g_config.renderer, sizeof g_config.renderer, renderer_is_auto(v) ? "" : v))
        return false;
    g_config.renderer_given = true;
    return true;
}

bool config_same_renderer(const char *a, const char *b)
{
    if (renderer_is_auto(a) || renderer_is_auto(b))
        return renderer_is_auto(a) && renderer_is_auto(b);
    return text_equal_nocase(a, b);
}

// One digit 1..8 after prefix; returns the player index or -1.
static int player_suffix(const char *key, const char *prefix)
{
    const char *rest = text_prefix_nocase(key, prefix);
    if (!rest || rest[0] < '1' || rest[0] > '8' || rest[1])
        return -1;
    return rest[0] - '1';
}

static bool handle_graphics(const char *key, const char *v)
{
    if (text_equal_nocase(key, "FrameBlend"))
        return text_parse_bool(v, &g_config.frame_blend);
    if (text_equal_nocase(key, "VSync"))
        return parse_vsync(v);
    if (text_equal_nocase(key, "Renderer"))
        return take_renderer(v);
    if (text_equal_nocase(key, "WindowSize"))
        return parse_window_size(v);
    if (text_equal_nocase(key, "NewRenderer"))
        return text_parse_bool(v, &g_config.new_renderer);
    if (text_equal_nocase(key, "IgnoreAspectRatio"))
        return text_parse_bool(v, &g_config.ignore_aspect_ratio);
    if (text_equal_nocase(key, "DisplayAspect"))
        return parse_aspect(v);
    if (text_equal_nocase(key, "Fullscreen")) {
        g_config.fullscreen = (uint8_t)text_parse_number(v);
        return true;
    }
    if (text_equal_nocase(key, "WindowScale")) {
        g_config.window_scale = (uint8_t)text_parse_number(v);
        return true;
    }
    if (text_equal_nocase(key, "OutputMethod")) {
        g_config.output_method = (uint8_t)config_output_method_of(v);
        g_config.output_method_given = true;
        return true;
    }
    if (text_equal_nocase(key, "LinearFiltering"))
        return text_parse_bool(v, &g_config.linear_filtering);
    if (text_equal_nocase(key, "NoSpriteLimits"))
        return text_parse_bool(v, &g_config.no_sprite_limits);
    if (text_equal_nocase(key, "Widescreen"))
        return text_parse_bool(v, &g_config.widescreen);
    if (text_equal_nocase(key, "Shader")) {
        // The writer keeps values up to 599 characters; a longer path could
        // not be written back whole.
        if (strlen(v) > 599)
            return false;
        config_set_shader(v);
        return true;
    }
    return false;
}

static bool handle_video(const char *key, const char *v)
{
    if (text_equal_nocase(key, "FrameBlend"))
        return text_parse_bool(v, &g_config.frame_blend);
    if (text_equal_nocase(key, "Vsync"))
        return parse_vsync(v);
    if (text_equal_nocase(key, "Renderer"))
        return take_renderer(v);
    if (text_equal_nocase(key, "LinearFilter"))
        return text_parse_bool(v, &g_config.linear_filtering);
    if (text_equal_nocase(key, "RunAhead"))
        g_config.run_ahead = (int)text_parse_number(v);
    return true;
}

static bool handle_sound(const char *key, const char *v)
{
    if (text_equal_nocase(key, "Volume")) {
        long n = text_parse_number(v);
        g_config.volume = (int)(n < 0 ? 0 : n > 100 ? 100 : n);
        return true;
    }
    if (text_equal_nocase(key, "EnableAudio"))
        return text_parse_bool(v, &g_config.enable_audio);
    if (text_equal_nocase(key, "AudioFreq")) {
        // Checked before it is narrowed to 16 bits.
        long n = text_parse_number(v);
        if (n < 8000 || n > 65535)
            return false;
        g_config.audio_freq = (uint16_t)n;
        return true;
    }
    if (text_equal_nocase(key, "AudioSamples")) {
        g_config.audio_samples = (uint16_t)text_parse_number(v);
        return true;
    }
    if (text_equal_nocase(key, "AudioChannels")) {
        g_config.audio_channels = (uint8_t)text_parse_number(v);
        return true;
    }
    // Written by the launcher for titles with MSU-1 packs; the host keeps the
    // lines as they are when it rewrites the file.
    if (text_equal_nocase(key, "Msu1Enabled") || text_equal_nocase(key, "Msu1Dir"))
        return true;
    return false;
}

static bool handle_general(const char *key, const char *v)
{
    if (text_equal_nocase(key, "RunAhead")) {
        g_config.run_ahead = (int)text_parse_number(v);
        return true;
    }
    if (text_equal_nocase(key, "Autosave")) {
        g_config.autosave = text_parse_number(v) != 0;
        return true;
    }
    if (text_equal_nocase(key, "DisplayPerfInTitle"))
        return text_parse_bool(v, &g_config.display_perf_in_title);
    if (text_equal_nocase(key, "DisableFrameDelay"))
        return text_parse_bool(v, &g_config.disable_frame_delay);
    if (text_equal_nocase(key, "EnableSnes9xOracle"))
        return text_parse_bool(v, &g_config.oracle);
    if (text_equal_nocase(key, "SkipLauncher"))
        return text_parse_bool(v, &g_config.skip_launcher);
    return false;
}

// A whole base-10 number 0..100 and nothing else.
static bool parse_percent(const char *v, int *out)
{
    char *end = nullptr;
    errno = 0;
    long n = strtol(v, &end, 10);
    if (errno != 0 || end == v || *end != '\0' || n < 0 || n > 100)
        return false;
    *out = (int)n;
    return true;
}

static bool handle_gamepad_map(const char *key, const char *v)
{
    int p = player_suffix(key, "EnableGamepad");
    if (p >= 0)
        return text_parse_bool(v, &g_config.enable_gamepad[p]);
    if (text_equal_nocase(key, "GamepadDeadzone")) {
        long n = text_parse_number(v);
        // The read of the settings the files give takes the value as
        // written, so that the rewrite sees the migration still to write.
        if (n == 10000 && g_config_read_mode != kRead_Settings) {
            n = 3277;
            g_config_migrated_deadzone = true;
        }
        g_config.gamepad_deadzone = (int)n;
        return true;
    }
    // Player 2's own deadzone, a percentage the launcher writes when the
    // user sets it; taken as the launcher reads it (a whole number 0..100).
    if (text_equal_nocase(key, "DeadzoneP2"))
        return parse_percent(v, &g_config.deadzone_p2);
    // Player 1's percentage as the launcher shows it; the game uses
    // GamepadDeadzone, which the launcher writes with it.
    if (text_equal_nocase(key, "Deadzone"))
        return true;
    return config_gamepad_row(key, v);
}

static bool handle_controller(const char *key, const char *v)
{
    if (text_equal_nocase(key, "RewindGesture"))
        return take_text(g_config.rewind_gesture, sizeof g_config.rewind_gesture, v);
    if (text_equal_nocase(key, "LauncherGesture"))
        return take_text(g_config.launcher_gesture, sizeof g_config.launcher_gesture, v);
    int p = player_suffix(key, "SourceP");
    if (p >= 0) {
        long n = text_parse_number(v);
        if (n < 0 || n > 2)
            return false;
        g_config.source[p] = (int)n;
        g_config.source_given[p] = true;
    }
    return true;
}

static bool handle_diagnostics(const char *key, const char *v)
{
    bool b;
    if (!text_parse_bool(v, &b))
        return false;
    if (text_equal_nocase(key, "ExposeCoverageMod")) {
        g_config.expose_coverage_mod = b;
        return true;
    }
    if (text_equal_nocase(key, "CoverageCapture")) {
        g_config.coverage_capture = b ? 1 : 0;
        return true;
    }
    return false;
}

bool config_handle_key(int section, const char *key, const char *value)
{
    switch (section) {
    case kSection_KeyMap: return config_keymap_row(key, value);
    case kSection_Graphics: return handle_graphics(key, value);
    case kSection_Sound: return handle_sound(key, value);
    case kSection_General: return handle_general(key, value);
    case kSection_Features: return false;
    case kSection_GamepadMap: return handle_gamepad_map(key, value);
    case kSection_Netplay:
        if (text_equal_nocase(key, "PlayerName"))
            return take_text(g_config.player_name, sizeof g_config.player_name, value);
        return false;
    case kSection_Controller: return handle_controller(key, value);
    case kSection_ControllerProfile: return true;
    case kSection_Video: return handle_video(key, value);
    case kSection_Rewind:
        if (text_equal_nocase(key, "Enabled"))
            return text_parse_bool(value, &g_config.rewind_enabled);
        if (text_equal_nocase(key, "Depth"))
            g_config.rewind_depth = (int)text_parse_number(value);
        else if (text_equal_nocase(key, "Interval"))
            g_config.rewind_interval = (int)text_parse_number(value);
        return true;
    case kSection_Diagnostics: return handle_diagnostics(key, value);
    default: return false;
    }
}

static const struct { const char *name; int section; } kSections[] = {
    {"[KeyMap]", kSection_KeyMap},         {"[Graphics]", kSection_Graphics},
    {"[Sound]", kSection_Sound},           {"[General]", kSection_General},
    {"[Features]", kSection_Features},     {"[GamepadMap]", kSection_GamepadMap},
    {"[Netplay]", kSection_Netplay},       {"[Controller]", kSection_Controller},
    {"[Video]", kSection_Video},           {"[Emulation]", kSection_Video},
    {"[Rewind]", kSection_Rewind},         {"[Diagnostics]", kSection_Diagnostics},
};

// The section of a name without brackets ("Graphics"), as its header selects.
static int section_named(const char *name)
{
    for (const auto &s : kSections) {
        const char *rest = text_prefix_nocase(s.name + 1, name);
        if (rest && strcmp(rest, "]") == 0)
            return s.section;
    }
    if (text_prefix_nocase(name, "Controller."))
        return kSection_ControllerProfile;
    return -1;
}

// Keys a gamepad-map reload leaves as the first read (and the launcher)
// set them.
static bool reload_skips(const char *key)
{
    return text_equal_nocase(key, "EnableGamepad1") || text_equal_nocase(key, "EnableGamepad2") ||
           text_equal_nocase(key, "GamepadDeadzone") || text_equal_nocase(key, "DeadzoneP2");
}

namespace {

// The files of one read (the top-level file and its includes): the ones
// being read now and how many includes were read in all; and, for the
// files' whole reading at start, the ones already warned about as cycles.
// Plain arrays of malloc'd paths.
constexpr int kMaxIncludes = 100;
constexpr int kMaxDepth = 12;
char *g_reading[kMaxDepth + 1];
int g_reading_count;
char *g_cycle_warned[kMaxIncludes];
int g_cycle_warned_count;
int g_include_count;
bool g_include_limit_warned;
bool g_include_depth_warned;
// Why the file config_parse_ini refused last was not read ("" when it is
// not there).
std::string g_unread_why;

char *canonical_path(const char *path)
{
    char *real = realpath(path, nullptr);
    if (real)
        return real;
    char *copy = strdup(path);
    if (!copy)
        desktop_fatal("memory allocation failed");
    return copy;
}

void clear_paths(char **paths, int *count)
{
    for (int i = 0; i < *count; i++)
        free(paths[i]);
    *count = 0;
}

bool listed(char *const *paths, int count, const char *path)
{
    for (int i = 0; i < count; i++)
        if (strcmp(paths[i], path) == 0)
            return true;
    return false;
}

// The read of every setting the files give (config_read_settings): nothing
// is said, as the start has said it already.
bool quiet() { return g_config_read_mode == kRead_Settings; }

// What is said about the files themselves (an include that cannot be read,
// a cycle, the bounds) is said by the start's reading of them; the
// launcher's readings of one section (its pages and its close) read the
// same files again and would only repeat it.
bool says_file_warnings() { return g_config_read_mode == kRead_All; }

// Reads one included file, unless it is already being read (an include
// cycle) or the read has included too many files already.
void include_file(const char *joined, int depth)
{
    const bool say = says_file_warnings();
    char *key = canonical_path(joined);
    if (listed(g_reading, g_reading_count, key)) {
        // A cycle is said once for the start's reading of both files.
        if (say && !listed(g_cycle_warned, g_cycle_warned_count, key) && g_cycle_warned_count < kMaxIncludes) {
            fprintf(stderr, "Warning: %s is already being read; not included again\n", joined);
            g_cycle_warned[g_cycle_warned_count++] = key;
        } else {
            free(key);
        }
        return;
    }
    free(key);
    // Nesting deeper than 10 is said once for the start's reading, for what
    // it is; the includes it cuts off are not unreadable files.
    if (depth > 10) {
        if (!g_include_depth_warned && say)
            fprintf(stderr, "Warning: includes nest more than 10 deep; %s and any include that deep are not read\n",
                    joined);
        g_include_depth_warned = true;
        return;
    }
    if (++g_include_count > kMaxIncludes) {
        if (!g_include_limit_warned && say)
            fprintf(stderr, "Warning: more than %d includes; %s and the ones after it are not read\n", kMaxIncludes,
                    joined);
        g_include_limit_warned = true;
        return;
    }
    if (config_parse_ini(joined, depth + 1) || !say)
        return;
    // An include that is there but cannot be read keeps every writer from
    // writing (without its lines the line in effect of a key is not known);
    // the lines around it still count.
    if (g_unread_why.empty())
        fprintf(stderr, "Warning: Unable to read %s\n", joined);
    else
        fprintf(stderr,
                "Warning: Unable to read %s: it %s; its settings are not used, and neither it nor any other "
                "settings file is written\n",
                joined, g_unread_why.c_str());
}

// Whether a line of the section is read in the current mode: a reload reads
// one binding section only, and the read of the settings leaves out the
// binding rows (the settings the launcher keeps in [GamepadMap] are read).
bool wanted_here(int section, const std::string &key)
{
    switch (g_config_read_mode) {
    case kRead_KeyMap: return section == kSection_KeyMap;
    case kRead_GamepadMap: return section == kSection_GamepadMap;
    case kRead_Settings:
        return section != kSection_KeyMap && !(section == kSection_GamepadMap && config_is_binding_row(key.c_str()));
    default: return true;
    }
}

// "!include name": name is the next token (blank-separated or quoted),
// taken relative to the including file.
bool include_line(const char *path, const std::string &content, int depth)
{
    if (content.compare(0, 9, "!include ") != 0)
        return false;
    std::vector<char> rest(content.begin() + 9, content.end());
    rest.push_back(0);
    char *cur = rest.data();
    if (char *name = text_next_token(&cur)) {
        char *joined = text_path_beside(path, name);
        include_file(joined, depth);
        free(joined);
    }
    return true;
}

// One entry line of a section the reader knows.
void read_entry(const char *path, int lineno, int section, const ini_lines::Parsed &p)
{
    if (g_config_read_mode == kRead_GamepadMap && reload_skips(p.name.c_str()))
        return;
    if (!config_handle_key(section, p.name.c_str(), p.value.c_str()) && !quiet())
        fprintf(stderr, "%s:%d: Can't parse '%s'\n", path, lineno, p.name.c_str());
}

} // namespace

bool config_parse_ini(const char *path, int depth)
{
    // Lines are cut at line feeds over the whole size (a NUL byte ends
    // nothing but its own line), under the line rules every reader and
    // writer of config.ini shares; a file that cannot be opened, is no
    // regular file or is past the bound the writers also keep is not read at
    // all (nor rewritten). The caller says so, as what the file is to it.
    ini_lines::File file = ini_lines::read(path, ini_lines::kConfigIni);
    if (!file.exists || !file.refusal.empty()) {
        g_unread_why = file.refusal;
        return false;
    }
    if (depth == 0) {
        config_bindings_begin_file();
        clear_paths(g_reading, &g_reading_count);
        g_include_count = 0;
    }
    if (g_reading_count <= kMaxDepth)
        g_reading[g_reading_count++] = canonical_path(path);
    const bool filtered = g_config_read_mode != kRead_All;
    int section = kSection_None;
    for (size_t i = 0; i < file.lines.size(); i++) {
        const ini_lines::Line &line = file.lines[i];
        const int lineno = (int)i + 1;
        if (line.refusal) {
            if (!quiet())
                fprintf(stderr, "%s:%d: Line holds %s; ignored and kept as it is\n", path, lineno, line.refusal);
            continue;
        }
        std::string content = ini_lines::content(line.text, ini_lines::kConfigIni);
        if (content.empty() || include_line(path, content, depth))
            continue;
        ini_lines::Parsed p = ini_lines::parse(line, ini_lines::kConfigIni);
        if (p.kind == ini_lines::Kind::Comment || p.kind == ini_lines::Kind::Blank)
            continue;
        if (p.kind == ini_lines::Kind::Header) {
            section = p.named ? section_named(p.name.c_str()) : -1;
            if (section < 0 && !filtered)
                fprintf(stderr, "%s:%d: Invalid .ini section %s\n", path, lineno, content.c_str());
            continue;
        }
        if (section < 0 || (section > kSection_None && !wanted_here(section, p.name)))
            continue;
        if (section == kSection_None) {
            if (!filtered)
                fprintf(stderr, "%s:%d: Expecting [section]\n", path, lineno);
            continue;
        }
        if (p.kind != ini_lines::Kind::Entry) {
            if (!quiet())
                fprintf(stderr, "%s:%d: Expecting 'key=value'\n", path, lineno);
            continue;
        }
        read_entry(path, lineno, section, p);
    }
    if (g_reading_count > 0)
        free(g_reading[--g_reading_count]);
    return true;
}

bool config_owned_value_takes(const char *section, const char *key, const char *value)
{
    int sec = section_named(section);
    // The shader's handler owns memory and the key rows fill the binding
    // store: they are checked apart; everything else runs its handler on the
    // record, which is put back.
    if (text_equal_nocase(key, "Shader"))
        return strlen(value) <= 599;
    if (sec < 0 || sec == kSection_KeyMap || (sec == kSection_GamepadMap && config_is_binding_row(key)))
        return true;
    DesktopConfig saved = g_config;
    bool migrated = g_config_migrated_deadzone;
    bool ok = config_handle_key(sec, key, value);
    g_config = saved;
    g_config_migrated_deadzone = migrated;
    return ok;
}

bool config_file_refusal(const char *path, char *out, size_t size)
{
    PlatOpenRefusal why = kPlatOpen_Missing;
    errno = 0;
    FILE *f = path ? plat_open_regular(path, &why) : nullptr;
    std::string text;
    if (f)
        fclose(f);
    else if (path && !(why == kPlatOpen_Missing && errno == ENOENT))
        text = ini_lines::open_refusal(why, errno);
    if (out && size)
        text_copy(out, size, text.c_str());
    return !text.empty();
}

// Calls fn(section, key, value, ctx) for every setting line of the built-in
// config.ini text.
static void walk_default_text(void (*fn)(int section, char *key, char *value, void *ctx), void *ctx)
{
    ini_lines::File file = ini_lines::from_text(config_default_text(), ini_lines::kConfigIni);
    int section = kSection_None;
    for (const ini_lines::Line &line : file.lines) {
        ini_lines::Parsed p = ini_lines::parse(line, ini_lines::kConfigIni);
        if (p.kind == ini_lines::Kind::Header) {
            section = p.named ? section_named(p.name.c_str()) : -1;
        } else if (p.kind == ini_lines::Kind::Entry && section > kSection_None) {
            std::vector<char> key(p.name.begin(), p.name.end()), value(p.value.begin(), p.value.end());
            key.push_back(0);
            value.push_back(0);
            fn(section, key.data(), value.data(), ctx);
        }
    }
}

static void take_fresh_setting(int section, char *key, char *value, void *)
{
    // Key rows bind keys and gamepad buttons; they are not settings.
    if (section == kSection_KeyMap || (section == kSection_GamepadMap && !reload_skips(key)))
        return;
    config_handle_key(section, key, value);
}

void config_set_fresh_defaults(void)
{
    config_set_defaults();
    walk_default_text(take_fresh_setting, nullptr);
}

namespace {
struct FreshKeys {
    const char *row;
    char keys[600];
    bool found;
};
} // namespace

static void find_fresh_keys(int section, char *key, char *value, void *ctx)
{
    FreshKeys *f = (FreshKeys *)ctx;
    if (section == kSection_KeyMap && text_equal_nocase(key, f->row)) {
        text_copy(f->keys, sizeof f->keys, value);
        f->found = true;
    }
}

bool config_fresh_key_text(const char *row, char *out, size_t size)
{
    if (!row || !out || size == 0)
        return false;
    FreshKeys f{row, "", false};
    walk_default_text(find_fresh_keys, &f);
    const char *keys = f.found ? f.keys : config_default_key_text(row);
    text_copy(out, size, keys ? keys : "");
    return f.found || keys;
}

const char *config_local_path(void) { return kLocalConfig; }

void config_read_settings(const char *path, DesktopConfig *out)
{
    DesktopConfig saved = g_config;
    const int mode = g_config_read_mode;
    g_config.shader = nullptr; // stays the saved record's
    config_set_defaults();
    g_config_read_mode = kRead_Settings;
    config_parse_ini(path ? path : "config.ini", 0);
    config_parse_ini(kLocalConfig, 0);
    g_config_read_mode = mode;
    *out = g_config;
    g_config = saved;
}

void config_read_file(const char *path)
{
    const char *file = path ? path : "config.ini";
    config_set_defaults();
    config_clear_key_bindings();
    config_clear_pad_bindings();
    g_config_migrated_volume = g_config_migrated_deadzone = false;
    g_config_user_renderer_kept = false;
    g_config_read_mode = kRead_All;
    // The bounds and cycles of includes are said once for both files.
    clear_paths(g_cycle_warned, &g_cycle_warned_count);
    g_include_limit_warned = false;
    g_include_depth_warned = false;
    if (!config_parse_ini(file, 0)) {
        if (!g_unread_why.empty())
            fprintf(stderr, "Warning: Unable to read config file %s: it %s; the defaults are used\n", file,
                    g_unread_why.c_str());
        else
            fprintf(stderr, "Warning: Unable to read config file %s\n", file);
    }
    if (!config_parse_ini(kLocalConfig, 0) && !g_unread_why.empty())
        fprintf(stderr, "Warning: %s %s; its settings are not used, and neither it nor config file %s is written\n",
                kLocalConfig, g_unread_why.c_str(), file);
    config_complete_key_bindings();
    config_complete_pad_bindings();
}

// Reads one section again from the file and the local overrides.
static void reread_section(const char *path, int mode)
{
    g_config_read_mode = mode;
    config_parse_ini(path ? path : "config.ini", 0);
    config_parse_ini(kLocalConfig, 0);
    g_config_read_mode = kRead_All;
}

void config_reload_key_map(const char *path)
{
    config_clear_key_bindings();
    reread_section(path, kRead_KeyMap);
    config_complete_key_bindings();
}

int config_keymap_clashes(const char *path, ConfigKeyClash *out, int capacity)
{
    config_key_check_begin();
    reread_section(path, kRead_KeyMap);
    config_complete_key_bindings();
    return config_key_check_end(out, capacity);
}

void config_reload_gamepad_map(const char *path)
{
    config_clear_pad_bindings();
    reread_section(path, kRead_GamepadMap);
    config_complete_pad_bindings();
}
