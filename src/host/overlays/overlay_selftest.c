/* Self-tests of the browser driven by switches at given frames: open it,
 * present it, optionally save and load through it, and close it. */
#include <stdio.h>
#include <stdlib.h>

#include <SDL3/SDL.h>

#include "host/app/desktop_services.h"
#include "host/app/game_descriptor.h"
#include "host/loop/desktop_loop.h"
#include "host/overlays/overlay_loop.h"
#include "host/overlays/overlays.h"

/* A frame-number switch read once: -1 when unset. */
static long frame_switch(int *read, long *value, const char *name)
{
    if (!*read) {
        const char *v = desktop_getenv(name);
        *value = v && v[0] ? strtol(v, 0, 0) : -1;
        *read = 1;
    }
    return *value;
}

/* A switch counts as set whenever the lookup returns a pointer, so even an empty text or "0" turns
   it on. */
static int switch_set(const char *name)
{
    const char *v = desktop_getenv(name);
    return v != 0;
}

/* Runs after either self-test once the browser has been opened, whether or not a state was really
   loaded; the descriptor's hook is optional. */
static void after_selftest(HostLoop *loop)
{
    const GameDescriptor *d = desktop_descriptor();
    if (d && d->after_load)
        d->after_load();
    pacer_forget_blend_history();
    loop->resync_requested = 1;
}

/* The release one millisecond later clears prev_pad, so feeding the same button again counts as a
   new press. */
static void feed(uint32_t button)
{
    uint32_t t = (uint32_t)SDL_GetTicks();
    savestate_menu_pad(button, t);
    savestate_menu_pad(0, t + 1);
}

/* The empty word first makes prev_pad forget any held buttons, because the gesture opens the
   browser only when Select+R were not both down before. Gives 0 when the browser is already open. */
static int open_by_gesture(void)
{
    savestate_menu_gesture(0);
    return savestate_menu_gesture(PAD_SELECT | PAD_R);
}

static void run_open_selftest(HostLoop *loop, long frame)
{
    fprintf(stderr, "[overlay_selftest] opening save-state browser at frame %ld\n", frame);
    if (!open_by_gesture()) {
        fprintf(stderr, "[overlay_selftest] FAILED: gesture did not open it\n");
        return;
    }
    for (int i = 0; i < 30; i++)
        overlay_dump();
    if (switch_set("OVERLAY_SELFTEST_SAVEONLY")) {
        fprintf(stderr, "[overlay_selftest] pad X (save) only\n");
        feed(PAD_X);
    }
    if (switch_set("OVERLAY_SELFTEST_SAVELOAD")) {
        fprintf(stderr, "[overlay_selftest] pad X (save)...\n");
        feed(PAD_X);
        overlay_dump();
        fprintf(stderr, "[overlay_selftest] pad A (load)...\n");
        /* feed() stamps its release one millisecond ahead of the clock, so adding 2 keeps this
           press later even when no time has passed: release at 1001, press at 1002. */
        uint32_t t = (uint32_t)SDL_GetTicks() + 2;
        savestate_menu_pad(PAD_A, t);
        savestate_menu_pad(0, t + 1);
        /* A successful load closes the browser by itself, so "closed" here means the load went
           through. */
        fprintf(stderr, "[overlay_selftest] after load, menu is %s\n", savestate_menu_is_open() ? "open" : "closed");
    }
    /* With no button fed, prev_pad still holds the gesture, so Select+R go into held_mask until
       the release filter sees them up. */
    savestate_menu_close();
    fprintf(stderr, "[overlay_selftest] pumped 30 present passes, closed: %s\n",
            savestate_menu_is_open() ? "STILL OPEN" : "ok");
    after_selftest(loop);
}

static void run_loadat_selftest(HostLoop *loop, long frame)
{
    fprintf(stderr, "[overlay_selftest] loading the state saved earlier, at frame %ld\n", frame);
    if (!open_by_gesture())
        return;
    /* Loads whichever slot is selected, since opening the browser does not move the selection. */
    feed(PAD_A);
    savestate_menu_close();
    after_selftest(loop);
    fprintf(stderr, "[overlay_selftest] load issued\n");
}

void overlay_selftests(HostLoop *loop)
{
    static int open_read, loadat_read;
    static long open_frame, loadat_frame;
    long frame = (long)loop->current_frame;
    /* When both switches name the same frame, the load runs before the open test. */
    if (frame_switch(&loadat_read, &loadat_frame, "OVERLAY_SELFTEST_LOADAT") == frame)
        run_loadat_selftest(loop, frame);
    if (frame_switch(&open_read, &open_frame, "OVERLAY_SELFTEST") == frame)
        run_open_selftest(loop, frame);
    static int launcher_read;
    static long launcher_frame;
    if (desktop_title_has_ingame_launcher() &&
        frame_switch(&launcher_read, &launcher_frame, "INGAME_LAUNCHER_SELFTEST") == frame) {
        fprintf(stderr, "[ingame_launcher_selftest] opening the launcher at frame %ld\n", frame);
        /* Disarms the switch so that another call with the same frame number does not request the
           launcher twice. */
        launcher_frame = -1;
        loop->overlay_request = kOverlayRequest_Launcher;
    }
}
