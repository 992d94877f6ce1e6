/* Site records with their index, work-RAM routines and cost samples. */
#include <stdlib.h>
#include <string.h>

#include "core/coverage/coverage_internal.h"
#include "core/cpu/cpu_state.h"
#include "core/runtime/game_info.h"
#include "core/hash/hash.h"

/* Keeps three kinds of records in g_coverage: sites, work-RAM routines and cost samples. Sites sit
   in a growing array found through a separate hash index, costs sit directly in a hash table, and
   routines fill a fixed array searched in order. The index and the cost table are allocated on
   first use, and what finds no room is counted instead of stored. The first note of a site with a
   negative mode also writes its journal line; later ones only change its counters. */
#define SLOT_MASK (COVERAGE_TABLE_SLOTS - 1u)
#define COST_PROBES 32

static uint32_t site_hash(uint32_t site, uint32_t target, uint8_t entry, uint8_t kind)
{
    uint32_t h = target * (uint32_t)-34383;
    h ^= (uint32_t)entry << 8;
    h ^= kind;
    h ^= site;
    /* The mask replaces a modulo, which works only when COVERAGE_TABLE_SLOTS is a power of two. */
    return h & SLOT_MASK;
}

static int grow_sites(void)
{
    CoverageCapture *c = &g_coverage;
    if (c->site_capacity >= COVERAGE_SITE_MAX)
        return 0;
    int32_t cap = c->site_capacity ? c->site_capacity * 2 : 256;
    if (cap > COVERAGE_SITE_MAX)
        cap = COVERAGE_SITE_MAX;
    /* realloc may move the array, so site pointers taken earlier can go stale while indexes stay
       valid. On failure the old array remains in use. */
    CoverageSite *grown = realloc(c->sites, (size_t)cap * sizeof *grown);
    if (!grown)
        return 0;
    c->sites = grown;
    c->site_capacity = cap;
    return 1;
}

/* Index of the tuple's record, creating it; -1 when there is no room. */
static int find_or_add_site(uint32_t site, uint32_t target, uint8_t entry, uint8_t kind, int *created)
{
    CoverageCapture *c = &g_coverage;
    *created = 0;
    uint32_t slot = site_hash(site, target, entry, kind);
    for (uint32_t probe = 0; probe < COVERAGE_TABLE_SLOTS; probe++, slot = (slot + 1) & SLOT_MASK) {
        /* The index holds the record number plus one, so record 0 is stored as 1 and 0 marks an
           empty slot, as calloc delivers it. Records are not removed, so the first empty slot
           proves that the tuple is new. */
        uint32_t v = c->site_index[slot];
        if (v == 0)
            break;
        const CoverageSite *s = &c->sites[v - 1];
        if (s->site_pc24 == site && s->target_pc24 == target && s->entry == entry && s->site_kind == kind)
            return (int)(v - 1);
    }
    /* After a full lap the slot is back at its start and still taken, which means the table is
       full of other tuples. */
    if (c->site_index[slot] != 0)
        return -1;
    if (c->distinct_sites >= c->site_capacity && !grow_sites())
        return -1;
    int idx = c->distinct_sites++;
    CoverageSite *s = &c->sites[idx];
    memset(s, 0, sizeof *s);
    s->site_pc24 = site;
    s->target_pc24 = target;
    s->entry = entry;
    s->site_kind = kind;
    const char *reason = recomp_coverage_resolve_entry(site, target);
    size_t n = 0;
    for (; reason[n] && n < sizeof s->fallback_reason - 1; n++) {
        unsigned char ch = (unsigned char)reason[n];
        s->fallback_reason[n] = (ch < 32 || ch == '"' || ch == '\\' || ch >= 127) ? '_' : (char)ch;
    }
    s->fallback_reason[n] = 0;
    s->first_frame = s->last_frame = (int32_t)snes_frame;
    c->site_index[slot] = (uint32_t)idx + 1;
    *created = 1;
    return idx;
}

int recomp_coverage_note_site(uint32_t site, uint32_t target, uint8_t entry, uint8_t kind, int32_t mode)
{
    CoverageCapture *c = &g_coverage;
    if (!recomp_coverage_enabled())
        return -1;
    if (!c->site_index)
        c->site_index = calloc(COVERAGE_TABLE_SLOTS, sizeof *c->site_index);
    if (!c->site_index) {
        c->overflowed_tuples++;
        return -1;
    }
    int created;
    int idx = find_or_add_site(site, target, entry, kind, &created);
    if (idx < 0) {
        c->overflowed_tuples++;
        return -1;
    }
    /* A mode of zero or more only makes sure that the record exists; a negative one also counts a
       pending hit. */
    if (mode >= 0)
        return idx;
    CoverageSite *s = &c->sites[idx];
    s->pending_hits++;
    s->sequence = recomp_coverage_next_sequence();
    if (!(s->flags & COVERAGE_SITE_JOURNALED)) {
        /* The flag is set before the write, so a site whose journal line fails is not retried;
           journal_write_failures counts the loss. The head prints the sequence just given to the
           site, so both numbers agree. */
        s->flags |= COVERAGE_SITE_JOURNALED;
        recomp_coverage_journal_site(idx);
    }
    return idx;
}

int recomp_coverage_site_observed(int index, uint64_t sequence, int32_t frame)
{
    CoverageCapture *c = &g_coverage;
    if (index < 0 || index >= c->distinct_sites)
        return 0;
    CoverageSite *s = &c->sites[index];
    s->observed_hits++;
    s->sequence = sequence;
    s->last_frame = frame;
    c->total_tier_hits++;
    /* The result is 1 for the first observed hit of a site and 0 for later hits or a bad index.
       This flag is separate from COVERAGE_SITE_JOURNALED, so the discovery line does not use it
       up. */
    if (s->flags & COVERAGE_SITE_BRIDGE_JOURNALED)
        return 0;
    s->flags |= COVERAGE_SITE_BRIDGE_JOURNALED;
    return 1;
}

void recomp_coverage_journal_site(int index)
{
    CoverageCapture *c = &g_coverage;
    if (index < 0 || index >= c->distinct_sites)
        return;
    FILE *j = recomp_coverage_journal(snes_game_title());
    if (!j) {
        c->journal_write_failures++;
        return;
    }
    coverage_write_head(j, "discovery", snes_game_title());
    fputs("\"row\":", j);
    coverage_write_site_row(j, &c->sites[index]);
    fputs("}\n", j);
    if (ferror(j))
        c->journal_write_failures++;
}

/* 512 bytes of work RAM from entry on, wrapping inside the bank; read
 * straight from work RAM so that no I/O side effect can happen. */
static void copy_routine(uint32_t entry, uint8_t out[COVERAGE_RAM_BYTES])
{
    const uint8_t *wram = g_cpu.wram;
    /* Bit 16 of entry picks the 64 KB half: bank 0x7E gives base 0 and 0x7F gives 0x10000. Only
       the low 16 bits advance, so entry 0x7EFFFF continues at offset 0, not in bank 0x7F. */
    uint32_t base = ((entry >> 16) & 1u) << 16;
    for (uint32_t i = 0; i < COVERAGE_RAM_BYTES; i++)
        out[i] = wram ? wram[base + ((entry + i) & 0xFFFFu)] : 0;
}

void recomp_coverage_note_ram_routine(uint32_t entry, uint32_t caller, uint8_t entry_byte)
{
    CoverageCapture *c = &g_coverage;
    uint32_t bank = (entry >> 16) & 0xFFu;
    if (bank != 0x7E && bank != 0x7F)
        return;
    RamRoutine *r = NULL;
    for (int i = 0; i < c->routine_count; i++)
        if (c->routines[i].entry_pc24 == entry && c->routines[i].entry == entry_byte)
            r = &c->routines[i];
    if (!r) {
        if (c->routine_count >= COVERAGE_RAM_ROUTINES) {
            c->routines_overflow++;
            return;
        }
        r = &c->routines[c->routine_count++];
        memset(r, 0, sizeof *r);
        r->entry_pc24 = entry;
        r->first_caller = caller;
        r->entry = entry_byte;
        r->first_frame = (int32_t)snes_frame;
        copy_routine(entry, r->bytes);
        r->hash = fnv1a32(r->bytes, COVERAGE_RAM_BYTES);
    } else if (!r->nondeterministic && (r->hits < 64 || r->hits % 256 == 0)) {
        /* Copying and hashing cost time, so the bytes are looked at again only while hits is below
           64 and then at 256, 512 and so on. Once marked, a routine is no longer checked, and its
           stored bytes and hash keep the first state seen. */
        uint8_t now[COVERAGE_RAM_BYTES];
        copy_routine(entry, now);
        if (fnv1a32(now, COVERAGE_RAM_BYTES) != r->hash || r->likely_len != 0)
            r->nondeterministic = 1;
    }
    r->hits++;
}

void recomp_coverage_cost_sample_proc(uint8_t processor, uint32_t target, uint8_t mx, uint8_t emulation,
                                      uint32_t cycles)
{
    CoverageCapture *c = &g_coverage;
    if (!recomp_coverage_enabled())
        return;
    if (!c->costs)
        c->costs = calloc(COVERAGE_TABLE_SLOTS, sizeof *c->costs);
    if (!c->costs) {
        c->dropped_cost_samples++;
        return;
    }
    /* The sum may wrap, since only the masked low bits choose the slot. With target 0, mx 3 and
       emulation 0 it is 51 for processor 0 and 148 for processor 1. */
    uint32_t h = (uint32_t)mx * 17u + emulation - target * 34383u;
    if (processor)
        h += (uint32_t)processor * 97u;
    for (int probe = 0; probe < COST_PROBES; probe++) {
        CoverageCost *slot = &c->costs[(h + (uint32_t)probe) & SLOT_MASK];
        /* Slots are not freed, so an unused one within the probe range shows that the key is new,
           and it is claimed in place. When all 32 probed slots hold other keys, the sample is
           dropped even if the table has room elsewhere. */
        if (!slot->used) {
            slot->used = 1;
            slot->target_pc24 = target;
            slot->mx = mx;
            slot->emulation = emulation;
            slot->processor = processor;
        } else if (slot->target_pc24 != target || slot->mx != mx || slot->emulation != emulation ||
                   slot->processor != processor) {
            continue;
        }
        slot->count++;
        slot->cycles += cycles;
        return;
    }
    c->dropped_cost_samples++;
}

void recomp_coverage_cost_sample(uint32_t target, uint8_t mx, uint8_t emulation, uint32_t cycles)
{
    recomp_coverage_cost_sample_proc(0, target, mx, emulation, cycles);
}

int32_t recomp_coverage_distinct_sites(void) { return g_coverage.distinct_sites; }
uint64_t recomp_coverage_overflowed_tuples(void) { return g_coverage.overflowed_tuples; }
int recomp_coverage_ram_routine_count(void) { return g_coverage.routine_count; }
uint64_t recomp_coverage_ram_routines_overflow(void) { return g_coverage.routines_overflow; }
uint64_t recomp_coverage_dropped_cost_samples(void) { return g_coverage.dropped_cost_samples; }

const CoverageSite *recomp_coverage_site(int index)
{
    /* The pointer lasts only until grow_sites next moves the array; hold on to the index instead. */
    return index >= 0 && index < g_coverage.distinct_sites ? &g_coverage.sites[index] : NULL;
}

const RamRoutine *recomp_coverage_ram_routine(int index)
{
    return index >= 0 && index < g_coverage.routine_count ? &g_coverage.routines[index] : NULL;
}
