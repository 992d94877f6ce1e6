/* The main loop's hooks into the units around it: the script runner, run-ahead,
 * rewind, the state trace's view of the machine and the audio output. */
#include "host/app/desktop_wiring.h"

#include <string.h>

#include "core/cpu/cpu_state.h"
#include "core/machine/snes_machine.h"
#include "host/audio/audio_output.h"
#include "host/loop/desktop_loop.h"
#include "host/loop/loop_sdl.h"
#include "host/saves/snapshot.h"
#include "host/osd/osd.h"
#include "host/overlays/overlay_loop.h"
#include "host/overlays/overlays.h"
#include "host/script/script.h"
#include "host/video/video_output.h"

/* Returns nonzero once the script has ended. With no active script it returns 0 and leaves both
   outputs untouched, so the caller's own values stand. */
static int wired_script_step(HostLoop *loop, uint32_t *buttons, int *timed_out)
{
    (void)loop;
    if (!script_active())
        return 0;
    uint32_t b = 0;
    int ended = script_loop_step(&b, timed_out);
    /* A player the script presses for counts as present. */
    uint32_t present = script_controller_flags();
    /* Presence flags 0 and 1 move to bits 30 and 31 beside the buttons; flags of 3 add 0xC0000000. */
    if (present & 1u)
        b |= 1u << 30;
    if (present & 2u)
        b |= 1u << 31;
    *buttons = b;
    return ended;
}

static int wired_try_runahead(uint32_t input) { return runahead_run_frame(input); }

/* After each guest frame: the script's pokes, the FPS meter and the turbo
 * marker following the loop's turbo flag. */
static void wired_after_frame(void)
{
    script_apply_pokes();
    osd_fps_tick();
    HostLoop *loop = host_loop_current();
    /* Without a current loop the marker is switched off. */
    osd_set_turbo(loop && loop->turbo);
}

static void wired_raster_capture(void)
{
    /* The pitch is in bytes and the pixels are 32-bit, so dividing by 4 gives pixels per row: 1024
       bytes make 256. */
    rewind_capture_thumbnail(video_host_frame(), video_frame_pitch() / 4, video_frame_height());
    savestate_menu_capture(video_host_frame(), video_frame_pitch() / 4, video_frame_height());
    rewind_capture();
}

/* Starts rewind again after the reset, whereas wired_stop_rewind_runahead resets it and leaves it
   there. */
static void wired_generation_changed(void)
{
    audio_resync();
    rewind_reset();
    rewind_init();
}

static void wired_stop_rewind_runahead(void)
{
    rewind_reset();
    runahead_shutdown();
}

/* Hands out the machine's own memory, not a copy, and null while no machine exists. */
static const uint8_t *wired_wram(void) { return g_snes ? g_snes->wram : NULL; }

static void wired_cpu_regs(StateTraceRegs *r)
{
    r->a = g_cpu.a;
    r->x = g_cpu.x;
    r->y = g_cpu.y;
    r->s = g_cpu.s;
    r->d = g_cpu.d;
    r->db = g_cpu.db;
    r->pb = g_cpu.pb;
    r->p = cpu_pack_p(&g_cpu);
}

static void wired_pause_audio(int paused) { audio_pause(paused); }
static void wired_close_audio(void) { audio_close(); }

void desktop_wire_loop(int audio_rate, int autosave)
{
    HostLoopOps ops;
    /* Zeroing first leaves every hook not assigned below null; with audio off that includes the
       pause and close hooks, and the rate stays 0. */
    memset(&ops, 0, sizeof ops);
    ops.script_step = wired_script_step;
    ops.try_runahead = wired_try_runahead;
    ops.after_frame = wired_after_frame;
    ops.overlays = desktop_overlays;
    ops.raster_capture = wired_raster_capture;
    ops.state_generation_changed = wired_generation_changed;
    ops.stop_rewind_runahead = wired_stop_rewind_runahead;
    ops.wram = wired_wram;
    ops.cpu_regs = wired_cpu_regs;
    if (audio_rate > 0) {
        ops.audio_rate = (uint32_t)audio_rate;
        ops.pause_audio = wired_pause_audio;
        ops.close_audio = wired_close_audio;
    }
    /* Gets the table before it is handed to the loop, so whatever it changes there is part of what
       desktop_loop_set_extra_ops receives. */
    host_loop_enable_autosave(&ops, autosave);
    desktop_loop_set_extra_ops(&ops);
}
