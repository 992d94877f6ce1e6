/* Recompiled-body dispatch: the sorted body table, the work-RAM guard, the
 * FastROM mirror rule, the bounce into a body, and the recompiled call stack.
 * Plain C: generated code includes this header. */
#ifndef ORVANE_CORE_AOT_AOT_H
#define ORVANE_CORE_AOT_AOT_H

#include <stdint.h>
#include <stdio.h>

#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A recompiled body: returns 0 on a normal return, else an exit code. */
typedef int32_t (*AotBody)(CpuState *cpu);

typedef struct AotEntry {
    uint32_t addr;      /* 24-bit guest address */
    AotBody bodies[4];  /* index M x 2 + X */
    uint8_t flag;
} AotEntry;

typedef struct AotGuard {
    uint32_t addr;
    uint32_t len;
    uint32_t hash;      /* FNV-1a 32 of the bytes at recompile time */
} AotGuard;

/* Installed once by generated code before the first frame (null, 0 clears). */
void recomp_aot_set_tables(const AotEntry *rows, uint32_t count, const AotGuard *guards, uint32_t guard_count);

const AotEntry *recomp_aot_find(uint32_t addr);
AotBody recomp_aot_body_for(CpuState *cpu, uint32_t addr);
int recomp_ram_guard_check(CpuState *cpu, uint32_t addr);
const AotGuard *recomp_guard_find(uint32_t addr);
uint64_t recomp_guard_site_count(uint32_t addr);
int recomp_has_aot_body(CpuState *cpu, uint32_t addr);
uint8_t recomp_aot_entry_flag(uint32_t addr);
int32_t recomp_bounce(CpuState *cpu, uint32_t addr, uint8_t entry_kind);

#define RECOMP_GUARD_SITES 32
typedef struct RecompGuardSite {
    uint32_t addr;
    uint64_t count;
} RecompGuardSite;
extern RecompGuardSite recomp_guard_sites[RECOMP_GUARD_SITES];
extern int recomp_guard_site_used;
extern uint64_t recomp_bounce_hits;
extern uint64_t recomp_bounce_misses;

/* ---- recompiled call stack ---- */

#define RECOMP_STACK_MAX 64

typedef struct RecompCallStack {
    const char *names[RECOMP_STACK_MAX];
    int32_t depth;
    uint8_t entry_kinds[RECOMP_STACK_MAX];
    uint16_t saved_s[RECOMP_STACK_MAX];
    uint8_t writing[RECOMP_STACK_MAX];
    uint8_t depth_marks[RECOMP_STACK_MAX + 1];
    const char *current_name;
    int32_t trace_depth;
    /* frame bookkeeping, owned by generated code past recomp_frame_begin */
    uint32_t frame_start_ms;
    uint32_t frame_active;
    uint32_t frame_counters[3];
} RecompCallStack;

extern RecompCallStack g_recomp_stack;

void recomp_stack_push(const char *name);
const char *recomp_stack_pop(void);
void recomp_stack_leave(void);
void recomp_print_call_stack(void);
/* The same listing into a text buffer, allocation-free (crash handlers). */
struct PlatText;
void recomp_format_call_stack(struct PlatText *out);
void recomp_frame_begin(void);
/* Name on top of the stack, or null when empty. */
const char *recomp_stack_top_name(void);

/* ---- unresolved abandons, filled by generated code ---- */

#define RECOMP_ABANDON_MAX 256
typedef struct AbandonSite {
    uint32_t site;
    uint64_t hits;
    int32_t first_frame;
    int32_t last_frame;
    uint8_t last_hrv;
} AbandonSite;

extern AbandonSite recomp_abandon_sites[RECOMP_ABANDON_MAX];
extern int32_t recomp_abandon_distinct;
extern uint64_t recomp_abandon_total_hits;
extern uint64_t recomp_abandon_overflowed_hits;

/* Crash-report sections, to a stream or (from a signal handler: nothing
 * allocated, no lock taken) into a text buffer. */
struct PlatText;
void recomp_format_abandons_json(struct PlatText *out);
void recomp_format_stack_balance_json(struct PlatText *out);
void recomp_format_dispatch_log_json(struct PlatText *out);
void recomp_format_execution_share_json(struct PlatText *out);
void recomp_write_abandons_json(FILE *out);
void recomp_write_stack_balance_json(FILE *out);
void recomp_write_dispatch_log_json(FILE *out);
void recomp_write_execution_share_json(FILE *out);

#ifdef __cplusplus
}
#endif
#endif
