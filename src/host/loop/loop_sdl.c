/*
 * Connects the main loop to SDL, the machine, the saves and the video output through a HostLoopOps
 * table. host_loop_default_ops fills the table first, and a caller then adds or replaces entries
 * before the loop starts. During the run the event pump passes input on and ends the loop by
 * clearing loop->running. At exit, the writers for settings, battery and autosave return 1 on
 * success, or log the reason and return 0. The settings writer uses the path last stored in
 * g_config_path.
 */
#include "host/loop/loop_sdl.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <SDL3/SDL.h>

#include "host/crash/host_log.h"
#include "host/config/config.h"
#include "host/input/input.h"
#include "host/saves/autosave.h"
#include "host/saves/battery.h"
#include "host/saves/savestate.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"
#include "host/video/video_gl.h"
#include "host/video/video_output.h"

static char g_config_path[1024] = "config.ini";

void host_loop_set_config_path(const char *path)
{
    /* A null or empty path falls back to config.ini in the working directory. */
    snprintf(g_config_path, sizeof g_config_path, "%s", path && *path ? path : "config.ini");
}

int host_loop_sdl_pump_events(HostLoop *loop)
{
    SDL_Event e;
    /* Once a quit event clears running, the remaining events stay in SDL's queue. */
    while (loop->running && SDL_PollEvent(&e)) {
        /* An event reported as handled here never reaches the switch below. */
        if (input_handle_event(&e))
            continue;
        switch (e.type) {
        case SDL_EVENT_QUIT:
            loop->running = 0;
            loop->exit_reason = "SDL_QUIT event";
            break;
        case SDL_EVENT_KEY_DOWN:
            input_key_down(e.key.key, e.key.mod, true);
            break;
        case SDL_EVENT_KEY_UP:
            input_key_down(e.key.key, e.key.mod, false);
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN: {
            SDL_Window *w = SDL_GetWindowFromID(e.button.windowID);
            /* Shift with a double left click toggles the window border, but not in fullscreen. */
            if (w && e.button.button == SDL_BUTTON_LEFT && e.button.clicks == 2 &&
                !(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) && (SDL_GetModState() & SDL_KMOD_SHIFT)) {
                int borderless = (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) != 0;
                /* The argument says whether to have a border, so the current borderless state is
                   passed as it is: 1 brings the border back, 0 removes it. */
                SDL_SetWindowBordered(w, borderless);
            }
            break;
        }
        case SDL_EVENT_MOUSE_WHEEL:
            if (SDL_GetModState() & SDL_KMOD_CTRL) {
                /* Only the sign counts: a wheel movement of 3 is still one scale step. */
                if (e.wheel.y > 0)
                    video_window_scale_step(1);
                else if (e.wheel.y < 0)
                    video_window_scale_step(-1);
            }
            break;
        default:
            break;
        }
    }
    return loop->running;
}

double video_current_display_hz(void)
{
    SDL_Window *w = video_window();
    if (!w)
        return 60.0;
    const SDL_DisplayMode *mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(w));
    /* SDL gives a refresh rate of 0 when it is unspecified, which also falls back to 60. */
    return mode && mode->refresh_rate > 0.0f ? (double)mode->refresh_rate : 60.0;
}

/* Returns 0.0 when the title has set no presentation rate hook. */
static double title_presentation_rate(double display_hz)
{
    const VideoSettings *cfg = video_settings();
    return cfg->presentation_rate_hook ? cfg->presentation_rate_hook(display_hz) : 0.0;
}

/* A file the shut-down could not write: its path and the reason go to the
 * host log, which also prints them on standard error. */
static void report_exit_write_failure(const char *what, const char *path, int err)
{
    struct stat st;
    /* An err of 0 means no system reason was recorded, so the text is just "write failed". The
       note about the previous file appears when something still exists at that path. */
    crash_host_log("exit: %s not written: %s: %s%s", what, path, err ? strerror(err) : "write failed",
                   stat(path, &st) == 0 ? " (the previous file is kept)" : "");
}

static int default_autosave(void)
{
    /* Each ROM has its own autosave file, apart from the numbered slots;
     * an autosave of another ROM is kept. */
    char path[1024];
    snes_ensure_save_dirs();
    autosave_path(path, sizeof path);
    /* Cleared so that a failure does not report an error left by an earlier call. The path is
       built before this, so building it cannot disturb the value either. */
    errno = 0;
    if (autosave_write_at_exit())
        return 1;
    report_exit_write_failure("autosave", path, errno);
    return 0;
}

static int default_write_config(void)
{
    /* Unchanged settings count as success, and the file is not touched. */
    if (!g_config.settings_changed)
        return 1;
    errno = 0;
    if (WriteConfigFile(g_config_path))
        return 1;
    /* The rewrite names the file and the reason (an unreadable
     * config.local.ini keeps config.ini from being written too). */
    const char *why = config_write_failure();
    /* An empty reason means the rewrite gave none, so errno is reported instead. */
    if (why[0])
        crash_host_log("exit: settings not written: %s", why);
    else
        report_exit_write_failure("settings", g_config_path, errno);
    return 0;
}

static int default_save_battery(void)
{
    errno = 0;
    if (srm_save())
        return 1;
    /* Saved before srm_path runs, since calls made there may change errno. */
    int err = errno;
    char path[1100];
    srm_path(path, sizeof path);
    report_exit_write_failure("battery save", path, err);
    return 0;
}

static void default_close_video(void)
{
    /* The back end is destroyed while its window still exists. The window follows, its stored
       pointer is cleared, and SDL_Quit comes last because the steps before it may still need SDL. */
    const VideoOutputOps *ops = video_ops();
    if (ops && ops->destroy)
        ops->destroy();
    video_install_ops(0);
    SDL_Window *w = video_window();
    if (w)
        SDL_DestroyWindow(w);
    video_set_window(0);
    video_gl_library_release();
    SDL_Quit();
}

/* Turbo's frames between two shown ones: the machine's render-skip byte,
 * which the picture processor reads while the draw hook replays the frame
 * (the line replay and its HDMA still run, no pixel is drawn). The sound
 * of those frames plays as usual. */
static void machine_set_skip_render(int skip)
{
    /* Without a machine the request is dropped, and machine_render_skipped then reports 0. */
    if (g_snes)
        g_snes->hidden_frame = skip ? 1 : 0;
}

static int machine_render_skipped(void) { return g_snes && g_snes->hidden_frame; }

void host_loop_default_ops(HostLoopOps *ops)
{
    /* Starting from zero leaves the entries not set below null, such as gather_input and autosave,
       for the caller to supply. */
    static const HostLoopOps zero;
    *ops = zero;
    ops->pump_events = host_loop_sdl_pump_events;
    ops->run_frame = snes_run_frame;
    ops->set_skip_render = machine_set_skip_render;
    ops->render_skipped = machine_render_skipped;
    ops->end_of_frame = desktop_end_of_frame;
    ops->frame_periods = snes_frame_length_ratio;
    ops->state_generation = snes_state_generation;
    ops->presentation_rate = title_presentation_rate;
    ops->display_refresh_hz = video_current_display_hz;
    ops->present = video_present;
    ops->volume_step = input_volume_step;
    ops->write_config = default_write_config;
    ops->save_battery = default_save_battery;
    ops->close_video = default_close_video;
}

void host_loop_enable_autosave(HostLoopOps *ops, int on)
{
    /* Call this after host_loop_default_ops, which would reset the entry to null. Switching it off
       also stores null. */
    ops->autosave = on ? default_autosave : 0;
}
