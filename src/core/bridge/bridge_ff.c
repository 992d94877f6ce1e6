/* Fast-forwards of slice steps: the title's idle-loop table, the switches
 * and the order in which the three fast-forwards are tried. */
#include <stdlib.h>
#include <string.h>

#include "core/bridge/bridge_ff.h"
#include "core/cart/cartridge.h"
#include "core/machine/snes_machine.h"
#include "platform/posix/env_switches.h"

/* Holds the title's registered wait loops and, on each step, tries to skip waiting time: first the
   D9 wait, then the vertical-blank jump, then idle detection. The first one to end the step
   decides its result. The catch-up and exit helpers are shared by the fast-forwards. */
IdleLoopTable g_idle_loops = {.d9_guard_ok = -1};
FfSwitches g_ff;

static int switch_on(const char *name)
{
    const char *v = plat_env_switch(name);
    /* Only the first character counts: unset, empty and anything starting with 0 are off. */
    return v && v[0] && v[0] != '0';
}

static void read_switches(void)
{
    if (g_ff.read)
        return;
    g_ff.read = 1;
    g_ff.no_d9 = switch_on("ORVANE_NO_D9FF");
    g_ff.no_vblank = switch_on("ORVANE_NO_VBLANK_FF");
    g_ff.vff_log = switch_on("ORVANE_VFF_LOG");
}

void interp_ff_reset_switches(void)
{
    memset(&g_ff, 0, sizeof g_ff);
    g_idle_loops.d9_guard_ok = -1;
}

void interp_register_idle_loops(const InterpIdleLoops *loops)
{
    memset(&g_idle_loops, 0, sizeof g_idle_loops);
    /* Zero would read as a failed byte test and keep the D9 wait off, so the answer is marked as
       not made yet. */
    g_idle_loops.d9_guard_ok = -1;
    if (!loops)
        return;
    g_idle_loops.d9_loop = loops->d9_loop & 0xFFFFFF;
    memcpy(g_idle_loops.d9_guard, loops->d9_guard, sizeof g_idle_loops.d9_guard);
    /* Turns a full address into a work-RAM offset: $7F0010 becomes $10010. */
    g_idle_loops.d9_byte = loops->d9_byte & (SNES_WRAM_SIZE - 1);
    g_idle_loops.d9_vtime = loops->d9_vtime;
    int n = loops->vblank_polls ? loops->vblank_poll_count : 0;
    if (n < 0)
        n = 0;
    if (n > INTERP_MAX_VBLANK_POLLS)
        n = INTERP_MAX_VBLANK_POLLS;
    for (int k = 0; k < n; k++)
        g_idle_loops.polls[k] = loops->vblank_polls[k] & 0xFFFFFF;
    g_idle_loops.poll_count = n;
}

void ff_catch_up(CpuState *cpu)
{
    cpu->aux_clock = cpu->master_clock;
    if (!g_snes)
        return;
    snes_catch_up(g_snes, cpu->master_clock);
    if (g_snes->cart)
        cart_run_coprocessors(g_snes->cart, cpu->master_clock);
}

int ff_exit(Run *run, uint32_t addr, uint8_t reason, int32_t *result)
{
    interp_note_resume(addr, reason, run->r.s);
    *result = run_finish(run, 1);
    return FF_EXIT;
}

void interp_ff_run_start(Run *run)
{
    memset(&run->idle, 0, sizeof run->idle);
    /* Bucket 0 is a real bucket, so zeroed tags would claim that every slot is in use. */
    memset(run->idle.tags, INTERP_IDLE_NO_TAG, sizeof run->idle.tags);
    memset(run->timing, 0, sizeof run->timing);
    run->d9_off = 0;
}

int interp_ff_step(Run *run, uint64_t j, uint64_t cap, int32_t *result)
{
    read_switches();
    if (!g_ff.no_d9) {
        int d9 = ff_d9_wait(run, result);
        if (d9 != FF_CONTINUE)
            return d9;
    }
    /* The jump can't end the step; detection then runs with the clock already moved. */
    ff_vblank_jump(run);
    return ff_idle_detect(run, j, cap, result);
}
