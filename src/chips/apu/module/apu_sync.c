/* Keeping the sound module in step with the main CPU: guest-clock targets,
 * bounded synchronisation, pacing while no frame runs, port-read hooks. */
#include <stdio.h>
#include <stdlib.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "core/cpu/cpu_state.h"
#include "core/diag/audio_log.h"
#include "core/lock/emulation_lock.h"
#include "core/machine/machine_access.h"
#include "core/bridge/bridge.h"
#include "core/runtime/game_info.h"
#include "platform/posix/env_switches.h"

/* Decides how far the sound module runs whenever the main CPU touches its ports. With guest sync
   active, the master clock is converted to a module clock and the module is run up to it in
   bounded slices. Otherwise clocks are estimated from the growth of the port-access counter, plus
   real time while the audio ring stands still, and are owed to the machine. The pacing record
   holds the marks both estimates are measured from, and a console reset or a change of clock
   source moves them. */
typedef struct ApuPacing {
    uint64_t last_touch;     /* APU-port access counter at the last tick */
    uint64_t point;          /* master clock of the last tick */
    uint32_t last_read;      /* ring read index seen last */
    uint32_t last_move_ms;   /* time the read index last moved */
    uint32_t last_tick_ms;
    uint8_t read_seen;       /* the read index has moved at least once */
    uint8_t tick_valid;      /* last_tick_ms holds a time */
    uint64_t reset_mark;     /* master clock of the last console reset */
} ApuPacing;

static ApuPacing g_pacing;
static double g_touch_factor = -1.0;
static uint32_t (*g_clock_ms)(void) = audio_log_clock_ms;
static int g_boot_diag = -1;

bool apu_guest_sync_active(void)
{
    return guest_sync_active != 0;
}

bool apu_continuous_clock(void)
{
    return continuous_apu != 0;
}

uint64_t apu_guest_clock_target(void)
{
    uint64_t m = snes_cpu_master_clock();
    if (continuous_apu) {
        /* A master clock before the start mark counts as no elapsed time, since the unsigned
           subtraction would otherwise wrap to a huge target. */
        uint64_t elapsed = m > continuous_start_clock ? m - continuous_start_clock : 0;
        return elapsed * APU_CLOCKS_PER_FRAME / APU_MASTER_PER_FRAME + frame_start_apu;
    }
    uint64_t in_frame = m > frame_start_clock ? m - frame_start_clock : 0;
    /* Stopping one master clock short of a full frame keeps the scaled part below
       APU_CLOCKS_PER_FRAME, so the target does not reach the next frame's start before snes_frame
       moves on. */
    if (in_frame > APU_MASTER_PER_FRAME - 1)
        in_frame = APU_MASTER_PER_FRAME - 1;
    return (uint64_t)snes_frame * APU_CLOCKS_PER_FRAME + in_frame * APU_CLOCKS_PER_FRAME / APU_MASTER_PER_FRAME;
}

/* Returns true once the target is reached, or when there is no module to run. A false result means
   the whole APU_SYNC_LIMIT was offered and the module is still behind. */
bool apu_sync_module_to(ApuState *apu, uint64_t t)
{
    if (!apu)
        return true;
    bool ok = apu_run_to(apu, t, APU_SYNC_SLICE);
    /* The first slice has been spent already, so the loop may hand out only the rest of the limit. */
    uint64_t budget = APU_SYNC_LIMIT - APU_SYNC_SLICE;
    EmulationLockThread *me = emulation_lock_thread();
    while (!ok && budget > 0) {
        /* let the audio thread drain the ring between slices */
        if (me->depth > 0) {
            emulation_unlock();
            emulation_lock();
        }
        uint64_t slice = budget < APU_SYNC_SLICE ? budget : APU_SYNC_SLICE;
        ok = apu_run_to(apu, t, slice);
        budget -= slice;
    }
    return ok;
}

bool apu_sync_to_guest_clock(uint64_t t)
{
    return apu_sync_module_to(snes_machine_apu(), t);
}

void apu_sync_for_port_access(void)
{
    if (!guest_sync_active) {
        /* The tick comes first so that the catch-up includes the clocks it has just added. */
        apu_pacing_tick();
        snes_machine_apu_catch_up();
        return;
    }
    audio_log_set_source(1);
    /* A timeout is only reported; the port access then goes on with the module short of its
       target. */
    bool ok = apu_sync_to_guest_clock(apu_guest_clock_target());
    audio_log_clock();
    audio_log_set_source(0);
    if (!ok)
        fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
}

static double touch_factor(void)
{
    /* A negative factor means the switch has not been read yet. The setting is in 256ths: 512
       gives 2.0, while text without a number, zero or a negative value falls back to 1.0. */
    if (g_touch_factor < 0.0) {
        const char *v = plat_env_switch("ORVANE_APU_TOUCH_CYCLES");
        double f = 1.0;
        if (v && *v) {
            f = strtod(v, NULL) / 256.0;
            if (!(f > 0.0))
                f = 1.0;
        }
        g_touch_factor = f;
    }
    return g_touch_factor;
}

double apu_pacing_estimate(const ApuState *apu, uint64_t touch_counter, uint64_t master_clock)
{
    /* A counter that went backwards, as after a reset or a state load, counts as no growth. */
    uint64_t growth = touch_counter >= g_pacing.last_touch ? touch_counter - g_pacing.last_touch : 0;
    g_pacing.last_touch = touch_counter;
    /* Each scaled access is worth two sevenths of a clock, so seven accesses at factor 1.0 owe 2.0
       clocks. The inner cast drops the fraction of the scaled count. */
    double owed = (double)(uint64_t)((double)growth * touch_factor()) * 2.0 / 7.0;
    g_pacing.point = master_clock;

    uint32_t now = g_clock_ms();
    /* Under run-ahead only the accesses are charged. The tick time still moves, so this period is
       not billed as real time later. */
    if (runahead_active()) {
        g_pacing.last_tick_ms = now;
        g_pacing.tick_valid = 1;
        audio_log_pacing();
        return owed;
    }
    if (apu && apu->dsp) {
        uint32_t read = apu->dsp->ring_read;
        if (read != g_pacing.last_read) {
            g_pacing.last_read = read;
            g_pacing.last_move_ms = now;
            g_pacing.read_seen = 1;
        }
    }
    /* read_seen keeps the zeroed last_move_ms from passing for a recent move. The unsigned
       difference stays right when the millisecond counter wraps. */
    if (g_pacing.read_seen && now - g_pacing.last_move_ms < 250) {
        /* the audio device is consuming */
        g_pacing.last_tick_ms = now;
        g_pacing.tick_valid = 1;
        audio_log_pacing();
        return owed;
    }
    if (g_pacing.tick_valid) {
        uint32_t ms = now - g_pacing.last_tick_ms;
        /* Real time is charged at 1024 clocks per millisecond, capped at 32 ms: a 10 ms gap adds
           10240 clocks, a 100 ms gap 32768. The first tick adds nothing because it has no earlier
           time to measure from. */
        owed += (double)(ms > 32 ? 32 : ms) * 1024.0;
    }
    g_pacing.last_tick_ms = now;
    g_pacing.tick_valid = 1;
    audio_log_pacing();
    return owed;
}

void apu_pacing_tick(void)
{
    /* Leaving before the estimate keeps last_touch where it was, so accesses made inside the
       bridge are charged by the next tick outside it. */
    if (interp_bridge_inside())
        return;
    double owed = apu_pacing_estimate(snes_machine_apu(), g_cpu_apu_port_accesses, snes_cpu_master_clock());
    if (owed > 0.0)
        snes_machine_owe_apu(owed);
}

void apu_reset_pacing(uint64_t mark)
{
    /* Accesses are counted from zero again; if the access counter did not restart too, the next
       estimate would charge its whole value. */
    g_pacing.last_touch = 0;
    g_pacing.point = mark;
    g_pacing.reset_mark = mark;
}

/* Runs the conversion of apu_guest_clock_target backwards, from a module clock to master clocks
   since the last reset. */
int64_t apu_master_clock_of(const ApuState *apu, uint64_t clock)
{
    /* the guest time of the clock: through the queue's bases once a port
     * write set them, else the clock itself (it follows the guest from the
     * reset on) */
    const ApuQueueSnapshot *q = &apu->sync;
    /* With base_guest 1000 and base_clock 400, module clock 450 stands for guest time 1050. */
    double t = q->bases_valid ? (double)q->base_guest + ((double)clock - (double)q->base_clock) : (double)clock;
    double start_clock = (double)frame_start_clock;
    double start_t = (double)snes_frame * APU_CLOCKS_PER_FRAME;
    if (continuous_apu) {
        start_clock = (double)continuous_start_clock;
        start_t = (double)frame_start_apu;
    }
    double m = start_clock + (t - start_t) * APU_MASTER_PER_FRAME / APU_CLOCKS_PER_FRAME;
    /* Adding a half rounds a positive value to the nearest clock. The result is signed because the
       time may lie before the reset mark. */
    return (int64_t)(m + 0.5) - (int64_t)g_pacing.reset_mark;
}

int apu_boot_diag_enabled(void)
{
    if (g_boot_diag < 0)
        g_boot_diag = plat_env_switch("ORVANE_APU_BOOT_DIAG") != NULL;
    return g_boot_diag;
}

void apu_boot_diag_report(const ApuState *apu, uint16_t pc)
{
    fprintf(stderr, "[apu_boot] first instruction outside the boot ROM at $%04X: %llu sound-module clocks, %lld master clocks after the reset\n",
            pc, (unsigned long long)apu->sync.clock, (long long)apu_master_clock_of(apu, apu->sync.clock));
}

uint64_t apu_pacing_point(void)
{
    return g_pacing.point;
}

void apu_set_pacing_point(uint64_t mark)
{
    g_pacing.point = mark;
}

uint64_t apu_pacing_touch(void)
{
    return g_pacing.last_touch;
}

void apu_set_pacing_touch(uint64_t counter)
{
    g_pacing.last_touch = counter;
}

/* Null restores the default clock. The pacing record is cleared because times from two clocks
   cannot be compared, and the access factor will be read from the environment again. */
void apu_pacing_set_clock(uint32_t (*clock_ms)(void))
{
    g_clock_ms = clock_ms ? clock_ms : audio_log_clock_ms;
    g_pacing = (ApuPacing){0};
    g_touch_factor = -1.0;
}

uint8_t apu_apply_port_read_hooks(uint16_t addr, uint8_t value)
{
    if (frame_exit_mode)
        return value;
    int count = g_apu_read_hook_count;
    if (count > CPU_HOOK_MAX)
        count = CPU_HOOK_MAX;
    /* Hooks run in slot order on the same value, so a later hook sees what an earlier one changed.
       The first to return nonzero ends the chain, and empty slots are skipped. */
    for (int k = 0; k < count; k++) {
        if (g_apu_read_hooks[k] && g_apu_read_hooks[k](addr, &value))
            break;
    }
    return value;
}
