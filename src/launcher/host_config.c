/* Host glue: fills the launcher's host configuration and preferences from
 * the loaded settings and the title descriptor before a launcher run, and
 * writes the preferences back afterwards. */
#include "launcher/host_config.h"
#include "launcher/codegen.h"
#include "launcher/launcher_services.h"
#include "launcher/pending_entry_points.h"
#include "host/app/desktop_main.h"
#include "host/app/game_descriptor.h"
#include "host/audio/audio_output.h"
#include "host/config/config.h"
#include "host/config/config_text.h"
#include "host/rom/rom.h"
#include "host/video/video_output.h"
#include "mods/mod_runtime.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define DEFAULT_ROM_HELP \
    "Headered (.smc) and headerless (.sfc) copies of the right dump both work; renaming a file does not change which dump it is."

static int g_in_game;

/* Storage the host configuration points to; replaced by the next build. */
static char g_subtitle[64];
static KnownDump *g_known_dumps;
static uint8_t g_sha256_digest[32];
static const char *g_renderer_labels[32];
/* The preferences the last build handed over. The apply takes over only
 * what the run changed: a value derived from the settings (the deadzone
 * percentage, an input source the files did not give, the renderer index)
 * goes back unchanged as the setting it came from, and a setting the
 * launcher offers no control for (EnableAudio) stays the user's. */
static LauncherPrefs g_built;
static int g_built_valid;
/* Shader path the settings point to after an apply. */
static char g_applied_shader[512];

static const char *const kAspectLabels[3] = {"4:3 (CRT)", "8:7 (Square pixels)", "1:1 (Square frame)"};

void pvs_set_in_game(int in_game)
{
    g_in_game = in_game != 0;
}

int pvs_get_in_game(void)
{
    return g_in_game;
}

/* ---- Platform words -------------------------------------------------- */

static int word_in(const char *word, const char *const *names, size_t count)
{
    if (!word)
        return 0;
    for (size_t i = 0; i < count; i++)
        if (strcasecmp(word, names[i]) == 0)
            return 1;
    return 0;
}

#define WORD_MATCHER(fn, ...)                                                  \
    int fn(const char *word)                                                   \
    {                                                                          \
        static const char *const names[] = {__VA_ARGS__};                      \
        return word_in(word, names, sizeof names / sizeof names[0]);           \
    }

WORD_MATCHER(pvs_platform_is_psx, "psx", "ps1", "playstation")
WORD_MATCHER(pvs_platform_is_snes, "snes", "sfc", "supernintendo")
WORD_MATCHER(pvs_platform_is_nes, "nes", "famicom", "nintendoentertainmentsystem")
WORD_MATCHER(pvs_platform_is_genesis, "genesis", "megadrive", "md", "segagenesis")
WORD_MATCHER(pvs_platform_is_gbc, "gbc", "cgb", "gameboycolor")
WORD_MATCHER(pvs_platform_is_gb, "gb", "dmg", "gameboy")
WORD_MATCHER(pvs_platform_is_nds, "nds", "ds", "nintendods")

static int word_is_gba(const char *w)
{
    static const char *const names[] = {"gba", "gameboyadvance"};
    return word_in(w, names, 2);
}

static int word_is_n64(const char *w)
{
    static const char *const names[] = {"n64", "nintendo64"};
    return word_in(w, names, 2);
}

static int word_is_sms(const char *w)
{
    static const char *const names[] = {"smsgg", "sms", "gg"};
    return word_in(w, names, 3);
}

static int word_is_vb(const char *w)
{
    static const char *const names[] = {"vb", "virtualboy"};
    return word_in(w, names, 2);
}

static void set_psx(LauncherHostConfig *c)
{
    c->platform_key = "psx";
    c->platform_name = "PLAYSTATION";
    c->media_word = "Disc";
    c->controller_types_offered = 1;
    c->controller_types_listed = 1;
    c->window_width_offered = 1;
    c->renderer_offered = 1;
    c->bios_offered = 1;
    c->deadzone_steps = 1;
    c->vsync_offered = 1;
    c->linear_filter_hidden = 1;
    c->rom_header_ok = 0;
    c->aspect_mask = 0;
    c->internal_resolution_offered = 0;
    c->antialiasing_offered = 0;
    c->texture_filter_offered = 0;
    c->screen_model_offered = 0;
    c->presentation_target_offered = 0;
    c->spu_hq_offered = 0;
    c->skip_fmv_offered = 0;
    c->fmv_filter_offered = 0;
    c->scanlines_offered = 0;
    c->rewind_offered = 0;
}

static void set_nds(LauncherHostConfig *c)
{
    static const char *const names[] = {"Virtual Stylus", "Virtual Stylus Tap"};
    static const int32_t keys[8] = {43, 0};
    static const int32_t pads[8] = {109, 1};
    c->platform_key = "nds";
    c->platform_name = "NINTENDO DS";
    c->media_word = "ROM";
    c->internal_resolution_offered = 1;
    c->antialiasing_offered = 1;
    c->bios_offered = 1;
    c->stylus_offered = 1;
    c->host_input_bindings = 1;
    c->max_players = 1;
    c->shortcut_names = names;
    c->shortcut_count = 2;
    c->shortcut_key_defaults = keys;
    c->shortcut_pad_defaults = pads;
}

int pvs_host_config_set_platform(const char *platform, LauncherHostConfig *c)
{
    if (!c)
        return 0;
    if (pvs_platform_is_psx(platform)) {
        set_psx(c);
    } else if (pvs_platform_is_snes(platform)) {
        c->platform_key = NULL;
        c->platform_name = "SUPER NINTENDO";
        c->media_word = "ROM";
        c->rom_header_ok = 1;
    } else if (word_is_gba(platform)) {
        c->platform_key = "gba";
        c->platform_name = "GAME BOY ADVANCE";
        c->media_word = "ROM";
        c->max_players = 1;
        c->screen_model_offered = 1;
        c->bios_offered = 1;
    } else if (word_is_n64(platform)) {
        c->platform_key = "n64";
        c->platform_name = "NINTENDO 64";
        c->media_word = "ROM";
        c->renderer_offered = 1;
        c->internal_resolution_offered = 1;
        c->antialiasing_offered = 1;
    } else if (pvs_platform_is_nes(platform)) {
        c->platform_key = "nes";
        c->platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
        c->media_word = "ROM";
        c->integer_scaling_offered = 1;
        c->hd_textures_offered = 1;
        c->renderer_offered = 1;
    } else if (pvs_platform_is_genesis(platform)) {
        c->platform_key = "genesis";
        c->platform_name = "SEGA GENESIS";
        c->media_word = "ROM";
        c->controller_types_offered = 1;
        c->controller_types_listed = 1;
        c->rom_header_ok = 1;
    } else if (pvs_platform_is_gbc(platform)) {
        c->platform_key = "gbc";
        c->platform_name = "GAME BOY COLOR";
        c->media_word = "ROM";
        c->screen_model_offered = 1;
        c->max_players = 1;
    } else if (pvs_platform_is_gb(platform)) {
        c->platform_key = "gb";
        c->platform_name = "GAME BOY";
        c->media_word = "ROM";
        c->screen_model_offered = 1;
        c->max_players = 1;
    } else if (pvs_platform_is_nds(platform)) {
        set_nds(c);
    } else if (word_is_sms(platform)) {
        c->platform_key = NULL;
        c->platform_name = "MASTER SYSTEM";
        c->media_word = "ROM";
    } else if (word_is_vb(platform)) {
        c->platform_key = NULL;
        c->platform_name = "VIRTUAL BOY";
        c->media_word = "ROM";
    } else {
        c->platform_key = NULL;
        c->media_word = "ROM";
        return 0;
    }
    return 1;
}

/* ---- Known dumps ----------------------------------------------------- */

int pvs_host_catalog_entry_supported(const RomCatalogEntry *entry)
{
    const GameDescriptor *d = desktop_descriptor();
    if (!entry || !d)
        return 0;
    if (d->rom_sha256 && strlen(d->rom_sha256) == 64)
        return entry->sha256 && entry->sha256[0] && strcasecmp(entry->sha256, d->rom_sha256) == 0;
    if (d->accepted_sha1 && d->accepted_sha1_count > 0) {
        if (!entry->sha1 || !entry->sha1[0])
            return 0;
        for (int i = 0; i < d->accepted_sha1_count; i++)
            if (d->accepted_sha1[i] && strcasecmp(entry->sha1, d->accepted_sha1[i]) == 0)
                return 1;
    }
    return 0;
}

static void build_known_dumps(LauncherHostConfig *c)
{
    free(g_known_dumps);
    g_known_dumps = NULL;
    const RomCatalogEntry *catalog = NULL;
    int count = desktop_rom_catalog(&catalog);
    if (count < 1 || !catalog)
        return;
    g_known_dumps = (KnownDump *)calloc((size_t)count, sizeof *g_known_dumps);
    if (!g_known_dumps)
        return;
    for (int i = 0; i < count; i++) {
        KnownDump *k = &g_known_dumps[i];
        k->name = catalog[i].name;
        k->sha256_hex = catalog[i].sha256;
        k->sha1_hex = catalog[i].sha1;
        k->crc32_hex = catalog[i].crc32;
        k->note = catalog[i].note;
        k->supported = pvs_host_catalog_entry_supported(&catalog[i]);
    }
    c->known_dumps = g_known_dumps;
    c->known_dump_count = count;
}

int pvs_host_describe_file_thunk(void *ctx, const uint8_t *data, size_t size, char *text, int capacity)
{
    (void)ctx;
    if (!text || capacity <= 0)
        return 0;
    return rom_describe_buffer(data, size, text, (size_t)capacity) ? 1 : 0;
}

/* ---- Building -------------------------------------------------------- */

static int deadzone_percent(int raw)
{
    return (int)(((long long)raw * 100 + 16383) / 32767);
}

static void build_prefs(LauncherPrefs *p, const GameDescriptor *d)
{
    const DesktopConfig *c = &g_config;
    memset(p, 0, sizeof *p);
    p->output_method = c->output_method;
    /* The scale the game's window opens at: without a WindowScale line
     * (0), the desktop main's default. */
    p->window_scale = desktop_window_scale(c->window_scale);
    p->fullscreen = c->fullscreen;
    p->ignore_aspect = c->ignore_aspect_ratio;
    p->linear_filter = c->linear_filtering;
    p->aspect = c->display_aspect > 2 ? 0 : c->display_aspect;
    if (c->shader)
        text_copy(p->shader_path, sizeof p->shader_path, c->shader);
    p->audio_enabled = c->enable_audio;
    p->audio_rate = c->audio_freq;
    p->volume = c->volume;
    for (int n = 0; n < CONFIG_MAX_PLAYERS; n++) {
        if (config_player_source_set(n))
            p->source[n] = c->source[n];
        else if (c->enable_gamepad[n])
            p->source[n] = 2;
        else
            p->source[n] = n == 0 ? 1 : 0;
    }
    /* Each player's deadzone as the game applies it: the percentage of
     * GamepadDeadzone (the raw value the game reads) for every player, and
     * player 2's own percentage when a file gives DeadzoneP2. */
    for (int n = 0; n < CONFIG_MAX_PLAYERS; n++)
        p->deadzone[n] = deadzone_percent(c->gamepad_deadzone);
    if (c->deadzone_p2 >= 0)
        p->deadzone[1] = c->deadzone_p2;
    p->skip_launcher = c->skip_launcher;
    p->frame_blend = c->frame_blend;
    p->run_ahead = c->run_ahead;
    p->vsync = c->vsync == 2 ? 3 : c->vsync == 0 ? 2 : 1;
    p->renderer = video_renderer_resolve();
    text_copy(p->renderer_name, sizeof p->renderer_name, c->renderer);
    if (d && d->rewind_supported) {
        p->rewind_enabled = c->rewind_enabled;
        p->rewind_buffer = c->rewind_depth;
        p->rewind_interval = c->rewind_interval;
    }
}

static void build_identity(LauncherHostConfig *c, const GameDescriptor *d, int in_game)
{
    c->title = d->display_name;
    if (d->region && d->region[0]) {
        snprintf(g_subtitle, sizeof g_subtitle, "(%s)", d->region);
        c->subtitle = g_subtitle;
    }
    c->battery_save_path = in_game ? NULL : (const char *)d->launcher_data;
    c->max_players = d->max_players < 1 ? 1 : d->max_players;
    uint32_t crc = 0;
    if (desktop_rom_identity(g_sha256_digest, &crc)) {
        c->expected_crc32 = crc;
        c->crc32_known = 1;
        c->sha256_digests = g_sha256_digest;
        c->sha256_count = 1;
    }
    if (d->accepted_sha1) {
        c->sha1_hex_list = d->accepted_sha1;
        c->sha1_count = d->accepted_sha1_count > 0 ? d->accepted_sha1_count : 0;
    }
}

static void build_aspect(LauncherPrefs *p, LauncherHostConfig *c, const GameDescriptor *d)
{
    int own_table = d->aspect_options && d->aspect_option_count > 0;
    if (d->display_aspect_offered && !d->aspect_options) {
        p->aspect = g_config.display_aspect > 2 ? 0 : g_config.display_aspect;
        c->aspect_options = kAspectLabels;
        c->aspect_option_count = 3;
        c->aspect_label = "Display aspect";
        c->aspect_help = "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents the native picture "
                         "in a square. Also controls pixel proportions in adaptive widescreen.";
        c->display_aspect_offered = 1;
    }
    c->shaders_offered = d->shader_presets_supported != 0;
    if (c->shaders_offered)
        text_copy(p->shader_path, sizeof p->shader_path, g_config.shader ? g_config.shader : "");
    if (own_table) {
        c->aspect_options = d->aspect_options;
        c->aspect_option_count = d->aspect_option_count;
        c->aspect_label = d->aspect_label ? d->aspect_label : "Aspect ratio";
        c->aspect_help = d->aspect_help;
    }
}

static void build_renderers(LauncherHostConfig *c)
{
    video_renderer_list();
    int count = video_renderer_count();
    int n = 0;
    for (int i = 0; i < count && n < (int)(sizeof g_renderer_labels / sizeof g_renderer_labels[0]); i++) {
        const VideoRendererEntry *e = video_renderer_entry(i);
        if (e)
            g_renderer_labels[n++] = e->label;
    }
    c->renderer_labels = n ? g_renderer_labels : NULL;
    c->renderer_count = n;
}

/* The preferences a run with a fresh config.ini starts from (the one table
 * of defaults, the title's renderer choice included, with the built-in
 * settings text over it): the host's record is set to those settings for
 * the length of the build and put back afterwards. */
static LauncherPrefs g_default_prefs;
static int g_default_prefs_built;
/* The Renderer and OutputMethod settings of a fresh config.ini. */
static char g_default_renderer[sizeof g_config.renderer];
static uint8_t g_default_method;

static void build_default_prefs(const GameDescriptor *d)
{
    DesktopConfig saved = g_config;
    g_config.shader = NULL; /* stays owned by the saved record */
    config_set_fresh_defaults();
    text_copy(g_default_renderer, sizeof g_default_renderer, g_config.renderer);
    g_default_method = g_config.output_method;
    build_prefs(&g_default_prefs, d);
    free(g_config.shader);
    g_config = saved;
    g_default_prefs_built = 1;
}

void pvs_host_config_build(LauncherPrefs *prefs, LauncherHostConfig *config, const char *settings_path,
                           int in_game)
{
    const GameDescriptor *d = desktop_descriptor();
    LauncherPrefs scratch;
    LauncherPrefs *p = prefs ? prefs : &scratch;
    build_prefs(p, d);
    g_built = *p;
    g_built_valid = 1;
    if (!config)
        return;
    memset(config, 0, sizeof *config);
    pvs_host_config_set_platform("snes", config);
    if (d)
        build_identity(config, d, in_game);
    build_known_dumps(config);
    config->rom_help = (d && d->rom_help && d->rom_help[0]) ? d->rom_help : DEFAULT_ROM_HELP;
    config->describe_cb = pvs_host_describe_file_thunk;
    config->describe_ctx = NULL;
    if (d) {
        config->rom_header_ok = d->launcher_value1;
        config->msu1_offered = d->launcher_value2;
    }
    config->frame_blend_offered = 1;
    if (d)
        build_aspect(p, config, d);
    config->run_ahead_offered = 1;
    config->vsync_offered = 1;
    config->rewind_offered = d && d->rewind_supported;
    config->renderer_offered = 1;
    build_renderers(config);
    config->config_path = settings_path;
    build_default_prefs(d);
    config->host_default_prefs = &g_default_prefs;
    const ModProviderTable *provider = (d && d->mod_provider) ? d->mod_provider() : NULL;
    if (!provider && desktop_mods_active())
        provider = snes_mod_runtime_launcher_provider_c();
    config->mod_provider = provider;
    config->in_game = in_game;
    config->in_game_launcher = d && d->ingame_launcher;
    if (!in_game)
        codegen_setup(config, d);
    if (d && d->launcher_settings)
        d->launcher_settings(config);
}

/* ---- Applying -------------------------------------------------------- */

static int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* Whether the run changed a value from what the build handed over (any
 * value counts as changed when no build came first). */
#define CHANGED(p, field) (!g_built_valid || (p)->field != g_built.field)

/* A source the run left as the build derived it keeps the settings it came
 * from: a source the files did not give stays not given (it is not
 * written), and the gamepad switch stays as it was, so that a pad the user
 * never turned off stays on. A changed source is the user's choice. */
static void apply_players(const LauncherPrefs *p, const GameDescriptor *d)
{
    DesktopConfig *c = &g_config;
    int players = 2;
    if (d && d->max_players > 2)
        players = d->max_players > CONFIG_MAX_PLAYERS ? CONFIG_MAX_PLAYERS : d->max_players;
    for (int n = 0; n < players; n++) {
        if (CHANGED(p, source[n])) {
            c->source[n] = p->source[n];
            c->source_given[n] = true;
            c->enable_gamepad[n] = p->source[n] == 2;
        }
        c->preferred_pad[n] = p->source[n] == 2 ? p->pad_pin[n] : 0;
    }
}

/* Player 1's deadzone is GamepadDeadzone, the raw value (every other
 * player's too, unless player 2 has its own); player 2's own is the
 * percentage DeadzoneP2. */
static void apply_deadzones(const LauncherPrefs *p)
{
    DesktopConfig *c = &g_config;
    if (CHANGED(p, deadzone[0]))
        c->gamepad_deadzone = config_deadzone_from_percent(p->deadzone[0]);
    if (CHANGED(p, deadzone[1]))
        c->deadzone_p2 = clamp_int(p->deadzone[1], 0, 100);
}

/* The renderer choice of the run. Unchanged, the user's Renderer and
 * OutputMethod settings stay as they are (and are written back as written);
 * back at the defaults' choice (Restore Defaults), the settings become the
 * defaults' own, as a fresh config.ini has them; any other choice is put in
 * effect with the OutputMethod that goes with it. */
static void apply_renderer(const LauncherPrefs *p)
{
    DesktopConfig *c = &g_config;
    if (!CHANGED(p, renderer) && !CHANGED(p, output_method))
        return;
    if (g_default_prefs_built && p->renderer == g_default_prefs.renderer &&
        p->output_method == g_default_prefs.output_method) {
        config_forget_user_renderer();
        text_copy(c->renderer, sizeof c->renderer, g_default_renderer);
        c->output_method = g_default_method;
        c->renderer_given = c->output_method_given = true; /* both are written now */
        return;
    }
    c->output_method = (uint8_t)p->output_method;
    video_renderer_apply(p->renderer);
}

/* The video settings of the run. */
static void apply_video(const LauncherPrefs *p, const GameDescriptor *d)
{
    DesktopConfig *c = &g_config;
    /* The scale reached the launcher as the one the game runs; any other
     * choice is the user's (unchanged, a file without the line stays so). */
    if (CHANGED(p, window_scale))
        c->window_scale = (uint8_t)p->window_scale;
    if (CHANGED(p, fullscreen))
        c->fullscreen = (uint8_t)p->fullscreen;
    if (CHANGED(p, ignore_aspect))
        c->ignore_aspect_ratio = p->ignore_aspect != 0;
    if (CHANGED(p, linear_filter))
        c->linear_filtering = p->linear_filter != 0;
    if (d && d->display_aspect_offered && CHANGED(p, aspect))
        c->display_aspect = (uint8_t)(p->aspect > 2 || p->aspect < 0 ? 0 : p->aspect);
    if (d && d->shader_presets_supported && (!g_built_valid || strcmp(p->shader_path, g_built.shader_path) != 0)) {
        text_copy(g_applied_shader, sizeof g_applied_shader, p->shader_path);
        config_set_shader(g_applied_shader[0] ? g_applied_shader : NULL);
    }
    if (CHANGED(p, frame_blend))
        c->frame_blend = p->frame_blend != 0;
    if (CHANGED(p, vsync))
        c->vsync = p->vsync == 2 ? 0 : p->vsync == 3 ? 2 : 1;
    apply_renderer(p);
}

/* The sound settings of the run. */
static void apply_sound(const LauncherPrefs *p)
{
    DesktopConfig *c = &g_config;
    /* The launcher has no sound switch: EnableAudio changes only with
     * Restore Defaults. */
    if (CHANGED(p, audio_enabled))
        c->enable_audio = p->audio_enabled != 0;
    /* The host's rate is 16-bit: a rate it cannot hold keeps the current one
     * rather than wrapping to another. */
    if (CHANGED(p, audio_rate) && p->audio_rate >= 8000 && p->audio_rate <= 65535)
        c->audio_freq = (uint16_t)p->audio_rate;
    if (CHANGED(p, volume))
        c->volume = clamp_int(p->volume, 0, 100);
    audio_set_volume();
}

/* Writes back what the run changed: every setting the build handed over
 * and the run left as it was stays as the settings files give it, so that
 * an untouched run writes nothing. */
void pvs_host_config_apply(const LauncherPrefs *p, const char *settings_path)
{
    if (!p)
        return;
    const GameDescriptor *d = desktop_descriptor();
    DesktopConfig *c = &g_config;
    apply_video(p, d);
    apply_sound(p);
    apply_players(p, d);
    apply_deadzones(p);
    if (CHANGED(p, skip_launcher))
        c->skip_launcher = p->skip_launcher != 0;
    /* The launcher shows a RunAhead outside 0..4 as the nearest end of that
     * range: only a value the user picked there is taken over, and an
     * untouched run leaves the files' value as it is. */
    if (!g_built_valid || p->run_ahead != clamp_int(g_built.run_ahead, 0, 4))
        c->run_ahead = p->run_ahead;
    if (d && d->rewind_supported) {
        if (CHANGED(p, rewind_enabled))
            c->rewind_enabled = p->rewind_enabled != 0;
        if (CHANGED(p, rewind_buffer) && p->rewind_buffer > 0)
            c->rewind_depth = p->rewind_buffer;
        if (CHANGED(p, rewind_interval) && p->rewind_interval > 0)
            c->rewind_interval = p->rewind_interval;
    }
    const char *path = settings_path ? settings_path : "config.ini";
    WriteConfigFile(path);
    config_reload_key_map(path);
    config_reload_gamepad_map(path);
}
