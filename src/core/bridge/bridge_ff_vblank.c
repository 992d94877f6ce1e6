/* The vertical-blank jump: at the title's $4212 poll sites, time jumps by
 * whole loop periods to just before the bit the loop waits for changes. The
 * skipped time goes to the sound module; the CPU's cycle count, its aux
 * clock and the coprocessors are not advanced. */
#include <stdio.h>

#include "core/bridge/bridge_ff.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"

#define VBLANK_START (225u * SNES_CLOCKS_PER_LINE) /* 306,900 */
#define APU_CHUNK 188220u
#define APU_CHUNKS 64

typedef struct PollShape {
    unsigned branch_offset;
    uint64_t period;
    uint64_t goal;
} PollShape;

static int is_poll_site(uint32_t at)
{
    for (int k = 0; k < g_idle_loops.poll_count; k++)
        if (g_idle_loops.polls[k] == at)
            return 1;
    return 0;
}

static uint8_t byte_at(Run *run, unsigned k)
{
    const InterpCpu *r = &run->r;
    return run->r.read(run->cpu, ((uint32_t)r->pb << 16) | (uint16_t)(r->pc + k));
}

/* LDA $4212 or LDA $004212: where its branch is, the loop's period and the
 * frame position the loop aims for. */
static int poll_shape(Run *run, PollShape *shape)
{
    uint8_t b0 = byte_at(run, 0), b1 = byte_at(run, 1), b2 = byte_at(run, 2);
    if (b1 != 0x12 || b2 != 0x42)
        return 0;
    if (b0 == 0xAD) {
        *shape = (PollShape){3, 42, 306941};
        return 1;
    }
    if (b0 == 0xAF) {
        *shape = (PollShape){4, 48, 306947};
        return 1;
    }
    return 0;
}

/* Whole periods of `span`, added to m. */
static uint64_t whole_periods(uint64_t m, uint64_t span, uint64_t period)
{
    return m + span - span % period;
}

/* The master clock to jump to, or 0 for none. f is the frame position of
 * the machine's line and dot (a console reset restarts them while the
 * master clock goes on). */
static uint64_t jump_target(const SnesMachine *mach, uint8_t branch_op, const PollShape *s, uint64_t m, uint64_t f)
{
    const unsigned v = mach->v;
    if (branch_op == 0x10 && v >= 1 && v <= 224) {
        if (mach->virq_enable && v < mach->vtime && mach->vtime <= 224) {
            const uint64_t irq_at = (uint64_t)mach->vtime * SNES_CLOCKS_PER_LINE;
            if (f >= irq_at)
                return 0;
            const uint64_t d = irq_at - f - 1;
            return d >= s->period ? whole_periods(m, d, s->period) : 0;
        }
        if (f + s->period > VBLANK_START || f > s->goal)
            return 0;
        return whole_periods(m, s->goal - f, s->period);
    }
    if (branch_op == 0x30 && v >= 225 && v <= 261 &&
        !(mach->virq_enable && v <= mach->vtime && mach->vtime < SNES_LINES_PER_FRAME)) {
        if (f + s->period > SNES_CLOCKS_PER_FRAME)
            return 0;
        return whole_periods(m, SNES_CLOCKS_PER_FRAME - f, s->period);
    }
    return 0;
}

/* The skip goes to the sound module in chunks; what is left after the last
 * chunk stays pending for the next flush. */
static void feed_sound(CpuState *cpu, uint64_t skip)
{
    uint64_t rest = g_interp_bus.pending_apu_clocks + skip;
    for (int k = 0; k < APU_CHUNKS && rest; k++) {
        const uint64_t chunk = rest < APU_CHUNK ? rest : APU_CHUNK;
        g_interp_bus.pending_apu_clocks = chunk;
        interp_apu_flush(cpu);
        rest -= chunk;
    }
    g_interp_bus.pending_apu_clocks = rest;
}

void ff_vblank_jump(Run *run)
{
    InterpCpu *r = &run->r;
    CpuState *cpu = run->cpu;
    SnesMachine *mach = g_snes;
    if (!mach || r->i || g_bridge.deadline)
        return;
    const uint32_t at = run_pbpc(r);
    if (!is_poll_site(at))
        return;
    if (g_ff.vff_log)
        fprintf(stderr, "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
                (int)snes_frame, (unsigned)at, (unsigned long long)cpu->master_clock,
                (unsigned long long)(cpu->master_clock % SNES_CLOCKS_PER_FRAME), mach->v, mach->h,
                (unsigned long long)mach->master_clock, (unsigned long long)g_interp_bus.pending_apu_clocks);
    if (g_ff.no_vblank || snes_frame <= 10 || mach->hirq_enable)
        return;
    PollShape shape;
    if (!poll_shape(run, &shape))
        return;
    const uint64_t m = cpu->master_clock;
    snes_catch_up(mach, m);
    const uint64_t f = (uint64_t)mach->v * SNES_CLOCKS_PER_LINE + mach->h;
    const uint64_t target = jump_target(mach, byte_at(run, shape.branch_offset), &shape, m, f);
    if (target <= m)
        return;
    const uint64_t skip = target - m;
    if (g_ff.vff_log)
        fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n", (int)snes_frame,
                (unsigned)at, (unsigned long long)m, mach->v, mach->h, (unsigned long long)skip,
                (unsigned long long)target, (unsigned long long)skip);
    feed_sound(cpu, skip);
    cpu->master_clock = target;
    snes_catch_up(mach, target);
}
