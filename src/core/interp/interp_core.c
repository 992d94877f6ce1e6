/* runOpcode, reset, saved form and the process-wide statistics. */
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/interp/interp_cpu.h"
#include "core/interp/interp_internal.h"
#include "core/state/le_bytes.h"
#include "platform/posix/env_switches.h"

/* Steps a processor record and keeps the statistics. runOpcode settles stop, wait and interrupts
   first, then fetches one opcode, lets interp_execute run it and adds its cycles to the totals and
   to the page it came from. The counters and profiles are statics, so every record adds to the
   same ones. cpu_reset gives a record its starting registers, and cpu_serialize moves them to or
   from a stream. */
static InterpProfiles g_profiles;
static uint64_t g_total_insns;
static uint64_t g_total_cycles;
static uint32_t g_last_opcode_addr;
static uint32_t g_call_count;
static uint32_t g_hist_counter;

/* Environment switches, read once; -1 until read. */
static int g_phase_ms = -1;
static int g_opcode_hist = -1;

static int switch_on(const char *name)
{
    const char *v = plat_env_switch(name);
    return v && v[0] && v[0] != '0';
}

InterpProfiles *interp_profiles_mut(void)
{
    return &g_profiles;
}

const InterpProfiles *interp_profiles(void)
{
    return &g_profiles;
}

uint64_t interp_total_instructions(void)
{
    return g_total_insns;
}

uint64_t interp_total_cycles(void)
{
    return g_total_cycles;
}

uint32_t interp_last_opcode_address(void)
{
    return g_last_opcode_addr;
}

uint64_t cpu_clock_ns(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

unsigned runOpcode(InterpCpu *c)
{
    c->cycles = 0;
    if (g_phase_ms < 0)
        g_phase_ms = plat_env_switch("ORVANE_PHASE_MS") != NULL;
    if (g_phase_ms && (++g_call_count & 7) == 0) {
        uint32_t addr = ((uint32_t)c->pb << 16) | c->pc;
        /* The product keeps 32 bits and the shift leaves the top 12, so the bucket is 0 to 4095,
           within INTERP_PC_BUCKETS. Addresses may share a bucket; last_addr holds the latest. */
        uint32_t bucket = (uint32_t)(addr * 2654435761u) >> 20;
        g_profiles.pc_samples[bucket].hits++;
        g_profiles.pc_samples[bucket].last_addr = addr;
        g_profiles.pc_sample_total++;
    }
    if (c->stopped)
        return 1;
    /* A wanted IRQ ends the wait even while c->i masks it; execution then goes on with the next
       opcode. */
    if (c->waiting) {
        if (!c->nmi_wanted && !c->irq_wanted)
            return 1;
        c->waiting = 0;
    }
    /* NMI goes first and leaves a wanted IRQ pending. interp_enter_interrupt adds one cycle to the
       7, so an entry returns 8; it is not counted in the totals. */
    if (c->nmi_wanted) {
        c->nmi_wanted = 0;
        c->cycles = 7;
        interp_enter_interrupt(c, 0xFFEA);
        return c->cycles;
    }
    if (!c->i && c->irq_wanted) {
        c->irq_wanted = 0;
        c->cycles = 7;
        interp_enter_interrupt(c, 0xFFEE);
        return c->cycles;
    }

    uint32_t at = ((uint32_t)c->pb << 16) | c->pc;
    uint8_t op = c->read(c->context, at);
    c->pc = (uint16_t)(c->pc + 1);
    g_last_opcode_addr = at;
    c->cycles = interp_base_cycles[op];

    if (g_opcode_hist < 0)
        g_opcode_hist = switch_on("ORVANE_INTERP_OPCODE_HIST");
    if (g_opcode_hist && (g_hist_counter++ & 63) == 0) {
        uint64_t t0 = cpu_clock_ns();
        interp_execute(c, op, at);
        uint64_t dt = cpu_clock_ns() - t0;
        /* Capped before the cast below, which would otherwise keep just the low 32 bits. */
        if (dt > 0xFFFFFFFFull)
            dt = 0xFFFFFFFFull;
        g_profiles.opcode_count[op]++;
        g_profiles.opcode_ns[op] += (uint32_t)dt;
    } else {
        interp_execute(c, op, at);
    }

    unsigned cyc = c->cycles ? c->cycles : 1;
    g_total_insns++;
    g_total_cycles += cyc;
    InterpPageProfile *pg = &g_profiles.pages[at >> 8];
    pg->cycles += cyc;
    pg->count++;
    return cyc;
}

/* The callbacks must be set beforehand, because PC is loaded through c->read from $FFFC.
   brk_report and pea_clear_y keep their values. */
void cpu_reset(InterpCpu *c)
{
    c->a = c->x = c->y = 0;
    c->s = 0x0100;
    c->d = 0;
    c->pb = 0;
    c->db = 0;
    c->c = c->z = c->v = c->n = c->dec = 0;
    c->i = c->m = c->xf = c->e = 1;
    c->irq_wanted = c->nmi_wanted = 0;
    c->waiting = c->stopped = 0;
    c->cycles = 0;
    uint16_t lo = c->read(c->context, 0xFFFC);
    c->pc = (uint16_t)(lo | (c->read(c->context, 0xFFFD) << 8));
}

void cpu_serialize(InterpCpu *c, StateStream *s)
{
    uint8_t b[INTERP_SAVED_SIZE];
    uint16_t *words[6] = {&c->a, &c->x, &c->y, &c->s, &c->pc, &c->d};
    for (int k = 0; k < 6; k++)
        le_put16(b + k * 2, *words[k]);
    /* Two bank bytes and 14 flags fill offsets 12 to 27, after the 12 bytes of words. The flags
       array below must keep the same order. */
    const uint8_t bytes[16] = {c->pb,      c->db, c->c,  c->z,       c->v,       c->n,      c->i,       c->dec,
                               c->xf,      c->m,  c->e,  c->irq_wanted, c->nmi_wanted, c->waiting, c->stopped, c->brk_report};
    memcpy(b + 12, bytes, sizeof bytes);
    /* b is filled before the transfer so that a writing stream has the registers to take; with a
       reading one, the code below loads them back from b. */
    s->transfer(s, b, sizeof b);
    if (!state_stream_is_reading(s))
        return;
    for (int k = 0; k < 6; k++)
        *words[k] = le_get16(b + k * 2);
    c->pb = b[12];
    c->db = b[13];
    uint8_t *flags[14] = {&c->c, &c->z, &c->v, &c->n, &c->i, &c->dec, &c->xf, &c->m, &c->e,
                          &c->irq_wanted, &c->nmi_wanted, &c->waiting, &c->stopped, &c->brk_report};
    for (int k = 0; k < 14; k++)
        *flags[k] = b[14 + k] ? 1 : 0;
    /* keep the register invariants whatever the stream held */
    if (c->e)
        c->m = c->xf = 1;
    if (c->xf) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
}

void cpu_set_brk_report(InterpCpu *c, int on)
{
    if (c)
        c->brk_report = on ? 1 : 0;
}
