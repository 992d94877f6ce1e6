/*
 * Keeps the running title's descriptor, the window title and the machine-ready flag as file-level
 * state, and builds the host's shared helpers on them: environment lookup, error reporting,
 * clocks, refresh rates and frame hooks. The title-dependent helpers test the descriptor and its
 * optional members first, so before one is set they give null or zero, or skip the hook. Errors
 * split in two: desktop_report_error returns to its caller, while desktop_fatal ends the process.
 */
#include "host/app/desktop_services.h"
#include "host/saves/battery.h"
#include "host/app/game_descriptor.h"
#include "host/crash/host_log.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host/script/script.h"
#include "mods/mod_runtime.h"
#include "host/crash/crash_report.h"
#include "host/loop/desktop_loop.h"
#include "host/video/video_output.h"
#include "platform/posix/env_switches.h"
#include "platform/sdl/dialogs.h"

#include <SDL3/SDL.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static const GameDescriptor *g_descriptor;
static char g_window_title[128];
static int g_machine_ready;

const GameDescriptor *desktop_descriptor(void)
{
    return g_descriptor;
}

void desktop_set_descriptor(const GameDescriptor *d)
{
    g_descriptor = d;
}

const char *desktop_title_rom_sha256(void)
{
    /* Empty text is folded into null, so callers need only one test for a missing identity. */
    return (g_descriptor && g_descriptor->rom_sha256 && g_descriptor->rom_sha256[0]) ? g_descriptor->rom_sha256 : NULL;
}

const char *desktop_title_rom_crc32(void)
{
    return (g_descriptor && g_descriptor->rom_crc32 && g_descriptor->rom_crc32[0]) ? g_descriptor->rom_crc32 : NULL;
}

int desktop_title_has_ingame_launcher(void)
{
    return g_descriptor && g_descriptor->ingame_launcher;
}

/* The non-empty value of "<prefix>_<name>", or null. */
static const char *prefixed_getenv(const char *prefix, const char *name)
{
    char key[96];
    int n = snprintf(key, sizeof key, "%s_%s", prefix, name);
    /* snprintf returns the length it wanted, so 96 or more means the key was cut; a cut key could
       name a different variable. */
    if (n <= 0 || (size_t)n >= sizeof key)
        return NULL;
    const char *v = plat_env_switch(key);
    return v && v[0] ? v : NULL;
}

const char *desktop_getenv(const char *name)
{
    if (!name)
        return NULL;
    const char *v = prefixed_getenv("ORVANE", name);
    /* An empty ORVANE_ variable comes back as null too, so it falls through to the second prefix
       instead of hiding it. */
    if (!v && g_descriptor && g_descriptor->env_prefix2 && g_descriptor->env_prefix2[0])
        v = prefixed_getenv(g_descriptor->env_prefix2, name);
    return v;
}

const char *desktop_window_title(void)
{
    return g_window_title[0] ? g_window_title : "Error";
}

void desktop_set_window_title(const char *title)
{
    /* Copies at most 127 characters; null or empty text brings back the "Error" fallback of
       desktop_window_title. */
    snprintf(g_window_title, sizeof g_window_title, "%s", title ? title : "");
}

void desktop_set_machine_ready(int ready)
{
    g_machine_ready = ready;
}

/* A message box needs a display and must not block automated runs. */
static int message_box_possible(void)
{
    const char *drv = getenv("SDL_VIDEODRIVER");
    if (drv && (strcmp(drv, "dummy") == 0 || strcmp(drv, "offscreen") == 0))
        return 0;
    const char *x = getenv("DISPLAY");
    const char *w = getenv("WAYLAND_DISPLAY");
    return (x && x[0]) || (w && w[0]);
}

void desktop_report_error(const char *message)
{
    const char *msg = message ? message : "";
    if (message_box_possible())
        platform_show_message_box(kPlatformBox_Error, desktop_window_title(), msg);
    fprintf(stderr, "Error: %s\n", msg);
    fflush(stderr);
    fflush(stdout);
}

void desktop_fatal(const char *message)
{
    static int entered;
    const char *msg = message ? message : "";
    /* The flag is set before any work, so a second fatal error raised during the save or the
       message box goes straight to the print and exit instead of recursing. */
    if (!entered) {
        entered = 1;
        crash_fatal(msg);
        /* Best effort: battery RAM outlives an internal failure. */
        if (g_machine_ready)
            srm_save();
        if (message_box_possible())
            platform_show_message_box(kPlatformBox_Error, desktop_window_title(), msg);
    }
    fprintf(stderr, "Error: %s\n", msg);
    fflush(stderr);
    fflush(stdout);
    exit(1);
}

double desktop_now_seconds(void)
{
    uint64_t freq = SDL_GetPerformanceFrequency();
    return freq ? (double)SDL_GetPerformanceCounter() / (double)freq : 0.0;
}

double desktop_cpu_seconds(void)
{
    struct timespec ts;
    /* This clock adds up the time of all the process's threads, so it can advance faster than wall
       time; -1.0 marks failure. */
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0)
        return -1.0;
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

void desktop_mkdir(const char *path)
{
    /* Creates the last path component only, and a folder that already exists is no error. */
    if (path && path[0] && mkdir(path, 0777) != 0 && errno != EEXIST)
        fprintf(stderr, "[host] cannot create folder %s\n", path);
}

double video_display_refresh_hz(void)
{
    double hz = video_current_display_hz();
    /* The 60 Hz fallback means a title's presentation_rate hook is handed a positive rate. */
    return hz > 0.0 ? hz : 60.0;
}

double video_guest_refresh_hz(void)
{
    if (!g_descriptor || !g_descriptor->presentation_rate)
        return 0.0;
    double r = g_descriptor->presentation_rate(video_display_refresh_hz());
    return r > 0.0 ? r : 0.0;
}

void desktop_end_of_frame(uint32_t frame)
{
    video_update_output_size();
    if (g_descriptor && g_descriptor->end_of_frame)
        g_descriptor->end_of_frame(frame);
    const GameInfo *gi = snes_get_game_info();
    /* Drawing sits between the hooks: end_of_frame runs before it, the two pixel hooks after it. */
    if (gi && gi->draw)
        gi->draw();
    if (g_descriptor && g_descriptor->end_of_frame_pixels)
        g_descriptor->end_of_frame_pixels(video_host_frame_pixels(), frame);
    if (g_descriptor && g_descriptor->end_of_frame_pixels2)
        g_descriptor->end_of_frame_pixels2(video_host_frame_pixels(), frame);
}

void desktop_after_state_load(void)
{
    if (g_descriptor && g_descriptor->after_load)
        g_descriptor->after_load();
    pacer_forget_blend_history();
    host_loop_request_resync();
}

void desktop_runahead_frame_done(void *arg, int shown)
{
    (void)arg;
    if (shown) {
        desktop_end_of_frame(snes_frame);
        return;
    }
    const GameInfo *gi = snes_get_game_info();
    /* A hidden frame still draws, but skips the output size update and the title's end-of-frame
       hooks. */
    if (gi && gi->draw)
        gi->draw();
}

