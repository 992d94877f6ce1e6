/* The frozen loops of the browser and the filmstrip: the event pump, one
 * presentation pass of the open overlay (with its optional picture dump)
 * and the main loop's overlay step with the held-through mask. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "host/app/desktop_services.h"
#include "host/app/game_descriptor.h"
#include "host/audio/audio_output.h"
#include "host/config/config.h"
#include "host/crash/host_log.h"
#include "host/input/input.h"
#include "host/loop/desktop_loop.h"
#include "host/osd/osd.h"
#include "host/overlays/ingame_launcher.h"
#include "host/overlays/overlay_loop.h"
#include "host/overlays/overlays.h"
#include "host/saves/snapshot.h"
#include "host/video/video_output.h"

/* Buttons hidden from the game because they were down when an overlay closed.
   overlays_hold_through adds bits and overlays_filter_pad drops each one once it is released. */
static uint32_t g_held_through;
/* Index 0 is the browser and 1 the filmstrip; each writes its picture at most once per run. */
static int g_dumped[2];
/* Player-1 buttons pressed by the events of the current pump, released or
 * not: a press and its release that arrive within one pump (a key tapped
 * for less than a pump's time) still reach the browser as a press. */
static uint32_t g_pump_presses;
static void (*g_browser_pump_hook)(int pump);

void overlay_set_browser_pump_hook(void (*hook)(int pump)) { g_browser_pump_hook = hook; }

/* Releases are seen only here, so the mask is cut down before it is applied. With 0x3 held
   through, a pad of 0x1 returns 0 and leaves 0x1 in the mask; a following 0x2 empties the mask and
   returns 0x2. */
uint32_t overlays_filter_pad(uint32_t pad)
{
    pad = input_release_filter(pad);
    g_held_through &= pad;
    return pad & ~g_held_through;
}

void overlays_hold_through(uint32_t pad) { g_held_through |= pad; }

static void browser_key(int key, int repeat) { savestate_menu_key(key, repeat); }
/* Key repeats are dropped because overlay_rewind_loop times the repeat of a held direction itself. */
static void strip_key(int key, int repeat)
{
    if (!repeat)
        rewind_strip_key((uint32_t)key);
}

static uint32_t player1_word(void)
{
    return input_player_word(desktop_loop_key_state(), 0) & 0xFFFu;
}

/* The player-1 buttons that one key holds through keybinds.ini. */
static uint32_t key_buttons(SDL_Scancode code)
{
    /* A keyboard state with one key down at a time. The entry must be set back to false, or the
       next call would report two keys. */
    static bool only[SDL_SCANCODE_COUNT];
    if (code <= SDL_SCANCODE_UNKNOWN || code >= SDL_SCANCODE_COUNT)
        return 0;
    only[code] = true;
    uint32_t word = input_keyboard_word(only, 0) & 0xFFFu;
    only[code] = false;
    return word;
}

/* The player-1 buttons that the keys the strip's key handler acts on
 * (Return, Space, Escape, Left, Right) hold now through keybinds.ini. A
 * press of those keys is the key handler's: the pad word must not make a
 * second step of it. */
static uint32_t strip_key_buttons(void)
{
    static const SDL_Keycode keys[] = {SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE, SDLK_LEFT, SDLK_RIGHT};
    const bool *state = desktop_loop_key_state();
    uint32_t word = 0;
    for (size_t i = 0; state && i < sizeof keys / sizeof keys[0]; i++) {
        /* The key state is indexed by scancode, so each keycode is looked up through the current
           layout. A key the layout lacks is skipped. */
        SDL_Scancode code = SDL_GetScancodeFromKey(keys[i], NULL);
        if (code > SDL_SCANCODE_UNKNOWN && code < SDL_SCANCODE_COUNT && state[code])
            word |= key_buttons(code);
    }
    return word;
}

/* Drains the event queue for an open overlay. input_handle_event gets each event first and those
   it takes go no further; key may be null. */
void overlay_pump_events(int *running, void (*key)(int, int))
{
    SDL_Event ev;
    /* Cleared for each pump so that a short press is reported once and not carried into the next. */
    g_pump_presses = 0;
    while (SDL_PollEvent(&ev)) {
        if (input_handle_event(&ev)) {
            g_pump_presses |= player1_word();
            continue;
        }
        if (ev.type == SDL_EVENT_QUIT) {
            *running = 0;
        } else if (ev.type == SDL_EVENT_KEY_DOWN) {
            int cmd = config_lookup_key(ev.key.key, ev.key.mod);
            /* Only the browser lets hotkeys through on a key press, and only commands 1 to 12. The
               comparison with browser_key is how the pump knows which overlay is open. */
            if (key == browser_key && cmd >= 1 && cmd <= 12)
                input_hotkey_command(cmd, true);
            /* The key state may already show a quickly tapped key as released, so the buttons of
               the event's own key are added. */
            g_pump_presses |= player1_word() | key_buttons(ev.key.scancode);
            if (key)
                key((int)ev.key.key, ev.key.repeat ? 1 : 0);
        } else if (ev.type == SDL_EVENT_KEY_UP) {
            /* Releases are passed on for every command, so a hotkey that was down when the overlay
               opened does not stay held. */
            int cmd = config_lookup_key(ev.key.key, ev.key.mod);
            if (cmd)
                input_hotkey_command(cmd, false);
        }
    }
}

static void write_dump(const char *path, const uint32_t *px, int pitch, int w, int h, const char *kind)
{
    if (video_screenshot_ppm(path, px, pitch, w, h, 0, 0))
        fprintf(stderr, "[overlay_dump] wrote %s (%dx%d, %s)\n", path, w, h, kind);
}

/* One presentation pass: the last guest frame as background, the overlay's picture over it, then
   the toast, meter and volume on top. Without a picture, the background and the indicators are
   still presented. */
void overlay_dump(void)
{
    const uint32_t *pic = 0;
    int pw = 0, ph = 0, browser = savestate_menu_is_open();
    const char *kind = browser ? "save-state browser" : "rewind filmstrip";
    int had = browser ? savestate_menu_image(&pic, &pw, &ph) : rewind_draw_strip(&pic, &pw, &ph);
    /* The last guest frame is the last composed frame, kept while frozen. */
    int gw = 0, gh = 0;
    const uint32_t *guest = video_screenshot_copy(&gw, &gh);
    const VideoSettings *cfg = video_settings();
    /* The target is twice the guest frame in each direction, or the native size when there is no
       guest frame. */
    int w = guest ? gw * 2 : cfg->native_width, h = guest ? gh * 2 : cfg->native_height;
    const VideoOutputOps *ops = video_ops();
    if (!ops || !ops->begin_frame)
        return;
    void *raw = 0;
    int pitch = 0;
    ops->begin_frame(w, h, &raw, &pitch);
    uint32_t *px = (uint32_t *)raw;
    /* When begin_frame gives no buffer, the drawing is skipped but present is still called. */
    if (px) {
        /* The guest copy is packed, hence gw * 4 bytes per row. The blank background is cleared
           row by row because pitch may be larger than w * 4. */
        if (guest)
            osd_scale_copy(px, pitch, w, h, guest, gw * 4, gw, gh);
        else
            for (int y = 0; y < h; y++)
                memset((uint8_t *)px + (size_t)y * (size_t)pitch, 0, (size_t)w * 4);
        if (had && browser) {
            osd_blit_scaled(px, pitch, w, h, pic, pw, ph);
        } else if (had) {
            /* A strip taller than the guest frame is squeezed into the bottom third; otherwise it
               keeps its own height. With h = 448 and gh = 224, a height of 300 becomes 149 and
               starts at y = 299. */
            int sh = ph > gh ? h / 3 : ph;
            osd_blit(px, pitch, w, h, pic, pw, ph, 0, h - sh, w, sh);
        }
        osd_compose(px, pitch, w, h, w < 512 ? 2 : 1);
        const char *path = desktop_getenv(browser ? "OVERLAY_DUMP" : "REWIND_DUMP");
        /* Requiring had keeps the single dump from being spent on a pass that has no picture yet. */
        if (path && path[0] && had && !g_dumped[browser ? 0 : 1]) {
            g_dumped[browser ? 0 : 1] = 1;
            write_dump(path, px, pitch, w, h, kind);
        }
    }
    if (ops->present)
        ops->present();
}

static void resume_audio(HostLoop *loop)
{
    audio_resync();
    if (loop->audio_open)
        audio_pause(loop->paused);
}

/* The common way out of both overlays, also taken after a quit event. It runs after the last pump,
   so the button that closed the overlay is still down and gets masked from the game. */
static void after_overlay(HostLoop *loop, const char *name, unsigned pumps)
{
    desktop_set_overlay_active(0);
    resume_audio(loop);
    overlays_hold_through(player1_word());
    crash_host_log("%s CLOSED after %u pumps - guest resuming", name, pumps);
    const GameDescriptor *d = desktop_descriptor();
    if (d && d->after_load)
        d->after_load();
    /* The guest may now stand at another moment, so earlier frames must not be blended into the
       next one. */
    pacer_forget_blend_history();
    loop->resync_requested = 1;
}

/* Each turn pumps events before it feeds the pad, so presses gathered by the pump reach the menu
   in the same turn. The loop ends when the menu closes or a quit event arrives. */
static void run_browser(HostLoop *loop)
{
    crash_host_log("save-state browser OPEN - guest frozen until it closes (pad B, or Escape/Backspace on the keyboard)");
    desktop_set_overlay_active(1);
    if (loop->audio_open)
        audio_pause(1);
    unsigned pumps = 0;
    while (loop->running && savestate_menu_is_open()) {
        if (g_browser_pump_hook)
            g_browser_pump_hook((int)pumps);
        overlay_pump_events(&loop->running, browser_key);
        if (!loop->running) {
            savestate_menu_close();
            loop->exit_reason = "SDL_QUIT event";
            break;
        }
        overlay_selftest_pad((int)pumps);
        /* The current buttons are joined with the pump's presses, otherwise a tap that began and
           ended between two turns would be missed. */
        savestate_menu_pad(player1_word() | g_pump_presses, (uint32_t)SDL_GetTicks());
        overlay_dump();
        SDL_Delay(8);
        pumps++;
    }
    after_overlay(loop, "save-state browser", pumps);
}

void overlay_rewind_loop(HostLoop *loop)
{
    crash_host_log("rewind filmstrip OPEN - guest frozen until it closes (pad B, or Escape; Left/Right scrub, A or "
                   "Enter commits)");
    desktop_set_overlay_active(1);
    if (loop->audio_open)
        audio_pause(1);
    /* Starting from the buttons already down keeps those that opened the strip from counting as
       new presses. */
    uint32_t prev = player1_word();
    int held_dir = 0;
    uint32_t first_seen = 0, last_step = 0;
    unsigned pumps = 0;
    while (rewind_is_open() && loop->running) {
        overlay_pump_events(&loop->running, strip_key);
        if (!loop->running) {
            rewind_close();
            loop->exit_reason = "SDL_QUIT event";
            break;
        }
        overlay_selftest_pad((int)pumps);
        uint32_t now = (uint32_t)SDL_GetTicks();
        /* Presses come from the pad and from keys other than the strip's
         * own (keybinds.ini's A and B keys); holding any of them repeats. */
        uint32_t w = player1_word(), pad = w & ~strip_key_buttons(), pressed = pad & ~prev;
        prev = pad;
        if (pressed & PAD_LEFT)
            rewind_scrub(-1);
        if (pressed & PAD_RIGHT)
            rewind_scrub(1);
        if (pressed & PAD_A)
            rewind_step_back();
        if (pressed & PAD_B)
            rewind_close();
        /* Left and right together cancel out. This uses w and not pad, so the strip's own arrow
           keys repeat as well when they are bound to a direction. */
        int dir = (w & PAD_LEFT) && !(w & PAD_RIGHT) ? -1 : (w & PAD_RIGHT) && !(w & PAD_LEFT) ? 1 : 0;
        if (dir == 0) {
            held_dir = 0;
        } else if (dir != held_dir) {
            held_dir = dir;
            /* The press itself already made the first step, so only the clocks start here. Repeats
               begin after 350 ms and come at least 90 ms apart; the unsigned differences stay
               right when the tick wraps. */
            first_seen = last_step = now;
        } else if (now - first_seen >= 350 && now - last_step >= 90) {
            rewind_scrub(dir);
            last_step = now;
        }
        overlay_dump();
        SDL_Delay(8);
        pumps++;
    }
    /* A committed rewind is the loop's own doing: the ring stays. */
    loop->generation = loop->ops && loop->ops->state_generation ? loop->ops->state_generation() : loop->generation;
    after_overlay(loop, "rewind filmstrip", pumps);
}

/* Runs at most one overlay and returns 1 if one ran. A request is cleared before the attempt, so
   one that cannot be met is dropped and not tried again on the next frame. */
int desktop_overlays(HostLoop *loop, uint32_t pad)
{
    overlay_selftest_pad_frame(loop->current_frame);
    overlay_selftests(loop);
    int request = loop->overlay_request;
    if (request == kOverlayRequest_Launcher) {
        loop->overlay_request = 0;
        if (desktop_title_has_ingame_launcher() && !savestate_menu_is_open() && !rewind_is_open()) {
            overlay_ingame_launcher(loop);
            return 1;
        }
        crash_host_log("overlay request dropped: the in-game launcher did not open");
        return 0;
    }
    /* Buttons held through from the last overlay are left out, so they cannot form the opening
       gesture again before being released. */
    uint32_t clear = pad & ~g_held_through;
    if (request == kOverlayRequest_Rewind) {
        loop->overlay_request = 0;
        if (!savestate_menu_is_open() && rewind_try_open()) {
            overlay_rewind_loop(loop);
            return 1;
        }
        crash_host_log("overlay request dropped: the rewind strip did not open");
        return 0;
    }
    int opened = savestate_menu_gesture(clear);
    if (request == kOverlayRequest_Browser) {
        loop->overlay_request = 0;
        if (!savestate_menu_is_open()) {
            /* Feeding an empty pad first lets the following Select and R count as a fresh press,
               so a request opens the browser by the same way as the player's gesture. */
            savestate_menu_gesture(0);
            opened = savestate_menu_gesture(PAD_SELECT | PAD_R);
        }
    }
    if (opened || savestate_menu_is_open()) {
        run_browser(loop);
        return 1;
    }
    return 0;
}
