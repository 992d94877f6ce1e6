/* The frame runner: one input word in, one guest frame out. Kept in C: the
 * jump target set up around run_frame is left by longjmp from generated code,
 * so no frame between here and the jumper may own destructors or locks. */
#include "core/runtime/frame_runner.h"
#include "core/runtime/frame_trace.h"
#include "core/runtime/game_info.h"
#include "core/runtime/apu_link.h"
#include "chips/apu/module/apu.h"
#include "core/aot/aot.h"
#include "core/diag/audio_log.h"
#include "core/interp/interp_cpu.h"
#include "core/joypad/joypad.h"
#include "core/machine/machine_access.h"
#include "core/machine/snes_machine.h"
#include "core/coverage/coverage.h"
#include "core/lock/emulation_lock.h"
#include "mods/mod_runtime.h"
#include "platform/posix/env_switches.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

uint8_t frame_exit_mode;
int32_t frame_exit_countdown;
jmp_buf frame_exit_target;
jmp_buf frame_jump_target;

extern void (*snes_frame_host_hook)(uint32_t frame, uint8_t *wram);

static int g_multitap_read;
/* -1 until the first counted frame reads ORVANE_FPS, then 0 or 1. */
static int8_t g_fps_state = -1;
static uint32_t g_fps_count;
static time_t g_fps_second;
static int g_fps_started;
static uint64_t g_boundary_ns;
static uint64_t g_boundary_samples;
static unsigned g_lock_cross_reports;

/* Counts down only while a mode is set. A countdown of 3 jumps on the third call; one that starts
   at 0 goes to -1 and does not jump there. */
void snes_frame_exit_tick(void)
{
    if (!frame_exit_mode)
        return;
    /* Wrapping decrement: never relies on signed overflow. */
    int32_t before = frame_exit_countdown;
    /* Stored before the jump, because longjmp does not return: the code at the target finds 0. */
    frame_exit_countdown = (int32_t)((uint32_t)before - 1u);
    if (before == 1)
        longjmp(frame_exit_target, 1);
}

/* The match is exact and case-sensitive. On failure both outputs stay unwritten, so the caller
   must test the result before reading them. */
int snes_parse_multitap(const char *value, int *port1, int *port2)
{
    static const struct {
        const char *word;
        int p1, p2;
    } table[] = {
        {"off", 0, 0}, {"none", 0, 0}, {"0", 0, 0}, {"port1", 1, 0}, {"1", 1, 0},
        {"port2", 0, 1}, {"2", 0, 1},  {"both", 1, 1}, {"8", 1, 1},
    };
    for (size_t i = 0; i < sizeof table / sizeof table[0]; i++) {
        if (strcmp(value, table[i].word) == 0) {
            *port1 = table[i].p1;
            *port2 = table[i].p2;
            return 1;
        }
    }
    return 0;
}

void snes_apply_multitap_env(void)
{
    const char *v = plat_env_switch("SNES_MULTITAP");
    /* Unset or empty leaves the ports as they are, whereas the word off sets both to 0. */
    if (!v || !v[0])
        return;
    int p1, p2;
    if (!snes_parse_multitap(v, &p1, &p2)) {
        fprintf(stderr, "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) \xE2\x80\x94 ignoring\n", v);
        return;
    }
    joypad_set_multitap(0, p1);
    joypad_set_multitap(1, p2);
    fprintf(stderr, "orvane: multitap port1=%d port2=%d (%d seats)\n", p1, p2, snes_seat_count());
}

/* Whole frames and the remainder are scaled apart, so the large factor is never multiplied before
   dividing. 536,052 clocks are one frame and 178,684 more: 17,088 + 8,544 = 25,632. Fractions
   round down. */
uint64_t snes_apu_clocks_for(uint64_t elapsed)
{
    /* elapsed x 17,088 / 357,368 without overflowing 64 bits. */
    return (elapsed / SNES_CLOCKS_PER_FRAME) * APU_CLOCKS_PER_FRAME +
           (elapsed % SNES_CLOCKS_PER_FRAME) * APU_CLOCKS_PER_FRAME / SNES_CLOCKS_PER_FRAME;
}

/* A clock at or behind the start counts as 0 elapsed instead of wrapping. With start_apu 17,088,
   half a frame gives 8,544, is raised to 17,088 and the target is 34,176; two frames advance
   34,176 and give 51,264. */
uint64_t snes_apu_target_continuous(uint64_t master_clock, uint64_t start_clock, uint64_t start_apu)
{
    uint64_t elapsed = master_clock > start_clock ? master_clock - start_clock : 0;
    uint64_t advance = snes_apu_clocks_for(elapsed);
    if (advance < APU_CLOCKS_PER_FRAME)
        advance = APU_CLOCKS_PER_FRAME;
    return start_apu + advance;
}

uint64_t snes_apu_target_fixed(uint32_t frame)
{
    /* Widened before multiplying: frame 300,000 gives 5,126,400,000, which does not fit in 32
       bits. */
    return (uint64_t)frame * APU_CLOCKS_PER_FRAME;
}

static void frame_boundary_sync(void)
{
    /* Looked up every frame: the timing can be switched on in a running game. */
    int timed = plat_env_switch("ORVANE_PHASE_MS") != NULL;
    /* Taken before the lock, so the measured time includes waiting for it. */
    uint64_t t0 = timed ? cpu_clock_ns() : 0;
    emulation_lock();
    audio_log_set_source(1);
    uint64_t produced0 = apu_produced_clocks();
    uint64_t target;
    if (continuous_apu) {
        /* Never less than a whole frame, the first one after a reset
         * included. */
        target = snes_apu_target_continuous(snes_cpu_master_clock(), continuous_start_clock, frame_start_apu);
        /* snes_run_frame copies this into frame_start_apu for the next frame, so continuous
           targets build on each other. */
        frame_end_apu = target;
        last_frame_apu = target - frame_start_apu;
    } else {
        /* snes_frame was already incremented by the caller, so the frame that ran as number 0 gets
           the target 17,088. */
        target = snes_apu_target_fixed(snes_frame);
    }
    int ok = apu_sync_to_guest_clock(target);
    audio_log_add_boundary_clocks(apu_produced_clocks() - produced0);
    audio_log_set_source(0);
    if (!ok)
        fputs("[apu] frame-boundary guest-clock sync timed out\n", stderr);
    emulation_unlock();
    if (timed) {
        g_boundary_ns += cpu_clock_ns() - t0;
        g_boundary_samples++;
    }
    if (!audio_suppressed)
        snes_mod_runtime_frame_tick_c();
}

void snes_boundary_time_totals(uint64_t *ns, uint64_t *samples)
{
    if (ns)
        *ns = g_boundary_ns;
    if (samples)
        *samples = g_boundary_samples;
}

static void fps_frame(void)
{
    if (g_fps_state < 0)
        g_fps_state = plat_env_switch("ORVANE_FPS") ? 1 : 0;
    if (!g_fps_state)
        return;
    g_fps_count++;
    time_t now = time(NULL);
    /* The first frame only sets the starting second; without this it would differ from the initial
       0 and print a count at once. */
    if (!g_fps_started) {
        g_fps_started = 1;
        g_fps_second = now;
        return;
    }
    if (now != g_fps_second) {
        fprintf(stderr, "[fps] %d fps (frame=%d)\n", (int)g_fps_count, (int)snes_frame);
        g_fps_count = 0;
        g_fps_second = now;
    }
}

/* Kept out of line so that setjmp's frame holds nothing but the call. */
static __attribute__((noinline)) void run_guest_frame(const GameInfo *gi)
{
    /* Not modified after setjmp, so its value is still defined when longjmp comes back here,
       without volatile. */
    int depth = emulation_lock_thread()->depth;
    /* The direct call returns 0 and runs the frame. A longjmp to frame_jump_target returns
       non-zero, which skips the rest of run_frame and continues below. */
    if (setjmp(frame_jump_target) == 0) {
        if (gi && gi->run_frame)
            gi->run_frame();
    }
    /* A jump out of a locked section skips its unlock and shows up as a changed depth. This only
       reports, at most 8 times per process. */
    if (emulation_lock_thread()->depth != depth && g_lock_cross_reports < 8) {
        g_lock_cross_reports++;
        fprintf(stderr, "[frame] run_frame left with the emulation lock depth %d (expected %d)\n",
                emulation_lock_thread()->depth, depth);
    }
}

void snes_run_frame(uint32_t input)
{
    const GameInfo *gi = snes_get_game_info();
    emulation_lock_thread()->runs_frames = 1;

    /* The filter gets a pointer and may rewrite the input. When it returns 0 no guest frame runs
       and snes_frame does not advance. */
    if (gi && gi->input_filter && !gi->input_filter(&input))
        return;

    if (!g_multitap_read) {
        g_multitap_read = 1;
        snes_apply_multitap_env();
    }

    /* Each pad takes 12 bits: input 0x5003 gives pad 0 the word 0x003 and pad 1 the word 0x005.
       Bits 24 to 31 are not used here. */
    snes_set_pad(0, input & 0xFFFu);
    snes_set_pad(1, (input >> 12) & 0xFFFu);

    frame_start_clock = snes_cpu_master_clock();
    continuous_start_clock = frame_start_clock;
    frame_start_apu = frame_end_apu;
    guest_sync_active = 1;

    recomp_frame_begin();
    run_guest_frame(gi);

    /* The host hook and the traces run before the increment, so the hook gets the number of the
       frame that just ran. */
    if (snes_frame_host_hook)
        snes_frame_host_hook(snes_frame, snes_machine_wram());
    frame_traces_run();

    snes_frame++;
    recomp_coverage_frame_tick();

    /* A suppressed frame leaves frame_end_apu alone, so the next frame starts from the same APU
       position. */
    if (!audio_suppressed)
        frame_boundary_sync();

    fps_frame();

    if (gi && gi->end_of_frame)
        gi->end_of_frame();
}

void snes_frame_runner_reset_for_tests(void)
{
    g_multitap_read = 0;
    g_fps_state = -1;
    g_fps_count = 0;
    g_fps_started = 0;
    frame_traces_close();
}
