/* Process-wide histories of the bridge: recent steps, control transfers and
 * resume-address writes, with their dumps. */
#include <stdio.h>

#include "core/bridge/bridge.h"
#include "core/bridge/bridge_internal.h"
#include "core/runtime/game_info.h"

/* Keeps three fixed-size rings of interpreter events and prints them for diagnosis: executed
   steps, control transfers and writes of the resume address. Each ring is paired with a 64-bit
   running total; the total modulo the ring size picks the slot to write, and readers use the same
   arithmetic to turn an absolute index into a slot or to learn that it has been overwritten.
   Records are stamped with snes_frame, and resume records also sample the nesting counters in
   g_bridge. One combined dump is also published through a function pointer that a constructor
   fills in. */
static InterpStepRecord g_steps[INTERP_RECENT_STEPS];
static uint64_t g_step_total;
static InterpEdgeRecord g_edges[INTERP_EDGE_HISTORY];
static uint64_t g_edge_total;
static InterpResumeRecord g_resumes[INTERP_RESUME_HISTORY];
static uint64_t g_resume_total;

void (*interp_recent_dump_hook)(int count, FILE *out);

void interp_register_recent_dump(void)
{
    interp_recent_dump_hook = interp_dump_recent;
}

/* Runs when the program is loaded, before main, so no start-up code has to call it. Another
   constructor must not count on the hook being set already. */
__attribute__((constructor)) static void publish_recent_dump(void)
{
    interp_register_recent_dump();
}

void interp_note_step(uint32_t addr, uint16_t s, uint8_t opcode)
{
    InterpStepRecord *r = &g_steps[g_step_total % INTERP_RECENT_STEPS];
    r->addr = addr & 0xFFFFFF;
    r->frame = (int32_t)snes_frame;
    r->s = s;
    r->opcode = opcode;
    r->spare = 0;
    g_step_total++;
}

/* A repeat of one of the eight newest transfers only raises that record's count and last frame, so
   a short loop does not flush older history. The folded record keeps its place, stack pointer and
   opcode from the first time. */
void interp_note_edge(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s)
{
    from &= 0xFFFFFF;
    to &= 0xFFFFFF;
    /* Limits the search to records that exist: with a total of 3, k runs from 1 to 3 and visits
       indices 2, 1 and 0. */
    uint64_t look = g_edge_total < 8 ? g_edge_total : 8;
    for (uint64_t k = 1; k <= look; k++) {
        InterpEdgeRecord *e = &g_edges[(g_edge_total - k) % INTERP_EDGE_HISTORY];
        if (e->to == to && e->from == from && e->kind == kind) {
            e->count++;
            e->last_frame = (int32_t)snes_frame;
            return;
        }
    }
    InterpEdgeRecord *e = &g_edges[g_edge_total % INTERP_EDGE_HISTORY];
    e->from = from;
    e->to = to;
    e->first_frame = e->last_frame = (int32_t)snes_frame;
    e->count = 1;
    e->s = s;
    e->kind = kind;
    e->opcode = opcode;
    g_edge_total++;
}

void interp_append_resume_record(uint32_t previous, uint32_t next, uint16_t s, uint8_t reason, uint8_t action)
{
    InterpResumeRecord *r = &g_resumes[g_resume_total % INTERP_RESUME_HISTORY];
    r->previous = previous & 0xFFFFFF;
    r->next = next & 0xFFFFFF;
    r->frame = (int32_t)snes_frame;
    r->s = s;
    r->reason = reason;
    r->action = action;
    /* Only the low 8 bits of both counters are kept. */
    r->depth = (uint8_t)g_bridge.depth;
    r->sched = (uint8_t)g_bridge.sched_count;
    g_resume_total++;
}

void interp_note_resume(uint32_t addr, uint8_t reason, uint16_t s)
{
    /* Must come before the assignment, because the record takes the old resume address as its
       previous value. */
    interp_append_resume_record(g_bridge.resume_pc, addr, s, reason, INTERP_ACTION_SET);
    g_bridge.resume_pc = addr;
}

uint64_t interp_edge_total(void) { return g_edge_total; }
uint64_t interp_resume_total(void) { return g_resume_total; }
uint64_t interp_step_total(void) { return g_step_total; }

const InterpEdgeRecord *interp_edge_at(uint64_t index)
{
    /* The index counts from the first record of the process. With a ring of N and a total of N+5,
       indices 5 to N+4 are held and 4 gives NULL. */
    if (index >= g_edge_total || g_edge_total - index > INTERP_EDGE_HISTORY)
        return NULL;
    return &g_edges[index % INTERP_EDGE_HISTORY];
}

const InterpResumeRecord *interp_resume_at(uint64_t index)
{
    if (index >= g_resume_total || g_resume_total - index > INTERP_RESUME_HISTORY)
        return NULL;
    return &g_resumes[index % INTERP_RESUME_HISTORY];
}

/* A request below 1 or above what the ring holds means everything held: with 10 records in a
   larger ring, 4 gives 4, while 0 and 50 give 10. */
static int dump_count(int n, uint64_t total, uint64_t ring)
{
    uint64_t most = total < ring ? total : ring;
    if (n >= 1 && (uint64_t)n <= most)
        return n;
    return (int)most;
}

const char *interp_edge_kind_name(unsigned kind)
{
    static const char *const names[] = {"?", "branch", "jump", "call", "return", "vector", "external", "aot_call", "entry"};
    return kind <= 8 ? names[kind] : "?";
}

static const char *reason_name(unsigned reason)
{
    static const char *const names[] = {
        "irq_pending", "deadline",       "d9_irq",       "d9_deadline",     "quiescent",  "stable_poll",
        "joypad_wait", "nested_handoff", "yield_flag",   "wai",             "deadline_unwind", "yield_unwind",
        "yield_primitive", "step_cap",   "external",     "rollback"};
    return reason <= 15 ? names[reason] : "?";
}

static const char *action_name(unsigned action)
{
    static const char *const names[] = {"set", "unwind_arm", "unwind_consume", "restore"};
    return action <= 3 ? names[action] : "?";
}

void interp_dump_edges(int n, FILE *out)
{
    if (!out)
        out = stderr;
    int count = dump_count(n, g_edge_total, INTERP_EDGE_HISTORY);
    fprintf(out, "[interp_edges] last %d control transfers (of %llu recorded):\n", count,
            (unsigned long long)g_edge_total);
    /* Prints oldest first; count is at most the total, so the subtraction cannot wrap. */
    for (uint64_t k = g_edge_total - (uint64_t)count; k < g_edge_total; k++) {
        const InterpEdgeRecord *e = &g_edges[k % INTERP_EDGE_HISTORY];
        fprintf(out, "  f%-6d..%-6d %-8s $%06X -> $%06X op=%02X sp=%04X x%u\n", (int)e->first_frame,
                (int)e->last_frame, interp_edge_kind_name(e->kind), (unsigned)e->from, (unsigned)e->to,
                (unsigned)e->opcode, (unsigned)e->s, (unsigned)e->count);
    }
}

void interp_dump_resume(int n, FILE *out)
{
    if (!out)
        out = stderr;
    int count = dump_count(n, g_resume_total, INTERP_RESUME_HISTORY);
    fprintf(out, "[interp_resume] last %d resume-PC writes (of %llu total):\n", count,
            (unsigned long long)g_resume_total);
    for (uint64_t k = g_resume_total - (uint64_t)count; k < g_resume_total; k++) {
        const InterpResumeRecord *r = &g_resumes[k % INTERP_RESUME_HISTORY];
        fprintf(out, "  f%-6d %-15s %-14s $%06X -> $%06X sp=%04X depth=%d sched=%d\n", (int)r->frame,
                reason_name(r->reason), action_name(r->action), (unsigned)r->previous, (unsigned)r->next,
                (unsigned)r->s, (int)r->depth, (int)r->sched);
    }
}

void interp_dump_recent(int n, FILE *out)
{
    if (!out)
        out = stderr;
    int count = dump_count(n, g_step_total, INTERP_RECENT_STEPS);
    fprintf(out, "[interp_recent] last %d interp steps (of %llu total):\n", count, (unsigned long long)g_step_total);
    for (uint64_t k = g_step_total - (uint64_t)count; k < g_step_total; k++) {
        const InterpStepRecord *r = &g_steps[k % INTERP_RECENT_STEPS];
        fprintf(out, "  f%-6d $%06X op=%02X sp=%04X\n", (int)r->frame, (unsigned)r->addr, (unsigned)r->opcode,
                (unsigned)r->s);
    }
    /* Edges get a quarter of the request, so 512 steps bring 128 edges. A request of 3 would
       divide to 0, which dump_count reads as everything, so n itself is passed. */
    interp_dump_edges(n / 4 >= 1 ? n / 4 : n, out);
    interp_dump_resume(64, out);
}

void interp_trace_bail(uint32_t entry, const InterpPathEntry *path, int k, const InterpPathEntry *spin, long total)
{
    fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", (unsigned)entry, total);
    fprintf(stderr, "[interp_trace] entry path:\n");
    for (int i = 0; i < k && i < 8; i++)
        fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, (unsigned)path[i].addr, (unsigned)path[i].opcode);
    long shown = total < 48 ? total : 48;
    fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", shown);
    for (long i = total - shown; i < total; i++)
        if (spin) {
            /* The spin buffer is a ring of 256: with a total of 300, steps 252 to 299 are shown
               and step 256 comes from slot 0. */
            const InterpPathEntry *e = &spin[i % 256];
            fprintf(stderr, "    $%06X op=$%02X\n", (unsigned)e->addr, (unsigned)e->opcode);
        }
}
