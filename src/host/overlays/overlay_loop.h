/* The main loop's overlay step and the frozen loops behind it. */
#ifndef ORVANE_HOST_OVERLAY_LOOP_H
#define ORVANE_HOST_OVERLAY_LOOP_H

#include <stdint.h>

#include "host/loop/main_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The loop's `overlays` operation: opens the rewind strip or the browser
 * from a request or the Select+R gesture and runs it to its end. */
int desktop_overlays(HostLoop *loop, uint32_t pad);
/* The player-1 word without the buttons held through an overlay's closing;
 * each button leaves the mask once it is seen released. */
uint32_t overlays_filter_pad(uint32_t pad);
void overlays_hold_through(uint32_t pad);

void overlay_pump_events(int *running, void (*key)(int key, int repeat));
/* A function run at the start of every pump of the save-state browser, with
 * the pump's number (null: none). Tests feed their input events from it. */
void overlay_set_browser_pump_hook(void (*hook)(int pump));
void overlay_dump(void);
void overlay_rewind_loop(HostLoop *loop);
/* The browser self-tests of the OVERLAY_SELFTEST switches, at their frames. */
void overlay_selftests(HostLoop *loop);
/* The pad self-test: the frame step and the step of each overlay pump. */
void overlay_selftest_pad_frame(uint32_t frame);
void overlay_selftest_pad(int pump);
void overlay_selftest_release(void);

#ifdef __cplusplus
}
#endif
#endif
