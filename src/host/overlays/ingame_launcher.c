/*
 * Runs the launcher window over a frozen game and turns its outcome into quitting, carrying on or
 * restarting. overlay_ingame_launcher copies the settings and the mod state file before the window
 * opens, and ingame_restart_reason compares those copies with what stands afterwards. Without a
 * reason the game resumes in place; with one, the game is saved if possible and the relaunch
 * request in HostLoop is filled, which also stops the loop. A different ROM restarts without a
 * saved state. Changes of mods are noticed only if ingame_set_mods_folder was called with a usable
 * folder beforehand.
 */
#include "host/overlays/ingame_launcher.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include "host/app/desktop_main.h"
#include "host/app/desktop_services.h"
#include "host/app/game_descriptor.h"
#include "host/audio/audio_output.h"
#include "host/crash/host_log.h"
#include "host/input/input.h"
#include "host/loop/desktop_loop.h"
#include "host/overlays/overlay_loop.h"
#include "host/rom/rom.h"
#include "host/saves/savestate.h"
#include "host/video/video_output.h"
#include "launcher/launcher_services.h"
#include "platform/posix/file_read.h"

/* The mod runtime's state file is read up to its own bound (a larger one
 * is never read, so it compares as absent before and after). */
#define MODS_STATE_MAX_BYTES ((uint64_t)64 << 20)

/* "<mods folder>/state.toml" once the mod runtime started on that folder. */
static char g_mods_state_path[1100];

/* A path that does not fit is dropped whole, since a truncated one would name some other file. An
   empty buffer stands for no path. */
void ingame_set_mods_folder(const char *folder)
{
    if (!folder || !folder[0] ||
        snprintf(g_mods_state_path, sizeof g_mods_state_path, "%s/state.toml", folder) >= (int)sizeof g_mods_state_path)
        g_mods_state_path[0] = 0;
}

const char *ingame_mods_state_path(void)
{
    return g_mods_state_path[0] ? g_mods_state_path : NULL;
}

/* A file's bytes, when it is a regular file of at most max bytes (never
 * waited on); absent otherwise. */
static void read_whole(const char *path, uint64_t max, IngameFileBytes *out)
{
    /* Cleared first so that an absent file leaves bytes null, and callers can free the result
       without testing present. The caller owns the bytes. */
    memset(out, 0, sizeof *out);
    if (!path)
        return;
    uint64_t size = 0;
    uint8_t *bytes = plat_read_regular(path, max, &size, NULL);
    if (!bytes)
        return;
    out->present = 1;
    out->bytes = bytes;
    out->length = (size_t)size;
}

/* A file that cannot be read, or is larger than ROM_MAX_FILE_SIZE, counts as unequal, even when
   both sides fail. */
static int files_equal(const char *a, const char *b)
{
    IngameFileBytes x, y;
    read_whole(a, ROM_MAX_FILE_SIZE, &x);
    read_whole(b, ROM_MAX_FILE_SIZE, &y);
    int same = x.present && y.present && x.length == y.length && (x.length == 0 || memcmp(x.bytes, y.bytes, x.length) == 0);
    free(x.bytes);
    free(y.bytes);
    return same;
}

int ingame_roms_differ(const char *a, const char *b)
{
    /* An empty path means no choice was made, so it is no difference. Equal paths are settled
       without reading; different paths to identical contents also end as the same game. */
    if (!a || !a[0] || !b || !b[0] || strcmp(a, b) == 0)
        return 0;
    return !files_equal(a, b);
}

/* A file that appeared or vanished is a change, and so is any difference in its bytes. Absent on
   both sides is no change, and neither is a null snapshot. */
static int mods_changed(const IngameFileBytes *before, const IngameFileBytes *after)
{
    if (!before || !after)
        return 0;
    if (before->present != after->present)
        return 1;
    return before->present && (before->length != after->length ||
                               (before->length && memcmp(before->bytes, after->bytes, before->length) != 0));
}

const char *ingame_restart_reason(const DesktopConfig *before, const DesktopConfig *after, const char *chosen_rom,
                                  const char *resolved_rom, const IngameFileBytes *mods_before,
                                  const IngameFileBytes *mods_after, int selftest_restart, int *different_rom)
{
    *different_rom = 0;
    /* Tested first because the caller drops the saved state for this reason. Were another change
       reported ahead of it, the old game's state would be carried into the new ROM. */
    if (ingame_roms_differ(chosen_rom, resolved_rom)) {
        *different_rom = 1;
        return "a different ROM";
    }
    if (before->enable_audio != after->enable_audio)
        return "audio output";
    if (before->output_method != after->output_method || strcmp(before->renderer, after->renderer) != 0)
        return "the renderer";
    if (before->audio_freq != after->audio_freq)
        return "the audio rate";
    if (mods_changed(mods_before, mods_after))
        return "the mods";
    if (selftest_restart)
        return "the self-test";
    return NULL;
}

/* An empty value counts as off, which is what lets clear_switch disable a switch by writing an
   empty string. */
static int selftest_switch(const char *name)
{
    const char *v = desktop_getenv(name);
    return v && v[0];
}

/* Both names of a switch become empty, so a restarted child does not act
 * on it again. */
static void clear_switch(const char *name)
{
    char full[256];
    snprintf(full, sizeof full, "ORVANE_%s", name);
    setenv(full, "", 1);
    const GameDescriptor *d = desktop_descriptor();
    if (d && d->env_prefix2 && d->env_prefix2[0]) {
        snprintf(full, sizeof full, "%s_%s", d->env_prefix2, name);
        setenv(full, "", 1);
    }
}

/* Only records the request and ends the loop; nothing is relaunched here. The memset clears an
   earlier request, so without a state_path the stored path is empty and resume_state is 0. */
static void request_restart(HostLoop *loop, const char *reason, const char *rom, const char *state_path)
{
    RelaunchRequest *r = &loop->relaunch;
    memset(r, 0, sizeof *r);
    r->requested = 1;
    r->resume_state = state_path != NULL;
    snprintf(r->rom_path, sizeof r->rom_path, "%s", rom ? rom : "");
    if (state_path)
        snprintf(r->state_path, sizeof r->state_path, "%s", state_path);
    loop->running = 0;
    loop->exit_reason = "in-game launcher: restarting to apply a setting";
    crash_host_log("in-game launcher: %s changed, which a running game cannot take; restarting%s", reason,
                   state_path ? " from this moment" : "");
}

static void restart_or_resume(HostLoop *loop, const DesktopConfig *before, const char *reason, int different_rom,
                              const char *chosen, const char *resolved)
{
    char rom[1024];
    /* chosen stays empty when the player kept the ROM, and the resolved path is then used. */
    snprintf(rom, sizeof rom, "%s", chosen[0] ? chosen : resolved);
    if (different_rom) {
        request_restart(loop, reason, rom, NULL);
        return;
    }
    char cwd[PATH_MAX], state[1024], written[1024];
    /* formed becomes 0 when the directory is unknown or the path would be cut short. Saving is
       then skipped and control falls through to the message below. */
    int formed = getcwd(cwd, sizeof cwd) != NULL;
    if (formed) {
        int n = snprintf(state, sizeof state, "%s/saves/resume.sav", cwd);
        formed = n > 0 && (size_t)n < sizeof state;
    }
    if (formed)
        snes_ensure_save_dirs();
    /* A resume.sav the player locked stays: the restart goes on from the
     * state written beside it. */
    if (formed && savestate_write_kept(state, written, sizeof written) != kSaveDest_None) {
        /* written is passed and not state, since the save may have gone to another file than the
           one asked for. */
        request_restart(loop, reason, rom, written);
        return;
    }
    /* Without a saved state a restart would lose the player's progress, so the game keeps running
       and only the window mode is brought up to date. */
    crash_host_log("in-game launcher: %s changed but the game could not be saved to restart; it applies next time "
                   "the game starts",
                   reason);
    video_sync_window_mode(before);
}

static void apply_in_place(const DesktopConfig *before)
{
    video_sync_window_mode(before);
    crash_host_log("in-game launcher CLOSED - settings applied, guest resuming");
    if (selftest_switch("INGAME_LAUNCHER_SELFTEST"))
        video_screenshot_request();
}

void overlay_ingame_launcher(HostLoop *loop)
{
    crash_host_log("in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)");
    /* Copied by value before the launcher runs, because g_config itself serves later as the
       changed side of the comparison. */
    DesktopConfig before = g_config;
    desktop_loop_set_turbo(0);
    IngameFileBytes mods_before, mods_after;
    const char *mods_path = ingame_mods_state_path();
    /* Must be read before the window opens, while the file still shows the old mods. A null path
       gives an absent result. */
    read_whole(mods_path, MODS_STATE_MAX_BYTES, &mods_before);
    desktop_set_overlay_active(1);
    if (loop->audio_open)
        audio_pause(1);
    SDL_Window *win = video_window();
    /* Remembered so that the cursor is put back below as the game had it. */
    int cursor_shown = SDL_CursorVisible();
    if (win)
        SDL_HideWindow(win);

    static LauncherPrefs prefs;
    static LauncherHostConfig host;
    char window_title[128], launcher_title[160];
    const GameDescriptor *d = desktop_descriptor();
    if (d)
        desktop_format_titles(d, window_title, launcher_title);
    else
        snprintf(launcher_title, sizeof launcher_title, "Launcher");
    const char *config_path = loop->config_path[0] ? loop->config_path : NULL;
    const char *resolved = desktop_rom_path();
    char chosen[1024];
    /* Left empty, chosen reads as an unchanged ROM. */
    chosen[0] = 0;
    pvs_set_in_game(1);
    pvs_host_config_build(&prefs, &host, config_path, 1);
    int action = run_window(launcher_title, &prefs, &host, ".", resolved && resolved[0] ? resolved : NULL, chosen,
                            (int)sizeof chosen);
    pvs_set_in_game(0);
    crash_host_log("in-game launcher: action=%d rom=%s", action, chosen[0] ? chosen : "(unchanged)");
    /* If the window never ran, nothing is applied, and neither branch on action below is taken:
       the game resumes as it was. */
    if (action != LAUNCHER_ACTION_NOT_RUN)
        pvs_host_config_apply(&prefs, config_path);

    if (win) {
        SDL_ShowWindow(win);
        SDL_RaiseWindow(win);
    }
    /* A quit event left over from the launcher window would be taken by the next pump as a request
       to end the game. */
    SDL_FlushEvent(SDL_EVENT_QUIT);
    if (cursor_shown)
        SDL_ShowCursor();
    else
        SDL_HideCursor();
    const VideoOutputOps *ops = video_ops();
    if (ops && ops->apply_vsync)
        ops->apply_vsync();

    if (action == LAUNCHER_ACTION_QUIT) {
        loop->running = 0;
        loop->exit_reason = "player quit from the in-game launcher";
    } else if (action == LAUNCHER_ACTION_LAUNCH) {
        read_whole(mods_path, MODS_STATE_MAX_BYTES, &mods_after);
        /* Read before it is cleared, since clearing makes the switch read as off. */
        int selftest = selftest_switch("INGAME_LAUNCHER_SELFTEST_RESTART");
        if (selftest) {
            clear_switch("INGAME_LAUNCHER_SELFTEST_RESTART");
            clear_switch("INGAME_LAUNCHER_SELFTEST");
        }
        int different_rom = 0;
        const char *reason = ingame_restart_reason(&before, &g_config, chosen, resolved ? resolved : "", &mods_before,
                                                   &mods_after, selftest, &different_rom);
        if (reason)
            restart_or_resume(loop, &before, reason, different_rom, chosen, resolved ? resolved : "");
        else
            apply_in_place(&before);
        free(mods_after.bytes);
    }
    free(mods_before.bytes);

    /* Every outcome passes through here, quitting and restarting included, so the overlay flag set
       above is always taken back. */
    desktop_set_overlay_active(0);
    audio_resync();
    /* Hands back the loop's own pause state, so a game that was paused before stays silent. */
    if (loop->audio_open)
        audio_pause(loop->paused);
    /* Buttons still down from the launcher are hidden from the game until they are let go. */
    overlays_hold_through(input_player_word(desktop_loop_key_state(), 0) & 0xFFFu);
    loop->resync_requested = 1;
}
