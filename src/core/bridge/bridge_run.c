/* The bridge loop: one interpreted step at a time, with bounces into
 * recompiled bodies, yields, deadlines and the poll gate. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/bridge/bridge_internal.h"
#include "core/bridge/bridge_run.h"
#include "core/bridge/interp_game.h"
#include "chips/apu/module/apu.h"
#include "chips/sdd1/sdd1.h"
#include "core/coverage/coverage.h"
#include "core/runtime/game_info.h"
#include "platform/posix/env_switches.h"

/* ---- once-read switches ---- */

static int g_switches_read;
/* Steps a run may take before it is cut off. Some runs restart their count on progress, so for
   them it bounds steps without progress. */
static uint64_t g_step_cap;
static int g_no_pollgate;
static int g_trace;
static int g_watch_set;
static unsigned long g_watch_lo, g_watch_hi;
static long g_watch_frame = -1;
/* Kept apart from g_switches_read because bounce_forced_off reads its switch by itself, on first
   use. */
static int g_bounce_read;
static int g_bounce_off;
static unsigned g_cap_reports;
static unsigned g_nlr_reports;
static uint32_t g_last_diag_addr;
static long g_pctrace;
static int g_dtrace;
static int g_xce_trace;
static int g_c2watch;
static int g_trap_badpb;
static int g_yield_diag;
static int g_cyc_watch;
static unsigned long g_cyc_lo, g_cyc_hi;
/* Line budgets for the traces. They last for the whole process: resetting the switches does not
   refill them. */
static unsigned g_low_exec_lines;
static unsigned g_cop_lines;
static unsigned g_yield_diag_lines;
static unsigned g_c2w_lines;
static uint32_t g_coverage_samples;
static time_t g_coverage_last_second;
static time_t g_coverage_export_stamp;
static int g_coverage_stamp_set;

/* Unset, empty or starting with 0 means off. Switches tested against NULL in read_switches differ:
   their mere presence turns them on, even with the value 0. */
static int switch_on(const char *name)
{
    const char *v = plat_env_switch(name);
    return v && v[0] && v[0] != '0';
}

static void read_switches(void)
{
    if (g_switches_read)
        return;
    g_switches_read = 1;
    const char *cap = plat_env_switch("ORVANE_INTERP_STEP_CAP");
    /* Unset gives 2000000. Text without a number and negative values become 0 and are then raised
       to the floor of 1000, as is 500; the loop therefore gets a cap of at least 1000. */
    if (!cap) {
        g_step_cap = 2000000;
    } else {
        char *end;
        unsigned long long v = strtoull(cap, &end, 10);
        if (end == cap || cap[0] == '-')
            v = 0;
        g_step_cap = v < 1000 ? 1000 : (uint64_t)v;
    }
    g_no_pollgate = switch_on("ORVANE_NO_POLLGATE");
    g_trace = plat_env_switch("ORVANE_INTERP_TRACE") != NULL;
    const char *w = plat_env_switch("ORVANE_IBRWATCH");
    /* Both ends of the range must parse, or the watch stays off. */
    g_watch_set = w && sscanf(w, "%lx-%lx", &g_watch_lo, &g_watch_hi) == 2;
    const char *wf = plat_env_switch("ORVANE_IBRWATCH_FRAME");
    /* Base 0 accepts decimal as well as 0x numbers; a negative frame means every frame. */
    g_watch_frame = wf && wf[0] ? strtol(wf, NULL, 0) : -1;
    const char *pc = plat_env_switch("ORVANE_INTERP_PCTRACE");
    g_pctrace = pc ? strtol(pc, NULL, 10) : 0;
    if (g_pctrace < 0)
        g_pctrace = 0;
    g_dtrace = plat_env_switch("ORVANE_INTERP_DTRACE") != NULL;
    g_xce_trace = plat_env_switch("ORVANE_XCE_TRACE") != NULL;
    g_c2watch = plat_env_switch("ORVANE_C2WATCH") != NULL;
    g_trap_badpb = plat_env_switch("ORVANE_TRAP_BADPB") != NULL;
    g_yield_diag = plat_env_switch("ORVANE_YIELD_DIAG") != NULL;
    const char *cw = plat_env_switch("ORVANE_CYC_WATCH");
    g_cyc_watch = cw && cw[0] && sscanf(cw, "%lx-%lx", &g_cyc_lo, &g_cyc_hi) == 2;
}

/* Makes the next run read the environment again, and passes the reset on to the bus, registry and
   fast-forward switches. The step cap and trace flag keep their old values until that read
   replaces them. */
void interp_bridge_reset_switches(void)
{
    g_switches_read = 0;
    g_bounce_read = 0;
    g_watch_set = 0;
    g_watch_frame = -1;
    g_pctrace = 0;
    g_dtrace = g_xce_trace = g_c2watch = g_trap_badpb = g_yield_diag = g_cyc_watch = 0;
    interp_bus_reset_switches();
    interp_registry_reset_switches();
    interp_ff_reset_switches();
}

static int bounce_forced_off(void)
{
    if (!g_bounce_read) {
        g_bounce_read = 1;
        const char *v = plat_env_switch("ORVANE_LLE_BOUNCE");
        g_bounce_off = v && v[0] == '0';
    }
    return g_bounce_off;
}

/* ---- frame names ---- */

#define FRAME_NAME_SLOTS 4096u
/* Entries are not removed or changed once used, so a name pointer handed to the recompiler's stack
   stays valid. */
typedef struct FrameName {
    uint8_t used;
    uint32_t addr;
    char name[20];
} FrameName;
static FrameName g_frame_names[FRAME_NAME_SLOTS];

/* Gives each start address one lasting name through an open-addressed table. The probe starts at
   minus 1615 times the address, modulo 4096, and moves up one slot at a time: address 1 starts at
   slot 2481, then 2482. Unsigned wrap does no harm because 4096 divides 2^32. */
static const char *frame_name(uint32_t a)
{
    for (uint32_t i = 0; i < FRAME_NAME_SLOTS; i++) {
        FrameName *f = &g_frame_names[(uint32_t)(i - 1615u * a) % FRAME_NAME_SLOTS];
        /* With no removals, the first unused slot proves that the address is not in the table, so
           it can be claimed here. */
        if (!f->used) {
            f->used = 1;
            f->addr = a;
            snprintf(f->name, sizeof f->name, "interp@$%06X", (unsigned)a);
            return f->name;
        }
        if (f->addr == a)
            return f->name;
    }
    return "interp@(table full)";
}

/* ---- register transfer ---- */

void cpu_copy_to_state(const InterpCpu *r, CpuState *cpu)
{
    cpu->a = r->a;
    cpu->x = r->x;
    cpu->y = r->y;
    cpu->s = r->s;
    cpu->d = r->d;
    cpu->db = r->db;
    cpu->pb = r->pb;
    cpu->c = r->c;
    cpu->z = r->z;
    cpu->v = r->v;
    cpu->n = r->n;
    cpu->i = r->i;
    cpu->dec = r->dec;
    cpu->xf = r->xf;
    cpu->m = r->m;
    cpu->e = r->e;
    cpu->p = (uint8_t)(r->n << 7 | r->v << 6 | r->m << 5 | r->xf << 4 | r->dec << 3 | r->i << 2 | r->z << 1 | r->c);
}

/* Reloads the registers after a hook or recompiled body has worked on the CPU state. PC is not
   part of it, so callers keep or set r->pc themselves. Flags come from the separate fields, not
   from the packed p, and are cut to one bit. */
static void read_back(InterpCpu *r, const CpuState *cpu)
{
    r->a = cpu->a;
    r->x = cpu->x;
    r->y = cpu->y;
    r->s = cpu->s;
    r->d = cpu->d;
    r->db = cpu->db;
    r->pb = cpu->pb;
    r->c = cpu->c & 1;
    r->z = cpu->z & 1;
    r->v = cpu->v & 1;
    r->n = cpu->n & 1;
    r->i = cpu->i & 1;
    r->dec = cpu->dec & 1;
    r->xf = cpu->xf & 1;
    r->m = cpu->m & 1;
    r->e = cpu->e & 1;
}

/* ---- helpers ---- */

static inline uint32_t pbpc(const InterpCpu *r)
{
    return ((uint32_t)r->pb << 16) | r->pc;
}

/* Ignores bit 23, so $808000 and $008000 count as the same place, as with mirrored banks. */
static inline int same23(uint32_t a, uint32_t b)
{
    return ((a ^ b) & 0x7FFFFF) == 0;
}

static void note_site(uint32_t at, uint32_t target, uint8_t kind, uint8_t m, uint8_t x, uint8_t e)
{
    if (!recomp_coverage_enabled())
        return;
    /* Packs the register widths into one number: M and X set give 3, and emulation mode adds 4. */
    uint8_t entry = (uint8_t)(m * 2 + x + e * 4);
    int idx = recomp_coverage_note_site(at, target, entry, kind, 1);
    if (idx < 0)
        return;
    /* The journal gets the site only when the observation call answers nonzero. */
    if (recomp_coverage_site_observed(idx, recomp_coverage_next_sequence(), (int32_t)snes_frame))
        recomp_coverage_journal_site(idx);
    recomp_coverage_note_ram_routine(target, at, entry);
}

static void coverage_cost(uint32_t at, uint8_t m, uint8_t x, uint8_t e, unsigned cyc)
{
    if (!recomp_coverage_enabled())
        return;
    recomp_coverage_cost_sample(at, (uint8_t)(m * 2 + x), e, cyc);
    /* The wall clock is looked at once per 16384 samples, which keeps time() out of the path of
       each instruction. */
    if (++g_coverage_samples % 16384 != 0)
        return;
    time_t now = time(NULL);
    /* The first look only starts the interval, so the manifest is not exported until more than
       four seconds have passed since then. */
    if (!g_coverage_stamp_set) {
        g_coverage_stamp_set = 1;
        g_coverage_export_stamp = now;
    }
    if (now != g_coverage_last_second) {
        g_coverage_last_second = now;
        recomp_coverage_flush_journal();
    }
    if (now - g_coverage_export_stamp > 4) {
        recomp_coverage_export_manifest(snes_game_title());
        g_coverage_export_stamp = now;
    }
}

/* Published instruction lengths with 8-bit immediates, widened by M and X. */
static uint16_t insn_length(uint8_t op, const InterpCpu *r)
{
    uint16_t len = interp_op_length[op];
    switch (op) {
    /* Immediates that follow the accumulator width: LDA #, 0xA9, takes 2 bytes with M set and 3
       with M clear. */
    case 0x09: case 0x29: case 0x49: case 0x69: case 0x89: case 0xA9: case 0xC9: case 0xE9:
        if (!r->m)
            len++;
        break;
    /* Immediates that follow the index width, which depends on X and not on M. */
    case 0xA0: case 0xA2: case 0xC0: case 0xE0:
        if (!r->xf)
            len++;
        break;
    default:
        break;
    }
    return len;
}

static uint8_t edge_kind(uint8_t op)
{
    switch (op) {
    case 0x00: case 0x02:
        return INTERP_EDGE_VECTOR;
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x80: case 0x82: case 0x90: case 0xB0: case 0xD0: case 0xF0:
        return INTERP_EDGE_BRANCH;
    case 0x20: case 0x22: case 0xFC:
        return INTERP_EDGE_CALL;
    case 0x40: case 0x60: case 0x6B:
        return INTERP_EDGE_RETURN;
    case 0x4C: case 0x5C: case 0x6C: case 0x7C: case 0xDC:
        return INTERP_EDGE_JUMP;
    default:
        /* A jump seen after an opcode that does not transfer control by itself, such as one caused
           by a hook's redirect. */
        return INTERP_EDGE_EXTERNAL;
    }
}

/* ---- one run ---- */

static void write_back(Run *run)
{
    run_write_back(run);
}

static int32_t finish(Run *run, int flush)
{
    return run_finish(run, flush);
}

/* Hands the resume address to the enclosing run one level up. */
static void arm_unwind(uint32_t addr, uint16_t s, uint8_t reason)
{
    interp_append_resume_record(g_bridge.unwind_armed ? g_bridge.unwind_resume : 0, addr, s, reason,
                                INTERP_ACTION_UNWIND_ARM);
    g_bridge.unwind_armed = 1;
    g_bridge.unwind_resume = addr;
    /* A run at depth 3 names depth 2 as the owner. When the recompiled body between them returns,
       the run at depth 2 finds its own depth here and takes the resume address; other depths pass
       the unwind on. */
    g_bridge.unwind_owner = g_bridge.depth - 1;
}

/* Poll-gate and joypad-wait exit. */
static int32_t bridge_exit(Run *run, uint32_t addr, uint8_t reason)
{
    /* A run with a nonzero mode leaves its resume address in g_bridge for whoever started it. A
       mode 0 run sits below recompiled code, so it must unwind to the enclosing run instead. */
    if (run->mode != 0)
        interp_note_resume(addr, reason, run->r.s);
    else
        arm_unwind(addr, run->r.s, reason);
    return finish(run, 1);
}

/* Peeks the byte `k` bytes from PC, wrapping inside the program bank. */
static uint8_t peek_pc(Run *run, int k)
{
    return interp_bus_peek8(run->cpu, ((uint32_t)run->r.pb << 16) | (uint16_t)(run->r.pc + k));
}

/* Compares registers, flags and the bus write count, so any bus write between two visits makes
   them differ. Address, step and non-memory reads are left to the caller. */
static int poll_equal(const PollRecord *a, const PollRecord *b)
{
    return a->a == b->a && a->x == b->x && a->y == b->y && a->s == b->s && a->d == b->d && a->db == b->db &&
           a->c == b->c && a->z == b->z && a->v == b->v && a->n == b->n && a->i == b->i && a->dec == b->dec &&
           a->m == b->m && a->xf == b->xf && a->e == b->e && a->bus_writes == b->bus_writes;
}

/* Returns 1 and sets *result when the gate ends the run. */
static int poll_gate(Run *run, uint32_t prev_addr, uint64_t j, int32_t *result)
{
    InterpCpu *r = &run->r;
    uint32_t at = pbpc(r);
    uint8_t op = interp_bus_peek8(run->cpu, at);
    uint16_t prev_pc = (uint16_t)prev_addr;
    /* Looks only at short backward transfers within one bank, the shape of a polling loop's head.
       From $8010 to $8005 the distance is 11 and passes; a branch to itself has distance 0 and
       does not. */
    if (r->pb == (uint8_t)(prev_addr >> 16) && prev_pc > r->pc && prev_pc - r->pc <= 64) {
        PollRecord rec = {at,    r->a, r->x, r->y, r->s, r->d,  r->db, r->c,
                          r->z,  r->v, r->n, r->i, r->dec, r->m, r->xf, r->e,
                          g_interp_bus.bus_writes, g_interp_bus.non_memory_reads, j};
        /* Step 0 marks an unused slot. A real record has a step of at least 1, since on the first
           pass the previous address equals the current one and the backward test fails. */
        int found = -1;
        for (int k = 0; k < 4; k++)
            if (run->polls[k].step != 0 && run->polls[k].addr == at)
                found = k;
        if (found >= 0) {
            PollRecord *slot = &run->polls[found];
            /* The same head was reached within 256 steps with equal registers, no bus write and no
               non-memory read in between, so the loop cannot end by its own work. If the step
               count was restarted after the record was taken, the unsigned difference wraps to a
               huge number, the test fails and the slot is refreshed. */
            if (j - slot->step <= 256 && poll_equal(slot, &rec) && slot->non_memory == rec.non_memory) {
                *result = bridge_exit(run, at, INTERP_REASON_STABLE_POLL);
                return 1;
            }
            *slot = rec;
        } else {
            /* Four loop heads are remembered; a fifth replaces the oldest insertion. */
            run->polls[run->poll_counter % 4] = rec;
            run->poll_counter++;
        }
    }
    /* Second kind of wait: a BEQ about to be taken, preceded by exactly these eight bytes and
       branching backward. The peeks start 8 bytes before PC. */
    if (op == 0xF0 && r->z) {
        static const uint8_t pattern[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
        int match = 1;
        for (int k = 0; k < 8 && match; k++)
            match = peek_pc(run, k - 8) == pattern[k];
        int8_t off = (int8_t)peek_pc(run, 1);
        if (match && off < 0) {
            /* Resumes at the branch target, not at the branch. With PC at $8010 and an offset of
               -10 this is $8008; the 16-bit cast keeps it inside the bank. */
            uint32_t target = ((uint32_t)r->pb << 16) | (uint16_t)(r->pc + 2 + off);
            *result = bridge_exit(run, target, INTERP_REASON_JOYPAD_WAIT);
            return 1;
        }
    }
    return 0;
}

/* A negative start is raised to 0. The range must lie within the last 256 steps, and the ring is
   filled only while tracing, so callers check g_trace first. */
static void print_prior(const Run *run, long from, long to)
{
    for (long k = from < 0 ? 0 : from; k < to; k++)
        fprintf(stderr, " $%06X/%02X", (unsigned)run->spin[k % 256].addr, (unsigned)run->spin[k % 256].opcode);
    fprintf(stderr, "\n");
}

/* Ends the process with status 43 after dumping the path and histories. The spin ring is empty
   unless tracing is on, so a total of 0 is passed then to print none of it. */
static void trap_bad_bank(Run *run, uint32_t at, uint8_t op)
{
    fprintf(stderr, "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X \xE2\x80\x94 corrupted "
                    "control transfer\n",
            (unsigned)(at >> 16), (unsigned)at, (unsigned)op, (int)snes_frame, run->r.s);
    int k = run->executed < 8 ? (int)run->executed : 8;
    interp_trace_bail(run->start, run->path, k, run->spin, g_trace ? run->executed : 0);
    interp_dump_recent(512, stderr);
    fflush(stderr);
    exit(43);
}

static void cap_exit_report(Run *run)
{
    InterpCpu *r = &run->r;
    uint32_t at = pbpc(r);
    int k = run->executed < 8 ? (int)run->executed : 8;
    /* Only the first 32 cap exits of the process get this summary. */
    if (g_cap_reports < 32) {
        g_cap_reports++;
        uint8_t op = interp_bus_peek8(run->cpu, at);
        /* Mode 0 runs have no yield flag of their own, so 0 is shown for them. */
        uint8_t flag = run->mode != 0 ? interp_bus_peek8(run->cpu, run->yield_flag_addr) : 0;
        fprintf(stderr,
                "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X flag=$%02X\n",
                (unsigned)run->start, (unsigned)at, (unsigned)op, r->m, r->xf, r->db, r->s, r->a, (unsigned)flag);
        fprintf(stderr, "[interp_cap] head:");
        for (int i = 0; i < k; i++)
            fprintf(stderr, " $%06X/%02X", (unsigned)run->path[i].addr, (unsigned)run->path[i].opcode);
        fprintf(stderr, "\n[interp_cap] edges:");
        uint64_t total = interp_edge_total();
        uint64_t n = total < 8 ? total : 8;
        for (uint64_t i = total - n; i < total; i++) {
            const InterpEdgeRecord *e = interp_edge_at(i);
            if (e)
                fprintf(stderr, " $%06X>$%06X(%s x%u)", (unsigned)e->from, (unsigned)e->to,
                        interp_edge_kind_name(e->kind), (unsigned)e->count);
        }
        fprintf(stderr, "\n");
    }
}

static void cap_exit_trace(Run *run)
{
    if (!g_trace)
        return;
    int k = run->executed < 8 ? (int)run->executed : 8;
    interp_trace_bail(run->start, run->path, k, run->spin, run->executed);
    interp_dump_edges(64, stderr);
    interp_dump_resume(32, stderr);
}

static void diag_line(Run *run)
{
    InterpCpu *r = &run->r;
    uint32_t at = pbpc(r);
    /* Stays quiet while runs keep stopping at the same address, so a hang gives one line and not
       one for each attempt. */
    if (at == g_last_diag_addr)
        return;
    g_last_diag_addr = at;
    uint8_t op = interp_bus_peek8(run->cpu, at);
    fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n",
            (unsigned)at, (unsigned)op, r->m, r->xf, r->db, r->a, r->x, r->y, r->s);
    if (op == 0xCD) {
        /* Operand bytes are low first: 34 12 gives $1234. */
        uint16_t operand = (uint16_t)(peek_pc(run, 1) | peek_pc(run, 2) << 8);
        fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand, cpu_read8(run->cpu, r->db, operand));
    }
}

/* Ends a run that used up its steps. The reports come before finish, while the run's state is
   still as the loop left it. An interrupt run leaves the resume address alone, so the interrupted
   program's own resume point is not overwritten. */
int32_t run_cap_exit(Run *run, int report)
{
    if (report)
        cap_exit_report(run);
    cap_exit_trace(run);
    if (!run->irq_mode)
        interp_note_resume(pbpc(&run->r), INTERP_REASON_STEP_CAP, run->r.s);
    finish(run, 1);
    diag_line(run);
    return INTERP_RESULT_BAIL;
}

/* Each pass first checks for reasons to stop, then tries fast-forwards, address hooks, the poll
   gate, yield points and the stop list, and only then executes one instruction, charges its time
   and handles calls and returns. Registers live in run->r and are written back to cpu before code
   outside the interpreter needs them, then read back if that code may have changed them. j counts
   passes toward the cap and can restart; run->executed counts real instructions and does not. */
static int32_t interp_bridge_run(Run *run, uint32_t *first_out, uint32_t *return_out, int32_t reset_after_bounce,
                                 const uint32_t *stops, int32_t stop_count)
{
    CpuState *cpu = run->cpu;
    InterpCpu *r = &run->r;
    const int32_t mode = run->mode;
    const int slice = mode == INTERP_MODE_SLICE;
    /* Any nonzero mode other than the slice value is itself the yield address that the loop
       watches for. */
    const int scheduler = mode != 0 && mode != INTERP_MODE_SLICE;

    memset(r, 0, sizeof *r);
    r->context = cpu;
    r->read = interp_bus_read8;
    r->write = interp_bus_write8;
    r->read16 = interp_bus_read16;
    r->write16 = interp_bus_write16;
    read_back(r, cpu);
    /* Set after read_back, because the bank of the start address takes precedence over the one in
       cpu. */
    r->pb = (uint8_t)(run->start >> 16);
    r->pc = (uint16_t)run->start;
    r->brk_report = 1;
    r->pea_clear_y = 1;

    read_switches();
    run->watched = g_watch_set && run->start >= g_watch_lo && run->start <= g_watch_hi &&
                   (g_watch_frame < 0 || g_watch_frame == (long)snes_frame);
    if (run->watched)
        fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", (int)snes_frame,
                (unsigned)run->start, run->exit_s, cpu->s);
    interp_note_edge(0, run->start, INTERP_EDGE_ENTRY, 0, r->s);
    interp_ff_run_start(run);
    const int wlog_state = plat_env_switch("ORVANE_WLOG_STATE") != NULL;
    const uint64_t cap = g_step_cap;
    const uint64_t threshold = interp_apu_flush_threshold();

    /* Last seen counts of bus writes and changed volatile reads; a slice treats a change in either
       as progress. */
    uint64_t noted_writes = g_interp_bus.bus_writes;
    uint64_t noted_changed = g_interp_bus.changed_volatile_reads;
    uint32_t prev_addr = run->start;
    /* Address where execution would go on without a jump. An instruction found anywhere else is
       recorded as a control transfer. */
    uint32_t expected = run->start;
    uint8_t prev_op = 0;
    uint64_t j = 0;

    while (j < cap) {
        snes_frame_exit_tick();
        /* Once the stack stands 3 or more bytes above its entry level, as at $1FF3 after entering
           at $1FF0, the interrupt run is taken to have left its frame. From then on a deadline or
           WAI ends it, as for a slice. */
        if (run->irq_mode && r->s > run->exit_s && r->s - run->exit_s >= 3)
            run->frame_left = 1;
        snes_account_refresh();
        if (g_pctrace > 0 && j % (uint64_t)g_pctrace == 0)
            fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", (long)j, (unsigned)pbpc(r), r->read(cpu, pbpc(r)));
        write_back(run);

        if (slice && j > 0 && !r->i && interp_game_irq_pending()) {
            interp_note_resume(pbpc(r), INTERP_REASON_IRQ_PENDING, r->s);
            return finish(run, 1);
        }
        /* A deadline of 0 means none is set. */
        if ((slice || (run->irq_mode && run->frame_left)) && g_bridge.deadline &&
            cpu->master_clock >= g_bridge.deadline) {
            interp_note_resume(pbpc(r), INTERP_REASON_DEADLINE, r->s);
            return finish(run, 1);
        }
        if (slice) {
            int32_t result;
            int ff = interp_ff_step(run, j, cap, &result);
            /* The fast-forward either ended the run with its own result, did the work of this
               pass, or left the instruction to be interpreted below. */
            if (ff == FF_EXIT)
                return result;
            if (ff == FF_STEP_DONE)
                goto end_of_step;
        }

        /* address hooks */
        int redirected = 0;
        /* Hooks run in registration order, and several may match one address; the first to
           redirect ends the search. */
        for (int k = 0; k < g_interp_hook_count && !redirected; k++) {
            if (!same23(g_interp_hooks[k].addr, pbpc(r)))
                continue;
            write_back(run);
            g_interp_redirect = 0;
            g_interp_hooks[k].hook(cpu, pbpc(r));
            uint16_t pc = r->pc;
            /* Picks up register changes made by the hook. PC is kept, so a hook moves it only
               through interp_request_redirect. */
            read_back(r, cpu);
            r->pc = pc;
            if (g_interp_redirect) {
                r->pb = g_interp_redirect_pb;
                r->pc = g_interp_redirect_pc;
                g_interp_redirect = 0;
                redirected = 1;
            }
        }
        /* The new address gets a full pass of its own, hooks included. This pass still counts, so
           hooks that redirect to each other forever end at the cap. */
        if (redirected)
            goto end_of_step;

        if (g_trace && run->executed > 0 && r->pc < 0x8000 &&
            (uint16_t)run->spin[(run->executed - 1) % 256].addr >= 0x8000 && g_low_exec_lines < 8) {
            g_low_exec_lines++;
            fprintf(stderr, "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:",
                    (unsigned)prev_addr, (unsigned)prev_op, (unsigned)pbpc(r), r->m, r->xf, r->db, r->s, r->a);
            print_prior(run, run->executed - 64, run->executed);
        }

        /* The gate serves scheduler runs, and mode 0 runs nested under one that has a yield
           address. */
        if (!g_no_pollgate &&
            (scheduler || (mode == 0 && g_bridge.sched_count > 0 && g_bridge.yield_addr != 0 && g_bridge.depth >= 2))) {
            int32_t result;
            if (poll_gate(run, prev_addr, j, &result))
                return result;
        }

        /* yield points */
        if (mode == 0 && g_bridge.sched_count > 0 && g_bridge.yield_addr != 0 && g_bridge.depth >= 2 &&
            same23(pbpc(r), (uint32_t)g_bridge.yield_addr)) {
            uint8_t flag = r->read(cpu, g_bridge.yield_flag_addr);
            if (flag == g_bridge.yield_value) {
                arm_unwind(pbpc(r), r->s, INTERP_REASON_NESTED_HANDOFF);
                if (run->watched)
                    fprintf(stderr, "[ibr] nested yield hand-off -> $%06X sp=$%04X flag=$%02X owner_depth=%d\n",
                            (unsigned)pbpc(r), r->s, flag, (int)g_bridge.unwind_owner);
                return finish(run, 1);
            }
        }
        if (scheduler && same23(pbpc(r), (uint32_t)mode)) {
            uint8_t flag = r->read(cpu, run->yield_flag_addr);
            uint32_t at = pbpc(r);
            /* LDA flag ; BNE -5 */
            const uint8_t loop[5] = {0xAD, (uint8_t)run->yield_flag_addr, (uint8_t)(run->yield_flag_addr >> 8), 0xD0,
                                     0xFB};
            int pattern = 1;
            for (int k = 0; k < 5 && pattern; k++)
                pattern = peek_pc(run, k) == loop[k];
            /* While the flag is not yet set, the waiting loop must read a single byte from the
               program bank, so the data bank and accumulator width are forced to suit it. */
            if (flag != run->yield_value && pattern) {
                r->db = r->pb;
                r->m = 1;
            }
            if (flag == run->yield_value) {
                interp_note_resume(at, INTERP_REASON_YIELD_FLAG, r->s);
                return finish(run, 1);
            }
            if (g_yield_diag && j > 16 && g_yield_diag_lines < 64) {
                g_yield_diag_lines++;
                fprintf(stderr, "[yield_diag] pc=$%06X flag=$%02X want=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X z=%u\n",
                        (unsigned)at, flag, run->yield_value, r->m, r->xf, r->db, r->s, r->a, r->z);
            }
            /* More than 16 passes in and still in the waiting loop with the flag unset: the run
               ends without writing a resume record here. */
            if (pattern && j > 16)
                return finish(run, 1);
        }

        /* stop list */
        for (int32_t k = 0; stops && k < stop_count; k++) {
            if (!same23(stops[k], pbpc(r)))
                continue;
            /* The state is flushed first because the recompiled body, if there is one, works on
               cpu. Its status is not used; the run counts as done either way. */
            finish(run, 1);
            if (recomp_has_aot_body(cpu, pbpc(r)))
                recomp_bounce(cpu, pbpc(r), 0);
            return INTERP_RESULT_DONE;
        }

        /* the instruction */
        {
            const uint32_t at = pbpc(r);
            const uint8_t op = r->read(cpu, at);
            interp_note_step(at, r->s, op);
            if (run->executed < 8) {
                run->path[run->executed].addr = at;
                run->path[run->executed].opcode = op;
            }
            if (g_trace) {
                run->spin[run->executed % 256].addr = at;
                run->spin[run->executed % 256].opcode = op;
            }
            if (g_trace && op == 0x02 && g_cop_lines < 8) {
                g_cop_lines++;
                fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", (unsigned)at, r->m,
                        r->xf, r->db, r->s, r->a);
                print_prior(run, run->executed - 16, run->executed);
            }
            if (g_xce_trace && op == 0xFB)
                fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)snes_frame, (unsigned)at, r->e, r->c, r->s);
            run->executed++;
            /* The first instruction is skipped because the entry edge already covers it. */
            if (at != expected && run->executed >= 2)
                interp_note_edge(prev_addr, at, edge_kind(prev_op), prev_op, r->s);
            /* Worked out before execution, since the instruction may change M or X and with them
               its apparent length. The offset wraps within the bank: two bytes on from $80FFFF is
               $800001. */
            const uint32_t fall = (at & 0xFF0000) | (uint16_t)(at + insn_length(op, r));
            if (g_c2watch && at >= 0xC2FC40 && at <= 0xC2FF00 && g_c2w_lines < 3000) {
                g_c2w_lines++;
                const Sdd1State *sdd1 = g_snes && g_snes->cart ? g_snes->cart->sdd1 : NULL;
                uint8_t b[4], reg[4];
                for (int k = 0; k < 4; k++) {
                    b[k] = cpu_read8(cpu, r->pb, (uint16_t)(r->pc + k));
                    reg[k] = sdd1 ? sdd1_read_register(sdd1, (uint16_t)(4 + k)) : 0xFF;
                }
                fprintf(stderr,
                        "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X "
                        "r4804=%02X r4805=%02X r4806=%02X r4807=%02X\n",
                        (int)snes_frame, (unsigned)at, r->m, r->xf, r->e, r->db, r->s, r->a, b[0], b[1], b[2], b[3],
                        reg[0], reg[1], reg[2], reg[3]);
            }
            /* Stops at the first instruction fetched from these banks when the cartridge does not
               back the address with code, while the histories still show how it got there. */
            if (g_trap_badpb && ((r->pb >= 0x40 && r->pb <= 0x7D) || r->pb >= 0xC0) &&
                !cart_backs_code(g_snes ? g_snes->cart : NULL, r->pb, r->pc))
                trap_bad_bank(run, at, op);
            const int is_call = op == 0x20 || op == 0x22 || op == 0xFC;
            const uint16_t call_len = op == 0x22 ? 4 : 3;
            /* Taken before execution so that the cost is filed under the widths and mode the
               instruction started with. */
            const uint8_t m0 = r->m, x0 = r->xf, e0 = r->e;

            /* Cleared after the opcode peek and the diagnostic reads above, so those are not
               charged to the instruction. */
            g_interp_bus.insn_bus_clocks = 0;
            g_interp_bus.insn_bus_accesses = 0;
            g_interp_bus.counting = 1;
            g_bridge.current_pc = at;
            if (wlog_state)
                write_back(run);
            cpu->aux_clock = cpu->master_clock;
            if (g_interp_step_observer)
                g_interp_step_observer(at, r->m, r->xf);
            if (g_interp_listed_count) {
                /* Raised only while a listed instruction executes; it is cleared again right after
                   runOpcode. */
                g_bridge.listed_flag = 0;
                for (int k = 0; k < g_interp_listed_count; k++)
                    if (same23(g_interp_listed[k], at))
                        g_bridge.listed_flag = 1;
            }
            if (g_pctrace > 0 && j < 4)
                fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", (long)j, (unsigned)at);
            const uint16_t d_before = r->d, s_before = r->s;
            unsigned cyc = runOpcode(r);
            if (g_pctrace > 0 && j < 4)
                fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", (long)j, (int)cyc, r->pb, r->pc);
            if (g_dtrace && r->d != d_before)
                fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n", (int)snes_frame,
                        (unsigned)at, op, d_before, r->d, s_before, r->s);
            g_bridge.listed_flag = 0;
            g_interp_bus.counting = 0;
            if (cyc < 1)
                cyc = 1;

            coverage_cost(at, m0, x0, e0, cyc);

            cpu->cpu_cycles += cyc;
            /* Cycles without a bus access cost 6 master clocks each. With 5 cycles and 4 accesses
               worth 32 clocks, the step costs 32 + 6 = 38. If accesses exceed cycles, the internal
               part counts as 0. */
            int64_t internal = (int64_t)cyc - (int64_t)g_interp_bus.insn_bus_accesses;
            uint64_t delta = g_interp_bus.insn_bus_clocks + 6u * (uint64_t)(internal > 0 ? internal : 0);
            cpu->master_clock += delta;
            snes_account_refresh();
            cpu->aux_clock = cpu->master_clock;
            if (g_snes) {
                /* The rest of the console is brought up to the new time before the coprocessors
                   run, and both before the next instruction can read them. */
                snes_catch_up(g_snes, cpu->master_clock);
                if (g_snes->cart)
                    cart_run_coprocessors(g_snes->cart, cpu->master_clock);
            }
            {
                Cartridge *cart = g_snes ? g_snes->cart : NULL;
                int sa1_board = cart && cart->mapper == CART_SA1 && cart->sa1;
                /* Sound processor time is gathered and flushed in batches once it reaches the
                   threshold. On an SA-1 board without the continuous clock, nothing is added while
                   guest sync is active. */
                if (!(sa1_board && !apu_continuous_clock() && apu_guest_sync_active()))
                    g_interp_bus.pending_apu_clocks += delta;
                if (g_interp_bus.pending_apu_clocks >= threshold)
                    interp_apu_flush(cpu);
            }
            run->timing[j % 64].delta = delta;
            run->timing[j % 64].cyc = (uint8_t)cyc;
            run->timing[j % 64].open_bus = cpu->open_bus;
            if (g_cyc_watch && at >= g_cyc_lo && at <= g_cyc_hi)
                fprintf(stderr,
                        "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u master_delta=%llu\n",
                        (int)snes_frame, (unsigned)at, op, (int)cyc, (unsigned)g_interp_bus.insn_bus_accesses,
                        (unsigned long long)g_interp_bus.insn_bus_clocks, (unsigned)(internal > 0 ? internal : 0),
                        (unsigned long long)delta);

            /* A write or a changed volatile read counts as progress: the sound processor is
               brought up to date and the step count restarts, so the cap stops only slices that go
               round without effect. */
            if (slice && (g_interp_bus.bus_writes != noted_writes || g_interp_bus.changed_volatile_reads != noted_changed)) {
                noted_writes = g_interp_bus.bus_writes;
                noted_changed = g_interp_bus.changed_volatile_reads;
                interp_apu_flush(cpu);
                j = 0;
            }

            /* The wait is ended at once. Slices, schedulers and interrupt runs that left their
               frame return to let time pass; other runs go straight on to the next instruction. */
            if (r->waiting) {
                r->waiting = 0;
                if (slice || scheduler || (run->irq_mode && run->frame_left)) {
                    g_bridge.wai_flag = 1;
                    interp_note_resume(pbpc(r), INTERP_REASON_WAI, r->s);
                    return finish(run, 1);
                }
            }
            /* RTI ends an interrupt run, whatever the stack level. */
            if (run->irq_mode && op == 0x40)
                return finish(run, 1);

            prev_addr = at;
            prev_op = op;
            expected = fall;
            if (j == 0 && first_out)
                *first_out = pbpc(r);

            /* Indirect jumps are followed by interpreting on. A target without a recompiled body
               is noted for coverage. */
            if (op == 0x6C || op == 0x7C || op == 0xDC) {
                write_back(run);
                if (!recomp_has_aot_body(cpu, pbpc(r)))
                    note_site(at, pbpc(r), 4, r->m, r->xf, r->e);
            }

            /* The call instruction has already run, so its return address is on the stack and PC
               is the target. Either the loop goes on into the target, or a recompiled body runs
               and PC is then set past the call. */
            if (is_call) {
                write_back(run);
                const uint32_t target = pbpc(r);
                /* The bounce switch affects only runs with a nonzero mode, while targets from the
                   environment or registration are interpreted in every mode. */
                int forced = (mode != 0 && bounce_forced_off()) || interp_forced_target_env(target);
                for (int k = 0; !forced && k < g_interp_forced_count; k++)
                    forced = same23(g_interp_forced[k], target);
                /* Asked once: a refused work-RAM body counts one refusal. */
                const int has_body = recomp_has_aot_body(cpu, target);
                if (forced || !has_body) {
                    if (!has_body)
                        note_site(at, target, 3, r->m, r->xf, r->e);
                    if (run->watched)
                        fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op,
                                (unsigned)at, (unsigned)target, r->s);
                } else {
                    if (g_interp_bus.pending_apu_clocks >= threshold)
                        interp_apu_flush(cpu);
                    /* Cleared while recompiled code runs and set again when it returns, so the
                       flag tells whether interpreted code is in control. */
                    g_bridge.inside = 0;
                    if (g_interp_call_observer)
                        g_interp_call_observer(target, r->m, r->xf);
                    interp_note_edge(at, target, INTERP_EDGE_AOT_CALL, op, r->s);
                    g_bridge.current_pc = 0;
                    const uint16_t s_pre = cpu->s;
                    /* The last argument is the size of the return address on the stack: 3 bytes
                       for JSL, 2 for the other calls. */
                    int32_t status = recomp_bounce(cpu, target, op == 0x22 ? 3 : 2);
                    g_bridge.inside = 1;
                    read_back(r, cpu);
                    if (run->watched)
                        fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n",
                                op, (unsigned)at, (unsigned)target, s_pre, (int)status, r->s);
                    const uint8_t extra = recomp_aot_entry_flag(target);
                    int continue_after = status == 0;
                    if (status != 0 && !g_bridge.unwind_armed) {
                        /* Signed distance above the entry stack level, taken modulo 65536: a stack
                           at $0001 with entry at $FFFF gives 2. In mode 0, a value of 1 or more
                           means the body also dropped this run's own frame. */
                        int16_t above = (int16_t)(uint16_t)(r->s - run->exit_s);
                        int above_frame = mode == 0 && above >= 1;
                        /* Status 1 with the frame intact carries on after the call like a normal
                           return. Otherwise the run must end. */
                        if (status != 1 || above_frame) {
                            /* A scheduler or slice has no recompiled caller to hand the early exit
                               to, so it ends here with a bail. */
                            if (mode != 0) {
                                if (g_nlr_reports < 8) {
                                    g_nlr_reports++;
                                    fprintf(stderr,
                                            "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X "
                                            "frame=%d site=$%06X sp_pre=$%04X sp=$%04X s_enter=$%04X - contained "
                                            "bail\n",
                                            (int)status, (unsigned)target, (int)snes_frame, (unsigned)at, s_pre, r->s,
                                            run->exit_s);
                                }
                                write_back(run);
                                interp_apu_flush(cpu);
                                return INTERP_RESULT_BAIL;
                            }
                            write_back(run);
                            /* The outermost run has nobody to pass the early exit to and reports
                               done; a nested one returns status + 2, so status 2 becomes 4. */
                            return g_bridge.depth < 2 ? INTERP_RESULT_DONE : status + 2;
                        }
                        continue_after = 1;
                    } else if (status != 0) {
                        /* The unwind belongs to a run further out. It stays armed and this run
                           just leaves. */
                        if (g_bridge.depth != g_bridge.unwind_owner) {
                            write_back(run);
                            return INTERP_RESULT_DONE;
                        }
                        const uint32_t resume = g_bridge.unwind_resume;
                        if (switch_on("ORVANE_YIELD_STACK_DIAG") && snes_frame > 5389)
                            fprintf(stderr, "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
                                    (int)snes_frame, (unsigned)target, s_pre, r->s, (unsigned)resume);
                        interp_append_resume_record(at, resume, r->s, INTERP_REASON_YIELD_UNWIND,
                                                    INTERP_ACTION_UNWIND_CONSUME);
                        /* This run owns the unwind: it is disarmed so no later call reads it
                           again, and execution goes on at the resume address with the registers
                           the nested run left. */
                        g_bridge.unwind_armed = 0;
                        g_bridge.unwind_owner = 0;
                        read_back(r, cpu);
                        r->pb = (uint8_t)(resume >> 16);
                        r->pc = (uint16_t)resume;
                        /* Matches the new PC, so the edge recorded on the next line is not
                           recorded a second time. */
                        expected = resume;
                        interp_note_edge(at, resume, INTERP_EDGE_EXTERNAL, op, r->s);
                        if (run->watched)
                            fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n",
                                    (unsigned)resume, r->s, (unsigned)mode, (int)g_bridge.sched_count,
                                    (int)g_bridge.depth);
                    }
                    if (continue_after) {
                        /* Past the call and past the extra bytes reported for the target: a JSR at
                           $808000 continues at $808003 plus extra. */
                        const uint32_t next = (at + call_len + extra) & 0xFFFFFF;
                        r->pb = (uint8_t)(next >> 16);
                        r->pc = (uint16_t)next;
                        expected = next;
                        /* When asked for, a completed body counts as progress, so a long loop of
                           calls does not run into the cap. */
                        if (reset_after_bounce)
                            j = 0;
                    }
                }
            }

            if ((op == 0x60 || op == 0x6B) && mode == 0 && !run->irq_mode) {
                /* Returns of inner calls come back to the entry level at most. With entry at
                   $01F0, an inner JSR goes down to $01EE and its RTS back to $01F0, which stays;
                   the routine's own RTS reaches $01F2 and leaves. */
                int leaves = r->s > run->exit_s;
                if (run->watched)
                    fprintf(stderr, "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", op,
                            (unsigned)at, r->s, run->exit_s, leaves);
                if (leaves) {
                    if (return_out)
                        *return_out = pbpc(r);
                    return finish(run, 1);
                }
            }
        }

    end_of_step:
        /* Redirects and fast-forwarded steps are counted too, so no path round the loop escapes
           the cap. */
        j++;
        if (j >= cap)
            return run_cap_exit(run, 1);
    }
    return INTERP_RESULT_BAIL;
}

/* Runs nest: interpreted code calls recompiled code, which may start another run. The process-wide
   fields describing the current run are therefore saved here, replaced, and put back after the
   loop returns, so every way out of the loop must come back through here. */
int32_t interp_call(CpuState *cpu, uint32_t start, uint16_t exit_s, uint32_t *first_out, uint32_t *return_out,
                    int32_t mode, uint16_t yield_flag_addr, uint8_t yield_value, int32_t reset_after_bounce,
                    const uint32_t *stops, int32_t stop_count, int32_t interrupt_mode)
{
    start &= 0xFFFFFF;
    const uint8_t saved_inside = g_bridge.inside;
    const int32_t saved_yield_addr = g_bridge.yield_addr;
    const uint16_t saved_yield_flag = g_bridge.yield_flag_addr;
    const uint8_t saved_yield_value = g_bridge.yield_value;
    g_bridge.inside = 1;
    if (mode != 0)
        g_bridge.sched_count++;
    /* Slices and mode 0 runs leave the enclosing yield point in place; the nested hand-off and the
       poll gate depend on seeing it. */
    if (mode != 0 && mode != INTERP_MODE_SLICE) {
        g_bridge.yield_addr = mode;
        g_bridge.yield_flag_addr = yield_flag_addr;
        g_bridge.yield_value = yield_value;
    }
    const uint16_t saved_frame_s = g_bridge.run_frame_s;
    const uint8_t saved_active = g_bridge.run_active;
    const uint8_t saved_mode_flag = g_bridge.run_mode_nonzero;
    /* Raised before the loop starts, since the owner of an unwind is worked out from the current
       depth. */
    g_bridge.depth++;
    g_bridge.run_frame_s = exit_s;
    g_bridge.run_active = 1;
    g_bridge.run_mode_nonzero = mode != 0;

    const char *saved_name = g_recomp_stack.current_name;
    const char *name = frame_name(start);
    recomp_stack_push(name);

    Run run;
    /* Zeroing also marks the four poll slots as unused. */
    memset(&run, 0, sizeof run);
    run.cpu = cpu;
    run.start = start;
    run.exit_s = exit_s;
    run.mode = mode;
    run.yield_flag_addr = yield_flag_addr;
    run.yield_value = yield_value;
    run.irq_mode = interrupt_mode != 0;
    int32_t result = interp_bridge_run(&run, first_out, return_out, reset_after_bounce, stops, stop_count);

    g_bridge.current_pc = 0;
    recomp_stack_leave();
    g_bridge.depth--;
    g_recomp_stack.current_name = saved_name;
    g_bridge.run_frame_s = saved_frame_s;
    g_bridge.run_active = saved_active;
    g_bridge.run_mode_nonzero = saved_mode_flag;
    g_bridge.yield_addr = saved_yield_addr;
    g_bridge.yield_flag_addr = saved_yield_flag;
    g_bridge.yield_value = saved_yield_value;
    if (mode != 0) {
        g_bridge.sched_count--;
        /* An unwind still armed when a nonzero-mode run ends has no run left to consume it. Left
           set, it would make a later call's status look like a yield. */
        if (g_bridge.unwind_armed) {
            g_bridge.unwind_armed = 0;
            g_bridge.unwind_owner = 0;
            fprintf(stderr, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n",
                    (unsigned)g_bridge.unwind_resume);
        }
    }
    g_bridge.inside = saved_inside;
    return result;
}

/* Runs an interrupt handler from the current stack level, which the loop uses to tell when the
   handler has left its frame. RTS and RTL do not end such a run. */
int32_t interp_call_interrupt(CpuState *cpu, uint32_t start)
{
    return interp_call(cpu, start, cpu->s, NULL, NULL, 0, 0, 0, 0, NULL, 0, 1);
}

/* Runs the main program for a while. The return test applies to mode 0 only, so a slice goes on
   through RTS and RTL and stops for such things as an interrupt, the deadline, WAI or the step
   cap. */
int32_t interp_call_slice(CpuState *cpu, uint32_t start)
{
    return interp_call(cpu, start, cpu->s, NULL, NULL, INTERP_MODE_SLICE, 0, 0, 0, NULL, 0, 0);
}
