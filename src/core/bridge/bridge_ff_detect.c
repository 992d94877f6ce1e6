/* Stable-poll and quiescence detection: a slice whose whole processor state
 * comes back to one recorded a few steps earlier is waiting. With no bus
 * write and no volatile read in between it ends early (quiescent); with only
 * volatile reads of the title's listed addresses in between, the loop's
 * recorded timing is replayed up to the deadline (stable poll). */
#include <string.h>

#include "chips/apu/module/apu.h"
#include "core/bridge/bridge_ff.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"

/* Takes a snapshot of the processor before each step, hashes it into one of 64 buckets and
   compares it with earlier snapshots there. Snapshots sit in a ring indexed by step number, and
   each bucket keeps a bit mask of the ring slots it owns. A match inherits the older snapshot's
   repeat counts plus one, and a count of two is needed before anything is skipped. Replay reads
   the timing ring with the same step index, so both rings must still hold the whole loop. */
#define HASH_K 0x9E3779B97F4A7C15ull
#define MAX_DISTANCE 256
/* In steps. A loop's slots are read back by step number, so it has to fit in the history ring. */
#define MAX_REPLAY_LOOP 32

static void record_step(const Run *run, uint64_t j, IdleRecord *rec)
{
    const InterpCpu *r = &run->r;
    rec->quiescent_repeats = 0;
    rec->stable_repeats = 0;
    rec->addr = run_pbpc(r);
    rec->a = r->a;
    rec->x = r->x;
    rec->y = r->y;
    rec->s = r->s;
    rec->d = r->d;
    rec->db = r->db;
    rec->pb = r->pb;
    rec->c = r->c;
    rec->z = r->z;
    rec->v = r->v;
    rec->n = r->n;
    rec->i = r->i;
    rec->dec = r->dec;
    rec->m = r->m;
    rec->xf = r->xf;
    rec->e = r->e;
    rec->bus_writes = g_interp_bus.bus_writes;
    rec->volatile_reads = g_interp_bus.volatile_reads;
    rec->volatile_unlisted = g_interp_bus.volatile_reads_unlisted;
    rec->non_memory = g_interp_bus.non_memory_reads;
    rec->step = (int32_t)j;
}

/* bus_writes and the unlisted count are mixed in, so a write or an unlisted read usually moves an
   otherwise equal state to another bucket. volatile_reads is left out because a listed poll raises
   it on each pass and its states would then rarely meet. */
static unsigned bucket_of(const IdleRecord *rec)
{
    uint64_t h = (((uint64_t)rec->a << 32) | ((uint64_t)rec->x << 16) | rec->y) ^ ((uint64_t)rec->addr * HASH_K);
    h = (h * HASH_K) ^ (((uint64_t)rec->s << 32) | ((uint64_t)rec->d << 16) | ((uint64_t)rec->db << 8) | rec->pb);
    const uint64_t flags = (uint64_t)rec->xf << 56 | (uint64_t)rec->m << 48 | (uint64_t)rec->dec << 40 |
                           (uint64_t)rec->i << 32 | (uint64_t)rec->n << 24 | (uint64_t)rec->v << 16 |
                           (uint64_t)rec->z << 8 | rec->c;
    h = (h * HASH_K) ^ flags;
    h = (h * HASH_K) ^ rec->e;
    h = (h * HASH_K) ^ rec->bus_writes;
    h = (h * HASH_K) ^ rec->volatile_unlisted;
    /* The top six bits give 0-63, one of the 64 masks. */
    return (unsigned)((h * HASH_K) >> 58);
}

static int same_state(const IdleRecord *a, const IdleRecord *b)
{
    /* Equal bus_writes means no counted write happened between the two snapshots. The read
       counters may differ here; the caller compares them. */
    return a->addr == b->addr && a->a == b->a && a->x == b->x && a->y == b->y && a->s == b->s && a->d == b->d &&
           a->db == b->db && a->pb == b->pb && a->c == b->c && a->z == b->z && a->v == b->v && a->n == b->n &&
           a->i == b->i && a->dec == b->dec && a->m == b->m && a->xf == b->xf && a->e == b->e &&
           a->bus_writes == b->bus_writes;
}

static int listed(uint32_t addr)
{
    for (int k = 0; k < g_interp_listed_count; k++)
        if (((g_interp_listed[k] ^ addr) & 0x7FFFFF) == 0)
            return 1;
    return 0;
}

static int hdma_to_sensitive_port(const SnesMachine *m)
{
    if (!m->dma)
        return 0;
    for (int k = 0; k < 8; k++) {
        const DmaChannel *ch = &m->dma->channels[k];
        /* The B address is an offset from $2100, and $2180-$2183 is the work-RAM port. A transfer
           unit can span four registers, so one starting at $7D already reaches $80 and could
           change memory under the loop. */
        if (ch->hdma_enabled && !ch->terminated && ch->b_addr >= 0x7D && ch->b_addr <= 0x83)
            return 1;
    }
    return 0;
}

/* Whether the loop of length L that began at `slot` may be replayed. */
static int replay_allowed(const Run *run, const IdleRecord *slot, int32_t loop)
{
    const SnesMachine *m = g_snes;
    if (!m)
        return 0;
    const int irqs_on = m->hirq_enable || m->virq_enable;
    if (!run->r.i && irqs_on)
        return 0;
    const Cartridge *cart = m->cart;
    /* These chips run alongside the CPU and could change what the loop polls, which a replay of
       recorded timing wouldn't notice. */
    if (cart && (cart->gsu || cart->cx4 || cart->sa1))
        return 0;
    if (hdma_to_sensitive_port(m))
        return 0;
    int any_listed = 0, all_masked = 1;
    for (int32_t k = 0; k < loop; k++) {
        const IdleRecord *rec = &run->idle.slots[(uint32_t)(slot->step + k) % INTERP_IDLE_HISTORY];
        any_listed |= listed(rec->addr);
        all_masked &= rec->i != 0;
    }
    return any_listed && (all_masked || !irqs_on);
}

static void load_registers(InterpCpu *r, const IdleRecord *rec)
{
    r->pb = rec->pb;
    r->pc = (uint16_t)rec->addr;
    r->a = rec->a;
    r->x = rec->x;
    r->y = rec->y;
    r->s = rec->s;
    r->d = rec->d;
    r->db = rec->db;
    r->c = rec->c;
    r->z = rec->z;
    r->v = rec->v;
    r->n = rec->n;
    r->i = rec->i;
    r->dec = rec->dec;
    r->m = rec->m;
    r->xf = rec->xf;
    r->e = rec->e;
}

/* Repeats the loop's recorded timing, entry after entry, until the deadline
 * or the step cap, then continues from the state recorded where it
 * stopped. */
static int replay(Run *run, const IdleRecord *slot, int32_t loop, uint64_t j, uint64_t cap, int32_t *result)
{
    CpuState *cpu = run->cpu;
    const Cartridge *cart = g_snes ? g_snes->cart : NULL;
    const int sa1_board = cart && cart->mapper == CART_SA1 && cart->sa1;
    const int fed = !(!apu_continuous_clock() && apu_guest_sync_active() && sa1_board);
    const uint64_t threshold = interp_apu_flush_threshold();
    uint32_t s = (uint32_t)slot->step % INTERP_IDLE_HISTORY;
    /* With the cap already reached nothing is replayed, and the run leaves with the state of the
       loop's first step. */
    int cap_reached = j >= cap;
    for (uint64_t k = 0; !cap_reached;) {
        /* Tested before each entry, so the clock can pass the deadline by less than one step's
           time, as it would when interpreted. */
        if (g_bridge.deadline && cpu->master_clock >= g_bridge.deadline)
            break;
        const TimingEntry *t = &run->timing[s];
        cpu->cpu_cycles += t->cyc;
        cpu->master_clock += t->delta;
        snes_account_refresh();
        cpu->open_bus = t->open_bus;
        if (fed) {
            g_interp_bus.pending_apu_clocks += t->delta;
            if (g_interp_bus.pending_apu_clocks >= threshold) {
                /* The machine is brought to the current clock before the sound module is fed.
                   Clocks below the threshold stay pending for a later flush. */
                cpu->aux_clock = cpu->master_clock;
                if (g_snes)
                    snes_catch_up(g_snes, cpu->master_clock);
                interp_apu_flush(cpu);
            }
        }
        k++;
        /* Entry k belongs to step k modulo the loop length: with the match at step 100 and a
           length of 3, k = 4 uses step 101. */
        s = (uint32_t)(slot->step + (int64_t)(k % (uint64_t)loop)) % INTERP_IDLE_HISTORY;
        cap_reached = j + k >= cap;
    }
    const IdleRecord *at = &run->idle.slots[s];
    /* The snapshot in slot s was taken before that step ran, so it's the exact state to resume
       from. It must be loaded before either exit hands the registers back. */
    load_registers(&run->r, at);
    ff_catch_up(cpu);
    if (cap_reached) {
        *result = run_cap_exit(run, 0);
        return FF_EXIT;
    }
    return ff_exit(run, at->addr, INTERP_REASON_DEADLINE, result);
}

static void store(IdleHistory *h, const IdleRecord *rec, unsigned bucket, uint64_t j)
{
    const unsigned slot = (unsigned)(j % INTERP_IDLE_HISTORY);
    /* The slot's old bucket must give up its bit first, or it would go on pointing at a snapshot
       that hashes elsewhere. One bit per slot also limits the ring to 64 entries. */
    if (h->tags[slot] != INTERP_IDLE_NO_TAG)
        h->masks[h->tags[slot]] &= ~(1ull << slot);
    h->tags[slot] = (uint8_t)bucket;
    h->masks[bucket] |= 1ull << slot;
    h->slots[slot] = *rec;
}

int ff_idle_detect(Run *run, uint64_t j, uint64_t cap, int32_t *result)
{
    IdleHistory *h = &run->idle;
    IdleRecord rec;
    record_step(run, j, &rec);
    const unsigned bucket = bucket_of(&rec);
    int stable_tested = 0;
    /* Visits the bucket's slots from the lowest bit up, dropping one each time (binary 1010
       becomes 1000). This is slot order, not age, so the match found may lie several passes back. */
    for (uint64_t mask = h->masks[bucket]; mask; mask &= mask - 1) {
        const IdleRecord *slot = &h->slots[__builtin_ctzll(mask)];
        /* Slots never filled in this run hold step 0 and are skipped, which also rules out the
           real step 0 as a match. */
        if (slot->step == 0 || (int64_t)rec.step - slot->step > MAX_DISTANCE || !same_state(slot, &rec))
            continue;
        if (!stable_tested && g_interp_listed_count > 0 && slot->volatile_unlisted == rec.volatile_unlisted &&
            slot->non_memory == rec.non_memory) {
            stable_tested = 1;
            rec.stable_repeats = slot->stable_repeats + 1;
            const int32_t loop = rec.step - slot->step;
            /* The deadline is required because it tells replay how far to go. The length may cover
               several passes of the real loop, which is still valid as both ends are the same
               state. */
            if (rec.stable_repeats >= 2 && g_bridge.deadline && loop >= 1 && loop <= MAX_REPLAY_LOOP &&
                replay_allowed(run, slot, loop))
                return replay(run, slot, loop, j, cap, result);
        }
        /* Counts only when no volatile read at all came in between; then nothing the loop itself
           reads or writes can make it leave. */
        if (slot->volatile_reads == rec.volatile_reads)
            rec.quiescent_repeats = slot->quiescent_repeats + 1;
        /* The first match that passes the checks above settles the step: if its count is too low,
           the other slots aren't tried. */
        if (rec.quiescent_repeats < 2)
            break;
        return ff_exit(run, rec.addr, INTERP_REASON_QUIESCENT, result);
    }
    /* Stored only after the search, so a snapshot can't match itself, and with its new repeat
       counts for later steps to build on. */
    store(h, &rec, bucket, j);
    return FF_CONTINUE;
}
