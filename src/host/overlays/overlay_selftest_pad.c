/* The pad self-test: a virtual gamepad holds the browser's and the rewind
 * strip's gestures at given frames, then steers and closes each overlay
 * from inside its loop; the result is reported 120 frames after the start. */
#include <stdio.h>
#include <stdlib.h>

#include <SDL3/SDL.h>

#include "host/app/desktop_services.h"
#include "host/input/input.h"
#include "host/overlays/overlay_loop.h"
#include "host/overlays/overlays.h"
#include "host/saves/snapshot.h"

/* Plays a scripted user on a virtual gamepad and checks that both overlays open and close from it.
   The frame step holds a gesture and sets the stage; the pump step then works inside the opened
   overlay, dropping the gesture, moving once and pressing South. Both share g_pad, where the stage
   values serve as bits, so seen reaches 3 once both overlays have opened. An overlay still open at
   pump 40 counts as a failure and is closed by force. Without a virtual pad neither step does
   anything. */
enum { kStageBrowser = 1, kStageRewind = 2 };

static struct {
    int read;
    long start;
    int stage;
    /* Stages whose overlay reached pump 0, as a bit set. */
    int seen;
    int failures;
    uint32_t last_frame;
    int reported;
} g_pad;

static SDL_Joystick *virtual_pad(void)
{
    SDL_JoystickID id = input_selftest_pad();
    return id ? SDL_GetJoystickFromID(id) : NULL;
}

/* Clears button indices 0 to 14, which take in each button this test presses, so callers need not
   remember what is down. */
void overlay_selftest_release(void)
{
    SDL_Joystick *j = virtual_pad();
    if (!j)
        return;
    for (int b = 0; b < 15; b++)
        SDL_SetJoystickVirtualButton(j, b, false);
}

static void press(SDL_Joystick *j, int button) { SDL_SetJoystickVirtualButton(j, button, true); }

static void close_under_test(void)
{
    if (g_pad.stage == kStageBrowser)
        savestate_menu_close();
    else
        rewind_close();
}

void overlay_selftest_pad(int pump)
{
    SDL_Joystick *j = virtual_pad();
    if (!j || g_pad.stage == 0)
        return;
    /* This is 0 or 1, like the browser's open flag, so the two can be compared directly. */
    int browser = g_pad.stage == kStageBrowser;
    if (browser != savestate_menu_is_open())
        return;   /* another overlay than the one under test */
    switch (pump) {
    case 0:
        g_pad.seen |= g_pad.stage;
        break;
    case 2:
        overlay_selftest_release();
        break;
    case 6:
        press(j, browser ? SDL_GAMEPAD_BUTTON_DPAD_DOWN : SDL_GAMEPAD_BUTTON_DPAD_LEFT);
        break;
    case 9:
        SDL_SetJoystickVirtualButton(j, browser ? SDL_GAMEPAD_BUTTON_DPAD_DOWN : SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
        break;
    case 14:
        /* South is not released by a later pump; the frame step lets it go on its next frame
           without a gesture. */
        press(j, SDL_GAMEPAD_BUTTON_SOUTH);
        break;
    /* Reached only when South failed to close the overlay, which would otherwise keep its loop
       running. */
    case 40:
        fprintf(stderr, "[overlay_selftest_pad] FAIL: %s did not close from the pad within 40 pumps\n",
                browser ? "save-state browser" : "rewind");
        g_pad.failures++;
        close_under_test();
        break;
    default:
        break;
    }
}

static void report(void)
{
    /* With seen at 1 the rewind is named; with 2 or 0 the browser is, so when neither opened only
       the browser is reported. */
    if ((g_pad.seen & 3) != 3) {
        fprintf(stderr, "[overlay_selftest_pad] FAIL: %s never opened from the pad gesture\n",
                g_pad.seen == kStageBrowser ? "rewind" : "the save-state browser");
        g_pad.failures++;
    }
    fprintf(stderr, "[overlay_selftest_pad] %s\n",
            g_pad.failures ? "FAIL" : "ok: browser and rewind both opened and closed from the pad");
}

void overlay_selftest_pad_frame(uint32_t frame)
{
    if (!g_pad.read) {
        const char *v = desktop_getenv("OVERLAY_SELFTEST_PAD");
        g_pad.start = v && v[0] ? strtol(v, 0, 0) : -1;
        g_pad.read = 1;
    }
    SDL_Joystick *j = virtual_pad();
    /* A frame number repeated in successive calls acts once, so a gesture is not pressed or
       released twice for it. */
    if (!j || g_pad.start < 0 || frame == g_pad.last_frame)
        return;
    g_pad.last_frame = frame;
    long n = g_pad.start;
    /* With a start of 100 the browser gesture is held at frame 100, the rewind gesture at 160, and
       the report comes at 220. The frames in between release all the buttons, so each gesture
       lasts one frame unless the overlay drops it sooner. */
    if ((long)frame == n) {
        fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R on the pad\n", frame);
        g_pad.stage = kStageBrowser;
        press(j, SDL_GAMEPAD_BUTTON_BACK);
        press(j, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    } else if ((long)frame == n + 60) {
        fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R3 on the pad\n", frame);
        g_pad.stage = kStageRewind;
        press(j, SDL_GAMEPAD_BUTTON_BACK);
        press(j, SDL_GAMEPAD_BUTTON_RIGHT_STICK);
    } else if ((long)frame == n + 120 && !g_pad.reported) {
        g_pad.reported = 1;
        report();
    } else {
        overlay_selftest_release();
    }
}
