/* The D9 wait: the title's two-instruction loop LDA dp ; BEQ back, which
 * waits for its V-IRQ handler to make a work-RAM byte non-zero, simulated
 * pass by pass without the interpreter. The sound module is not fed here;
 * the flush at an exit hands over what was pending before. */
#include "core/bridge/bridge_ff.h"
#include "core/machine/snes_machine.h"

/* Without an interrupt the wait gives up after this many master clocks and
 * leaves the loop to the interpreter for the rest of the run. */
#define D9_GIVE_UP_CLOCKS (2ull * SNES_CLOCKS_PER_FRAME)

/* The four bytes of the loop, read once per process through the bridge's
 * read callback. */
static int guard_matches(Run *run)
{
    IdleLoopTable *t = &g_idle_loops;
    if (t->d9_guard_ok < 0) {
        const uint32_t bank = t->d9_loop & 0xFF0000;
        int ok = 1;
        for (int k = 0; k < 4; k++)
            ok &= run->r.read(run->cpu, bank | (uint16_t)(t->d9_loop + k)) == t->d9_guard[k];
        t->d9_guard_ok = ok;
    }
    return t->d9_guard_ok;
}

static int applies(Run *run)
{
    const IdleLoopTable *t = &g_idle_loops;
    const InterpCpu *r = &run->r;
    const SnesMachine *m = g_snes;
    if (!t->d9_loop || run->d9_off || !m || !run->cpu->wram)
        return 0;
    const uint16_t load = (uint16_t)t->d9_loop;
    if (r->i || !r->m || r->e || r->d != 0 || r->pb != (uint8_t)(t->d9_loop >> 16))
        return 0;
    if (r->pc != load && r->pc != (uint16_t)(load + 2))
        return 0;
    if (!m->virq_enable || m->vtime != t->d9_vtime)
        return 0;
    return guard_matches(run);
}

/* One instruction's time at 6 master clocks per cycle. */
static void pass_time(CpuState *cpu, unsigned cycles)
{
    cpu->cpu_cycles += cycles;
    cpu->master_clock += 6u * cycles;
    ff_catch_up(cpu);
}

static int deadline_reached(const CpuState *cpu)
{
    return g_bridge.deadline && cpu->master_clock >= g_bridge.deadline;
}

/* The branch with the flags of the load: taken back to the load, or on to
 * the instruction after the loop, which ends the step. */
static int branch(Run *run, uint16_t load)
{
    InterpCpu *r = &run->r;
    if (r->z) {
        r->pc = load;
        pass_time(run->cpu, 3);
        return FF_CONTINUE;
    }
    r->pc = (uint16_t)(load + 4);
    pass_time(run->cpu, 2);
    return FF_STEP_DONE;
}

int ff_d9_wait(Run *run, int32_t *result)
{
    if (!applies(run))
        return FF_CONTINUE;
    const IdleLoopTable *t = &g_idle_loops;
    InterpCpu *r = &run->r;
    CpuState *cpu = run->cpu;
    const SnesMachine *m = g_snes;
    const uint16_t load = (uint16_t)t->d9_loop;
    const uint64_t give_up = cpu->master_clock + D9_GIVE_UP_CLOCKS;
    for (;;) {
        /* I is clear throughout: the loop never changes it */
        if (m->irq_line)
            return ff_exit(run, run_pbpc(r), INTERP_REASON_D9_IRQ, result);
        if (deadline_reached(cpu))
            return ff_exit(run, run_pbpc(r), INTERP_REASON_D9_DEADLINE, result);
        if (cpu->master_clock >= give_up) {
            run->d9_off = 1;
            return FF_CONTINUE;
        }
        if (r->pc != load) {
            if (branch(run, load) == FF_STEP_DONE)
                return FF_STEP_DONE;
            continue;
        }
        /* the load, straight from work RAM: no bus callback, no counters */
        cpu->cpu_cycles += 3;
        cpu->master_clock += 18;
        const uint8_t byte = cpu->wram[t->d9_byte];
        r->a = (uint16_t)((r->a & 0xFF00) | byte);
        r->z = byte == 0;
        r->n = byte >> 7;
        ff_catch_up(cpu);
        const uint32_t at_branch = (t->d9_loop & 0xFF0000) | (uint16_t)(load + 2);
        if (m->irq_line || deadline_reached(cpu)) {
            r->pc = (uint16_t)(load + 2);
            return ff_exit(run, at_branch, m->irq_line ? INTERP_REASON_D9_IRQ : INTERP_REASON_D9_DEADLINE, result);
        }
        if (branch(run, load) == FF_STEP_DONE)
            return FF_STEP_DONE;
    }
}
