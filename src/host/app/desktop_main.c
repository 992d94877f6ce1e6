/* orvane_desktop_main: the start-up order, from the descriptor check to the
 * main loop. Everything here runs on the main thread. */
#include "host/app/desktop_main.h"
#include "host/app/desktop_args.h"
#include "host/app/desktop_services.h"
#include "core/cart/cartridge.h"
#include "host/crash/crash_report.h"
#include "host/audio/audio_output.h"
#include "host/config/config.h"
#include "host/input/input.h"
#include "host/osd/osd.h"
#include "host/overlays/ingame_launcher.h"
#include "host/overlays/overlays.h"
#include "host/rom/rom.h"
#include "chips/msu1/msu1.h"
#include "core/machine/machine_access.h"
#include "host/app/game_descriptor.h"
#include "host/crash/host_log.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host/script/script.h"
#include "mods/mod_runtime.h"
#include "core/coverage/coverage.h"
#include "host/loop/desktop_loop.h"
#include "host/video/video_output.h"
#include "host/app/desktop_wiring.h"
#include "host/app/machine_parts.h"
#include "host/diag/diag_machine.h"
#include "host/diag/framedump.h"
#include "host/pacer/frame_blend.h"
#include "host/saves/autosave.h"
#include "host/saves/save_newer.h"
#include "host/saves/battery.h"
#include "launcher/launcher_services.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/process.h"
#include "platform/posix/stop_signals.h"
#include "core/runtime/game_info.h"
#include "platform/posix/env_switches.h"

#include <SDL3/SDL.h>
#define SDL_MAIN_HANDLED 1
#include <SDL3/SDL_main.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#define DEFAULT_ROM_HELP \
    "Headered (.smc) and headerless (.sfc) copies of the right dump both work; renaming a file does not change which dump it is."

static char g_rom_path[DESKTOP_PATH_MAX];
static char g_stdout_buf[4096];
static char g_stderr_buf[4096];

const char *desktop_rom_path(void)
{
    return g_rom_path;
}

int desktop_window_scale(int configured)
{
    if (configured == 0)
        return DESKTOP_DEFAULT_WINDOW_SCALE;
    if (configured < 1)
        return 1;
    return configured > 10 ? 10 : configured;
}

int desktop_debug_port_valid(const char *text)
{
    if (!text || !text[0])
        return 0;
    char *end = NULL;
    errno = 0;
    unsigned long v = strtoul(text, &end, 0);
    if (errno || !end || *end || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return 0;
    return v >= 1 && v <= 65535;
}

void desktop_format_titles(const GameDescriptor *d, char window_title[128], char launcher_title[160])
{
    if (d->window_title && d->window_title[0])
        snprintf(window_title, 128, "%s", d->window_title);
    else
        snprintf(window_title, 128, "%s (Recompiled)", d->display_name);
    if (d->launcher_title && d->launcher_title[0])
        snprintf(launcher_title, 160, "%s", d->launcher_title);
    else
        snprintf(launcher_title, 160, "%s \xE2\x80\x94 Launcher", d->display_name);
}

static RomCatalogEntry *g_catalog;
static int g_catalog_count;
static char g_catalog_name[160];
static int g_mods_active;

int desktop_rom_catalog(const RomCatalogEntry **out)
{
    if (out)
        *out = g_catalog;
    return g_catalog ? g_catalog_count : 0;
}

int desktop_mods_active(void)
{
    return g_mods_active;
}

int desktop_build_rom_catalog(const GameDescriptor *d, const RomCatalogEntry **out)
{
    int count = (d->rom_catalog && d->rom_catalog_count > 0) ? d->rom_catalog_count : 0;
    free(g_catalog);
    g_catalog = (RomCatalogEntry *)calloc((size_t)count + 1, sizeof *g_catalog);
    if (!g_catalog)
        desktop_fatal("malloc failed");
    if (count)
        memcpy(g_catalog, d->rom_catalog, (size_t)count * sizeof *g_catalog);
    if (d->rom_sha256 && strlen(d->rom_sha256) == 64) {
        int found = 0;
        for (int i = 0; i < count; i++)
            if (g_catalog[i].sha256 && strcasecmp(g_catalog[i].sha256, d->rom_sha256) == 0)
                found = 1;
        if (!found) {
            if (d->region && d->region[0])
                snprintf(g_catalog_name, sizeof g_catalog_name, "%s (%s)", d->display_name, d->region);
            else
                snprintf(g_catalog_name, sizeof g_catalog_name, "%s", d->display_name);
            RomCatalogEntry *e = &g_catalog[count++];
            e->name = g_catalog_name;
            e->sha256 = d->rom_sha256;
            e->crc32 = d->rom_crc32;
        }
    }
    *out = g_catalog;
    g_catalog_count = count;
    return count;
}

/* The capture unit's switch, which the mod runtime's engine-owned Coverage
 * Capture package mirrors (installed at start with the other services). */
static const ModsCoverageSwitch k_coverage_switch = {recomp_coverage_set_mod, recomp_coverage_enabled,
                                                     recomp_coverage_mod_exposed, recomp_coverage_source};

static int file_readable(const char *path) { return plat_file_opens(path); }

/* Said when a polite stop ends the start (from the signal handler). */
static void say_stopped_at_start(int sig)
{
    crash_host_log_signal_safe("exit: %s during start-up; the program ends at once", plat_stop_signal_name(sig));
}

/* While the program starts, SIGINT and SIGTERM end it at once; the window
 * system's own handling (a quit event the main loop reads) is in place
 * only while the launcher runs and from the main loop on. */
static void stop_ends_start(int on)
{
    if (on)
        plat_stop_signals_begin(say_stopped_at_start);
    else
        plat_stop_signals_end();
}

/* Creates name exclusively (never through a planted link) with text. */
static int write_new_file(const char *name, const char *text)
{
    FILE *f = fopen(name, "wx");
    if (!f)
        return 0;
    int ok = fputs(text, f) >= 0;
    ok = fclose(f) == 0 && ok;
    if (!ok)
        remove(name);
    return ok;
}

/* The last '/' or '\\' in path, or null. */
static const char *last_separator(const char *path)
{
    const char *sep = strrchr(path, '/');
    const char *bs = strrchr(path, '\\');
    return bs && (!sep || bs > sep) ? bs : sep;
}

/* Step 5: anchor the working directory and make sure config.ini exists. */
static void anchor_and_find_config(const GameDescriptor *d, const char *argv0)
{
    int anchored = desktop_anchor_to_exe_dir();
    if (!anchored) {
        char cwd[4064];
        if (getcwd(cwd, sizeof cwd)) {
            char dir[4064];
            snprintf(dir, sizeof dir, "%s", cwd);
            for (int up = 0; up <= 2; up++) {
                char probe[4096];
                snprintf(probe, sizeof probe, "%s/config.ini", dir);
                if (file_readable(probe)) {
                    if (up > 0) {
                        printf("Found config.ini in %s\n", dir);
                        if (chdir(dir) != 0)
                            fprintf(stderr, "Warning: could not chdir to %s\n", dir);
                    }
                    break;
                }
                const char *found = last_separator(dir);
                if (!found)
                    break;
                size_t cut = (size_t)(found - dir);
                dir[cut ? cut : 1] = '\0';
            }
        }
    }
    char refusal[256];
    if (config_file_refusal("config.ini", refusal, sizeof refusal)) {
        /* Something the user keeps at the name is theirs: it is neither
         * replaced nor passed over for a file elsewhere. */
        fprintf(stderr, "Warning: config.ini %s; it is not read and is left as it is\n", refusal);
    } else if (!file_readable("config.ini")) {
        const char *text = (d->config_template && d->config_template[0]) ? d->config_template : config_default_text();
        if (write_new_file("config.ini", text)) {
            printf("[config.ini] Generated config.ini in the anchored directory\n");
        } else if (argv0 && (strchr(argv0, '/') || strchr(argv0, '\\'))) {
            size_t dlen = (size_t)(last_separator(argv0) - argv0);
            if (dlen + 12 <= 1023) {
                char dir[1024], path[1100];
                snprintf(dir, sizeof dir, "%.*s", (int)dlen, argv0);
                snprintf(path, sizeof path, "%s/config.ini", dir);
                if (write_new_file(path, text)) {
                    printf("[config.ini] Generated %s\n", path);
                    if (chdir(dir) != 0)
                        fprintf(stderr, "Warning: could not chdir to %s\n", dir);
                } else {
                    fprintf(stderr, "Warning: could not write default config.ini to %s\n", path);
                }
            }
        }
    }
    char cwd[1024];
    crash_host_log("config dir anchored: %s (exe-dir anchor: %s)", getcwd(cwd, sizeof cwd) ? cwd : "(unknown)",
                anchored ? "ok" : "declined");
}

/* Step 5 with --config: a file that does not exist starts as a fresh
 * config.ini does, from the default text, so that the settings in effect
 * and the ones written back are the defaults a fresh file and Restore
 * Defaults give. An existing file is never replaced. */
static void create_named_config(const GameDescriptor *d, const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0 || errno != ENOENT)
        return;
    const char *text = (d->config_template && d->config_template[0]) ? d->config_template : config_default_text();
    if (write_new_file(path, text))
        printf("[config.ini] Generated %s\n", path);
    else
        fprintf(stderr, "Warning: could not write default config.ini to %s\n", path);
}

static void env_flag_check(const char *name, int *out)
{
    const char *v = plat_env_switch(name);
    *out = v && v[0];
}

/* Steps 16: launcher. Returns -1 to go on, else the exit code; sets
 * *resolved when the launcher (or rom.cfg) produced the ROM. */
static int run_launcher_step(const DesktopOptions *opts, const char *launcher_title,
                             const char *config_path, const char *default_rom, char *resolved,
                             size_t resolved_size)
{
    int no_launcher_env;
    env_flag_check("ORVANE_NO_LAUNCHER", &no_launcher_env);
    const char *vd = getenv("SDL_VIDEODRIVER");
    if (opts->paused || opts->script_path || opts->framedump_dir || (vd && strcmp(vd, "dummy") == 0) ||
        opts->no_launcher || no_launcher_env)
        return -1;

    const char *start_rom = NULL;
    if (opts->launcher) {
        start_rom = opts->rom_path ? opts->rom_path : default_rom;
    } else {
        if (opts->rom_path)
            return -1;
        DesktopStartSettings s;
        config_start_settings(&s);
        char cached[DESKTOP_PATH_MAX];
        if (s.skip_launcher && rom_cfg_read(cached, sizeof cached) && file_readable(cached)) {
            snprintf(resolved, resolved_size, "%s", cached);
            crash_host_log("launcher skipped (SkipLauncher=1, cached rom)");
            return -2;
        }
        start_rom = default_rom;
    }
    crash_host_log("launcher: opening GUI");
    static LauncherPrefs prefs;
    static LauncherHostConfig host;
    pvs_host_config_build(&prefs, &host, config_path, 0);
    char cached[DESKTOP_PATH_MAX];
    if (!start_rom && rom_cfg_read(cached, sizeof cached))
        start_rom = cached;

    char chosen[1024];
    chosen[0] = '\0';
    stop_ends_start(0);
    int action = run_window(launcher_title, &prefs, &host, ".", start_rom, chosen, (int)sizeof chosen);
    stop_ends_start(1);
    crash_host_log("launcher: action=%d rom=%s", action, chosen[0] ? chosen : "(none)");
    int netplay = prefs.netplay_session.valid != 0;
    if (host.netplay_page_hook && !(action == LAUNCHER_ACTION_LAUNCH && netplay))
        host.netplay_page_hook(0, 0);
    /* Nothing is written when the launcher did not run or restarts. */
    if (action != LAUNCHER_ACTION_NOT_RUN && action != LAUNCHER_ACTION_RESTART)
        pvs_host_config_apply(&prefs, config_path);

    switch (action) {
    case LAUNCHER_ACTION_QUIT:
        crash_host_log("exit: player quit from the launcher");
        return 0;
    case LAUNCHER_ACTION_GENERATE:
        codegen_relaunch(chosen[0] ? chosen : NULL);
        return 0;
    case LAUNCHER_ACTION_LAUNCH:
        if (chosen[0]) {
            /* rom.cfg is written once the ROM has loaded. */
            snprintf(resolved, resolved_size, "%s", chosen);
            return -2;
        }
        fprintf(stderr, "launcher: LAUNCH returned without a ROM path%s; refusing to fall back to a file picker\n",
                netplay ? " (netplay match)" : "");
        return 1;
    case LAUNCHER_ACTION_RESTART: {
        /* A restart asked inside the launcher reopens it in a new process. */
        const char *args[4];
        int n = 0;
        args[n++] = "--launcher";
        if (opts->config_path) {
            args[n++] = "--config";
            args[n++] = opts->config_path;
        }
        args[n] = NULL;
        if (relaunch(n, args)) {
            crash_host_log("launcher: restarted");
            return 0;
        }
        crash_host_log("launcher: restart FAILED; start the game again");
        return 1;
    }
    default:
        return -1;
    }
}

static void init_sound_player(const GameDescriptor *d)
{
    if (!d->sound_player_factory)
        return;
    void *obj = d->sound_player_factory();
    if (!obj)
        return;
    TitleAudioObject *o = (TitleAudioObject *)obj;
    if (o->ops && o->ops[2]) {
        o->ops[2](obj);
        crash_host_log("SPC player initialized");
    }
}

/* KEYMAP_DUMP: which probed key reaches each command. */
static void keymap_dump(void)
{
    static const struct {
        const char *name;
        int command;
    } commands[] = {{"VolumeUp", 75}, {"VolumeDown", 76}, {"SaveStateMenu", 77}, {"Rewind", 78}, {"Screenshot", 79},
                    {"DisplayPerf", 72}, {"Pause", 67}, {"Reset", 66}, {"OpenLauncher", 80}};
    static const SDL_Keycode keys[] = {SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_F11, SDLK_F12, SDLK_F, SDLK_P,
                                       SDLK_EQUALS,  SDLK_MINUS,    SDLK_F7,  SDLK_F8,  SDLK_R, SDLK_L};
    static const struct {
        uint16_t mods;
        const char *prefix;
    } mods[] = {{SDL_KMOD_NONE, ""}, {SDL_KMOD_LSHIFT, "Shift+"}, {SDL_KMOD_LCTRL, "Ctrl+"}};
    for (size_t c = 0; c < sizeof commands / sizeof commands[0]; c++) {
        char found[64] = "";
        for (size_t k = 0; k < sizeof keys / sizeof keys[0]; k++)
            for (size_t m = 0; m < sizeof mods / sizeof mods[0]; m++)
                if (config_lookup_key((uint32_t)keys[k], mods[m].mods) == commands[c].command)
                    snprintf(found, sizeof found, "%s%s", mods[m].prefix, SDL_GetKeyName(keys[k]));
        printf("[keymap] %s = %s\n", commands[c].name, found[0] ? found : "(unbound among the probed keys)");
    }
}

/* OVERLAY_SELFTEST_PAD: a virtual gamepad for the pad self-test. */
static void attach_selftest_pad(void)
{
    const char *v = desktop_getenv("OVERLAY_SELFTEST_PAD");
    long frame = v ? strtol(v, NULL, 0) : -1;
    if (frame < 0)
        return;
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "orvane self-test pad";
    SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    int ok = id != 0 && SDL_OpenGamepad(id) != NULL;
    fprintf(stderr, "[overlay_selftest_pad] virtual gamepad %s\n", ok ? "attached" : "FAILED to attach");
    if (ok)
        input_set_selftest_pad((uint32_t)id);
}

/* True when path names the in-game launcher's restart state,
 * "saves/resume.sav", or the "saves/resume.sav.new-<n>" it writes beside a
 * resume.sav the player locked, however it is spelt. */
static int desktop_is_resume_state(const char *path)
{
    char a[PATH_MAX], b[PATH_MAX];
    if (!realpath(path, a))
        return 0;
    if (realpath("saves/resume.sav", b) && strcmp(a, b) == 0)
        return 1;
    if (!realpath("saves", b))
        return 0;
    size_t n = strlen(b);
    static const char name[] = "/resume.sav.new-";
    if (strncmp(a, b, n) != 0 || strncmp(a + n, name, sizeof name - 1) != 0)
        return 0;
    const char *digits = a + n + sizeof name - 1;
    if (!*digits)
        return 0;
    for (const char *c = digits; *c; c++)
        if (*c < '0' || *c > '9')
            return 0;
    return 1;
}

/* A saves folder that takes no new file is said at the start of the
 * session, not only when the saves at exit fail. */
static void check_saves_folder(void)
{
    errno = 0;
    if (plat_probe_folder_writable(snes_saves_dir()))
        return;
    int err = errno;
    crash_host_log("saves: %s is not writable (%s): the battery save, the autosave and save states of this "
                   "session cannot be written",
                   snes_saves_dir(), err ? strerror(err) : "unknown reason");
    /* Within the 31 characters the picture shows of a message. */
    osd_show_toast("Saves folder read-only: no save", 8000);
}

/* No renderer started for the game's window (the list offers only
 * renderers a probe could start, but a driver may still refuse this window;
 * a renderer the user named gets no second choice, and Auto ran out of
 * them): the start ends, and the user is told where the choice is made. */
static int renderer_failed(const char *config_path)
{
    const char *why = SDL_GetError();
    const char *name = g_config.renderer[0] ? g_config.renderer : "auto";
    const char *label = video_renderer_label(name);
    for (int i = 0; i < video_renderer_count(); i++) {
        const VideoRendererEntry *e = video_renderer_entry(i);
        if (e && config_same_renderer(e->name, name))
            label = e->label;
    }
    char message[1024];
    snprintf(message, sizeof message,
             "The renderer %s could not be started on this machine%s%s%s. Choose another renderer on the "
             "launcher's settings page, or change [Graphics] Renderer (and OutputMethod) in %s.",
             label, why && why[0] ? " (" : "", why && why[0] ? why : "",
             why && why[0] ? ")" : "", config_path);
    desktop_report_error(message);
    return 1;
}

/* A ROM that cannot be read or built: the reason, status 1, and no crash
 * report (it is the input's fault, not the program's). */
static int rom_load_failed(const char *why)
{
    char message[640];
    crash_host_log("rom load FAILED: %s", why);
    snprintf(message, sizeof message, "unable to load rom: %s", why);
    desktop_report_error(message);
    return 1;
}

int orvane_desktop_main(const GameDescriptor *d, int argc, char **argv)
{
    /* The symbol helper that a crash of this program starts (crash_install
     * prepares it): nothing else of the program runs. */
    if (argc == 2 && argv && argv[1] && strcmp(argv[1], PLAT_CRASH_HELPER_SWITCH) == 0)
        plat_crash_helper_main();

    /* 1. Descriptor. */
    if (!d || !d->game_info || !d->display_name) {
        fputs("orvane_desktop_main: descriptor needs display_name and game_info\n", stderr);
        return 2;
    }
    desktop_set_descriptor(d);

    /* 2. Titles and geometry. */
    char window_title[128], launcher_title[160];
    desktop_format_titles(d, window_title, launcher_title);
    desktop_set_window_title(window_title);
    double guest_rate = d->guest_rate > 0.0 ? d->guest_rate : DESKTOP_DEFAULT_GUEST_RATE;
    int native_w = d->native_width >= 1 ? d->native_width : 256;
    int native_h = d->native_height >= 1 ? d->native_height : 224;
    video_set_descriptor_hook(d->video_hook);

    /* 3. Crash handling. */
    crash_install();
    snes_set_fatal_handler(desktop_fatal);
    setvbuf(stdout, g_stdout_buf, _IOFBF, sizeof g_stdout_buf);
    setvbuf(stderr, g_stderr_buf, _IOFBF, sizeof g_stderr_buf);
    host_report(d->display_name, d->version ? d->version : "dev");
    stop_ends_start(1);

    /* 4. Command line. */
    const char *program = (argc >= 1 && argv && argv[0]) ? argv[0] : "<game>";
    static DesktopOptions opts;
    if (!desktop_parse_args(&argc, argv, &opts))
        return 2;
    if (opts.help) {
        desktop_print_usage(program, NULL);
        return 0;
    }
    if (!desktop_check_args(argc, argv, program, NULL))
        return 2;

    /* 5. Working directory and config.ini. */
    if (!opts.config_path)
        anchor_and_find_config(d, program);
    else
        create_named_config(d, opts.config_path);
    const char *config_path = opts.config_path ? opts.config_path : "config.ini";

    /* 6. Settings. */
    if (d->alt_hotkeys)
        config_use_alt_hotkeys();
    if (d->ingame_launcher)
        config_enable_launcher_gesture();
    config_set_max_players(d->max_players >= 2 ? (d->max_players > 8 ? 8 : d->max_players) : 2);
    /* Reads config.local.ini after the main file as well. */
    config_read_file(config_path);
    if (d->rewind_supported)
        config_enable_rewind_keys();
    if (d->pre_start)
        d->pre_start();
    audio_set_volume();

    /* 7. KEYMAP_DUMP. */
    if (desktop_getenv("KEYMAP_DUMP"))
        keymap_dump();

    /* 8. Migrations. */
    if (config_migrated_volume_keys()) {
        crash_host_log("config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / Keypad - (rewriting config.ini)");
        WriteConfigFile(config_path);
    }
    if (config_migrated_deadzone()) {
        crash_host_log("config: GamepadDeadzone moved from the former default 10000 (30%%) to %d (10%%) (rewriting config.ini)", 3277);
        WriteConfigFile(config_path);
    }

    /* 9. Settings summary. */
    DesktopStartSettings cfg;
    config_start_settings(&cfg);
    crash_host_log("config parsed: output=%d new_renderer=%d scale=%d fullscreen=%d audio=%d freq=%d samples=%d",
                cfg.output_method, cfg.new_renderer, cfg.window_scale, cfg.fullscreen, cfg.enable_audio,
                cfg.audio_freq, cfg.audio_samples);

    /* 10. Gestures. */
    input_parse_gesture(&g_input_gestures[0], cfg.rewind_gesture, "Select+R3", "rewind", "RewindGesture");
    if (d->ingame_launcher)
        input_parse_gesture(&g_input_gestures[1], cfg.launcher_gesture, "Select+L3", "launcher", "LauncherGesture");

    /* 11. Coverage capture. */
    recomp_coverage_configure(opts.expose_coverage_mod || cfg.expose_coverage_mod, cfg.coverage_capture,
                              opts.coverage_capture);
    mods_set_coverage_switch(&k_coverage_switch);

    /* 12. ROM catalogue. */
    const RomCatalogEntry *catalog;
    int catalog_count = desktop_build_rom_catalog(d, &catalog);
    snes_mod_runtime_set_rom_catalog_c(catalog, catalog_count);
    mods_set_rom_verifier(rom_verify_file);

    /* 13. Mods. */
    int mods_active = 0;
    if (d->mod_target_id && d->mod_target_id[0]) {
        char folder[1024];
        int have = 1;
        if (opts.config_path)
            snprintf(folder, sizeof folder, "mods/preloaded");
        else
            have = desktop_exe_relative_path("mods/preloaded", folder, sizeof folder);
        if (have) {
            if (snes_mod_runtime_initialize_c(folder, d->mod_target_id, d->rom_sha256 ? d->rom_sha256 : "")) {
                mods_active = g_mods_active = 1;
                ingame_set_mods_folder(folder);
            } else
                fprintf(stderr, "mods: unavailable: %s\n", snes_mod_runtime_last_error_c());
        }
    }

    /* 14. ROM identity is handed to the launcher by its configuration. */

    /* 15. Default ROM. */
    char default_rom_buf[DESKTOP_PATH_MAX];
    const char *default_rom = NULL;
    if (!opts.rom_path && d->expected_rom_name && d->expected_rom_name[0]) {
        if (desktop_exe_relative_path(d->expected_rom_name, default_rom_buf, sizeof default_rom_buf) &&
            file_readable(default_rom_buf))
            default_rom = default_rom_buf;
        else if (file_readable(d->expected_rom_name))
            default_rom = d->expected_rom_name;
    }

    /* 16. Launcher. */
    char resolved[DESKTOP_PATH_MAX];
    resolved[0] = '\0';
    /* The launcher is told which config.ini is read, named or not: its
     * window size file lives beside it. */
    int lr = run_launcher_step(&opts, launcher_title, config_path, default_rom, resolved, sizeof resolved);
    if (lr >= 0)
        return lr;

    /* 17. ROM choice. */
    if (lr != -2) {
        /* With the mod runtime on, a ROM other than the verified dump would
         * only be refused when the plan is committed: it is refused here,
         * with the reason, instead of being let through with a warning. */
        RomVerifyRequest req = {d->rom_sha256, catalog, catalog_count, d->display_name,
                                (d->rom_help && d->rom_help[0]) ? d->rom_help : DEFAULT_ROM_HELP,
                                mods_active ? "this build's mods are made for the dump named above, and its mod "
                                              "runtime refuses any other ROM."
                                            : NULL};
        const char *candidate = opts.rom_path ? opts.rom_path : default_rom;
        char *cargv[3] = {(char *)program, (char *)candidate, NULL};
        int ok = rom_choose_at_start(candidate ? 2 : 1, cargv, resolved, sizeof resolved, rom_verify_with_prompt, &req);
        if (!ok || !resolved[0]) {
            /* A ROM named on the command line was refused with its reason
             * above; the usage text would only bury it. */
            if (!opts.rom_path)
                desktop_print_usage(program, NULL);
            fprintf(stderr, "\nYou must legally own a copy of %s.\n", d->display_name);
            return 1;
        }
    }

    /* 18. Resolved ROM. */
    snprintf(g_rom_path, sizeof g_rom_path, "%s", resolved);
    crash_host_log("rom resolved: %s", g_rom_path);
    if (mods_active && !snes_mod_runtime_commit_c(g_rom_path)) {
        fprintf(stderr, "mods: plan rejected: %s\n", snes_mod_runtime_last_error_c());
        return 1;
    }

    /* 19. ORVANE_DEBUG_PORT. */
    const char *port = plat_env_switch("ORVANE_DEBUG_PORT");
    if (port && port[0] && !desktop_debug_port_valid(port))
        fprintf(stderr, "[main] Ignoring invalid ORVANE_DEBUG_PORT='%s'\n", port);

    /* 20. Video set-up values, from the settings as loaded and as the
     * launcher left them. */
    input_reset_joystick_slots();
    int ws_columns = d->widescreen ? (native_w - 256) / 2 : 0;
    /* The renderer flags and the window scale are read from the loaded
     * settings where they are used (output size, window scale step). */
    SDL_WindowFlags wflags = SDL_WINDOW_RESIZABLE;
    if (g_config.fullscreen == 1 || g_config.fullscreen == 2)
        wflags |= SDL_WINDOW_FULLSCREEN;
    int scale = desktop_window_scale(g_config.window_scale);
    int freq = (g_config.audio_freq < 11025 || g_config.audio_freq > 48000) ? 44100 : g_config.audio_freq;
    int channels = (g_config.audio_channels == 1 || g_config.audio_channels == 2) ? g_config.audio_channels : 2;
    int samples = g_config.audio_samples;
    if (samples <= 0 || (samples & (samples - 1)))
        samples = 2048;

    /* 21. SDL. */
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    SDL_SetMainReady();
    /* SDL installs its own handling only where it finds the default. */
    stop_ends_start(0);
    int sdl_ok = SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
    stop_ends_start(1);
    if (!sdl_ok) {
        crash_host_log("SDL_Init FAILED: %s", SDL_GetError());
        fprintf(stderr, "Failed to init SDL: %s\n", SDL_GetError());
        return 1;
    }
    const char *vdrv = SDL_GetCurrentVideoDriver();
    const char *adrv = SDL_GetCurrentAudioDriver();
    crash_host_log("SDL init ok: video=%s audio=%s", vdrv ? vdrv : "(none)", adrv ? adrv : "(none)");

    /* 22. Keyboard bindings. */
    keybinds_load(program);

    /* 23. Window size. */
    int win_w, win_h;
    if (g_config.window_width && g_config.window_height) {
        win_w = g_config.window_width;
        win_h = g_config.window_height;
    } else {
        win_w = d->window_width ? d->window_width(native_w) : (native_w * 5 + 2) / 4;
        win_h = d->window_height ? d->window_height() : 240;
    }
    win_w *= scale;
    win_h *= scale;

    /* 24. Renderer. */
    wflags |= (SDL_WindowFlags)video_choose_backend();

    /* 25. ROM bytes and the machine. A ROM that cannot be read or built is
     * bad input, not a failure of the program: it ends with the reason and
     * status 1, without a crash report. */
    size_t rom_size = 0;
    char why[512];
    uint8_t *rom = rom_read_image(g_rom_path, &rom_size, why, sizeof why);
    if (!rom)
        return rom_load_failed(why);
    crash_host_log("rom loaded: %u bytes", (unsigned)rom_size);
    if (d->rom_loaded)
        d->rom_loaded(rom, (uint32_t)rom_size);
    snes_set_game_info(d->game_info);
    struct SnesMachine *machine = SnesInit(rom, (uint32_t)rom_size);
    crash_host_log("SnesInit: %s", machine ? "ok" : "FAILED");
    if (!machine) {
        rom_build_failure_text(rom_size, why, sizeof why);
        free(rom);
        return rom_load_failed(why);
    }
    msu1_set_rom_path(snes_machine_msu1(), g_rom_path);
    desktop_report_missing_parts(machine);
    desktop_set_machine_ready(1);
    /* Only a ROM that loaded is remembered for the next start. */
    rom_cfg_write(g_rom_path);

    /* 26. Plug-ins, blending, run-ahead. */
    if (mods_active)
        snes_mod_runtime_activate_plugins_c();
    video_frame_blend_enable();
    runahead_configure(g_config.run_ahead);
    runahead_init();

    /* 27. Window and video back end. */
    const VideoWindowSpec window_spec = {window_title, win_w, win_h, (uint64_t)wflags};
    SDL_Window *window = video_create_window(&window_spec);
    if (!window) {
        fprintf(stderr, "Failed to create window: %s\n", SDL_GetError());
        return 1;
    }
    if (!video_backend_start(&window, &window_spec)) {
        crash_host_log("renderer init FAILED (output_method=%d)", g_config.output_method);
        return renderer_failed(config_path);
    }
    crash_host_log("renderer initialized: %s", video_backend_name());

    /* 28. The emulation lock needs no creation step: it is ready on first use. */

    /* 29. Sound player. */
    init_sound_player(d);

    /* 30. Audio. */
    int audio_open = 0;
    int audio_rate = 0;
    if (!g_config.enable_audio) {
        crash_host_log("audio disabled in config");
    } else {
        int count = 0;
        SDL_AudioDeviceID *devs = SDL_GetAudioPlaybackDevices(&count);
        crash_host_log("audio outputs: %d device(s)", count);
        for (int i = 0; devs && i < count && i < 8; i++) {
            const char *name = SDL_GetAudioDeviceName(devs[i]);
            crash_host_log("audio output[%d]: %s", i, name ? name : "");
        }
        SDL_free(devs);
        int dev_rate = 0, dev_channels = 0;
        if (!audio_open_stream(freq, channels, samples, &dev_rate, &dev_channels)) {
            crash_host_log("audio device open FAILED: %s", SDL_GetError());
            fprintf(stderr, "Failed to open audio device: %s\n", SDL_GetError());
            return 1;
        }
        audio_open = 1;
        audio_rate = dev_rate;
        snes_set_audio_throttle_hook(audio_throttle);
        snes_set_output_rate((uint32_t)dev_rate);
        int frames_per_block = (dev_rate * 534 + 16020) / 32040;
        crash_host_log("audio device opened: freq=%d (want %d) ch=%d samples=%d frames_per_block=%d", dev_rate, freq,
                    dev_channels, samples, frames_per_block);
    }

    /* 31. Output size, saves folder, battery save. */
    video_update_output_size();
    snes_ensure_save_dirs();
    check_saves_folder();
    srm_load();

    /* 32. Pad self-test. 33. Gamepads. */
    attach_selftest_pad();
    input_open_gamepads();

    /* 34. Autosave. 35. Resume state. */
    /* Each ROM has its own autosave file, apart from the numbered slots. */
    if (g_config.autosave && autosave_load_at_start())
        desktop_after_state_load();
    if (opts.resume_state_path) {
        if (savestate_load_file(opts.resume_state_path)) {
            desktop_after_state_load();
            crash_host_log("resume state %s: %s", opts.resume_state_path, "loaded");
            /* Only the restart state the program wrote itself is consumed;
             * a file of the user's, or one the player locked, stays. */
            if (desktop_is_resume_state(opts.resume_state_path) && !plat_file_read_only(opts.resume_state_path))
                remove(opts.resume_state_path);
        } else {
            crash_host_log("resume state %s: %s: %s", opts.resume_state_path, "FAILED to load (kept)",
                           savestate_load_error_text(savestate_last_load_error()));
        }
    }

    /* Locked saves an earlier run had newer data for: still what this run
     * loads, but the newer file is named. */
    saves_tell_newer_at_start(g_sram && g_sram_size > 0, g_config.autosave);

    /* 36. Script, frame dumps, rewind. */
    if (opts.script_path)
        script_load(opts.script_path);
    if (opts.framedump_dir)
        framedump(opts.framedump_dir);
    diag_live_install_write_log();
    if (d->rewind_supported)
        rewind_configure(g_config.rewind_enabled, g_config.rewind_depth, g_config.rewind_interval);

    /* 37. Continuous frame length; run-ahead reports its frames. */
    snes_enable_variable_frame_length();
    runahead_set_frame_hook(desktop_runahead_frame_done, NULL);

    DesktopRunContext ctx;
    memset(&ctx, 0, sizeof ctx);

    /* 38, 39. The main loop reads the diagnostic switches, the clocks and
     * the presentation rate itself. */
    rewind_init();

    /* 40. FPS display. 41. Voice interpolation. */
    const char *osd = desktop_getenv("OSD_FPS");
    osd_set_fps_visible((osd && strtol(osd, NULL, 0) != 0) || g_config.display_perf_in_title);
    const char *interp = desktop_getenv("AUDIO_INTERP");
    int interp_mode = 0;
    if (interp) {
        interp_mode = (int)strtol(interp, NULL, 0);
    } else {
        /* A few characters; a FIFO, a folder or a large file is refused
         * without waiting (and said, when it is there). */
        PlatOpenRefusal why = kPlatOpen_Ok;
        uint64_t size = 0;
        uint8_t *text = plat_read_regular("audio_interpolation.txt", 4096, &size, &why);
        if (text) {
            if (sscanf((const char *)text, "%d", &interp_mode) != 1)
                interp_mode = 0;
            free(text);
        } else if (why != kPlatOpen_Missing) {
            char words[200];
            plat_refusal_sized(why, errno, size, 4096, "such a file holds", words, sizeof words);
            fprintf(stderr, "audio_interpolation.txt is not read (%s); voice interpolation stays 0\n", words);
        }
    }
    audio_set_interpolation(interp_mode);

    /* 42. Thumbnails, then the main loop. */
    savestate_menu_set_capture_hook(video_frame_capture);
    ctx.config_path = config_path;
    ctx.guest_rate = guest_rate;
    ctx.native_width = native_w;
    ctx.native_height = native_h;
    ctx.widescreen_columns = ws_columns;
    ctx.window = window;
    ctx.audio_open = audio_open;
    desktop_wire_loop(audio_open ? audio_rate : 0, g_config.autosave);
    crash_host_log("entering main loop");
    stop_ends_start(0);
    return desktop_run_main_loop(&ctx);
}

int desktop_program_entry(const GameDescriptor *descriptor, int argc, char **argv)
{
    if (plat_stderr_missing())
        plat_redirect_stderr_to_log();
    return orvane_desktop_main(descriptor, argc, argv);
}
