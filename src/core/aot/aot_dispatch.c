/* Body table lookup, work-RAM guard and bounce. */
#include <stdio.h>

#include "core/aot/aot.h"
#include "core/hash/hash.h"

/* Finds the recompiled body for a guest address and runs it if that is still valid. recomp_bounce
   looks up the address, picks the variant for the current M and X flags, and, for work RAM,
   compares a hash of the live bytes with the recorded one. When that yields nothing, the FastROM
   mirror address is tried. The tables are borrowed from generated code, so they must outlive their
   use and be sorted by ascending address, which nothing here checks. */
static const AotEntry *g_rows;
static uint32_t g_row_count;
static const AotGuard *g_guards;
static uint32_t g_guard_count;

RecompGuardSite recomp_guard_sites[RECOMP_GUARD_SITES];
int recomp_guard_site_used;
uint64_t recomp_bounce_hits;
uint64_t recomp_bounce_misses;

void recomp_aot_set_tables(const AotEntry *rows, uint32_t count, const AotGuard *guards, uint32_t guard_count)
{
    g_rows = rows;
    /* A null table gets a count of 0, so the searches end without touching it. */
    g_row_count = rows ? count : 0;
    g_guards = guards;
    g_guard_count = guards ? guard_count : 0;
}

const AotEntry *recomp_aot_find(uint32_t addr)
{
    uint32_t lo = 0, hi = g_row_count;
    /* The match, if there is one, lies in [lo, hi). For rows $10, $20, $30 and a search for $30,
       mid is 1, lo becomes 2, and mid 2 hits. */
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (g_rows[mid].addr == addr)
            return &g_rows[mid];
        if (g_rows[mid].addr < addr)
            lo = mid + 1;
        else
            hi = mid;
    }
    return NULL;
}

/* Matches a guard's start address only; an address inside its guarded range is not found. */
const AotGuard *recomp_guard_find(uint32_t addr)
{
    uint32_t lo = 0, hi = g_guard_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (g_guards[mid].addr == addr)
            return &g_guards[mid];
        if (g_guards[mid].addr < addr)
            lo = mid + 1;
        else
            hi = mid;
    }
    return NULL;
}

uint64_t recomp_guard_site_count(uint32_t addr)
{
    for (int k = 0; k < recomp_guard_site_used; k++)
        if (recomp_guard_sites[k].addr == addr)
            return ++recomp_guard_sites[k].count;
    if (recomp_guard_site_used < RECOMP_GUARD_SITES) {
        RecompGuardSite *s = &recomp_guard_sites[recomp_guard_site_used++];
        s->addr = addr;
        s->count = 1;
        return 1;
    }
    /* table full: later addresses share the first record */
    return ++recomp_guard_sites[0].count;
}

int recomp_ram_guard_check(CpuState *cpu, uint32_t addr)
{
    addr &= 0xFFFFFF;
    uint8_t bank = (uint8_t)(addr >> 16);
    /* Only banks $7E and $7F are hashed; bodies elsewhere pass at once. A result of 0 lets the
       body run, 1 refuses it. */
    if (bank != 0x7E && bank != 0x7F)
        return 0;
    const AotGuard *g = recomp_guard_find(addr);
    uint32_t got = 0;
    if (g) {
        uint32_t h = FNV1A32_OFFSET;
        for (uint32_t k = 0; k < g->len; k++) {
            /* The cast wraps the address within its bank, so a range running past $FFFF continues
               at $0000. */
            uint8_t b = cpu_read8(cpu, bank, (uint16_t)(addr + k));
            h = fnv1a32_continue(h, &b, 1);
        }
        if (h == g->hash)
            return 0;
        got = h;
    }
    uint64_t n = recomp_guard_site_count(addr);
    /* True only for powers of two, so the message appears at counts 1, 2, 4, 8 and so on, and a
       busy site cannot flood the log. */
    if ((n & (n - 1)) == 0) {
        if (g)
            fprintf(stderr,
                    "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot (expected FNV %08X, "
                    "got %08X); running interpreter floor [x%llu]\n",
                    (unsigned)addr, (unsigned)g->hash, (unsigned)got, (unsigned long long)n);
        else
            fprintf(stderr,
                    "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running "
                    "interpreter floor [x%llu]\n",
                    (unsigned)addr, (unsigned long long)n);
        fflush(stderr);
    }
    return 1;
}

AotBody recomp_aot_body_for(CpuState *cpu, uint32_t addr)
{
    const AotEntry *e = recomp_aot_find(addr);
    if (!e)
        return NULL;
    /* M set and X clear gives index 2. A null slot means there is no body for those register
       widths. */
    AotBody b = e->bodies[(cpu->m ? 2 : 0) + (cpu->xf ? 1 : 0)];
    if (b && recomp_ram_guard_check(cpu, addr))
        return NULL;
    return b;
}

/* The body at addr, or at its other half when addr is a FastROM mirror. */
static AotBody body_or_mirror(CpuState *cpu, uint32_t addr)
{
    AotBody b = recomp_aot_body_for(cpu, addr);
    if (!b && cart_is_fastrom_mirror(addr))
        b = recomp_aot_body_for(cpu, addr ^ 0x800000);
    return b;
}

/* Runs the same guard as a bounce, so merely asking can raise a site's count and print a message. */
int recomp_has_aot_body(CpuState *cpu, uint32_t addr)
{
    return body_or_mirror(cpu, addr & 0xFFFFFF) != NULL;
}

uint8_t recomp_aot_entry_flag(uint32_t addr)
{
    addr &= 0xFFFFFF;
    const AotEntry *e = recomp_aot_find(addr);
    if (e)
        return e->flag;
    /* Without a machine or cartridge the mirror rule cannot be consulted, so the other half is
       tried for whatever address was given. */
    if (!g_snes || !g_cart || cart_is_fastrom_mirror(addr)) {
        e = recomp_aot_find(addr ^ 0x800000);
        if (e)
            return e->flag;
    }
    return 0;
}

int32_t recomp_bounce(CpuState *cpu, uint32_t addr, uint8_t entry_kind)
{
    AotBody b = body_or_mirror(cpu, addr & 0xFFFFFF);
    if (!b) {
        /* A miss returns 0 just like a normal return; recomp_has_aot_body tells the two apart
           beforehand. */
        recomp_bounce_misses++;
        return 0;
    }
    recomp_bounce_hits++;
    /* Set before the call because the body may read it on entry, as recomp_stack_push does through
       g_cpu. */
    cpu->entry_kind = entry_kind;
    return b(cpu);
}
