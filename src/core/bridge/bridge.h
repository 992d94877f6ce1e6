/* The interpreter bridge: runs guest code through the 65816 interpreter
 * against the live CpuState and machine wherever no recompiled body applies.
 * Plain C: generated code includes this header. */
#ifndef ORVANE_CORE_BRIDGE_BRIDGE_H
#define ORVANE_CORE_BRIDGE_BRIDGE_H

#include <stdint.h>
#include <stdio.h>

#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"
#include "core/interp/interp_cpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Run modes (any other value is a scheduler run's yield address). */
#define INTERP_MODE_ROUTINE 0
#define INTERP_MODE_SLICE (-2)

/* Run results besides status + 2 of a nested routine run. */
#define INTERP_RESULT_BAIL 0
#define INTERP_RESULT_DONE 1

int32_t interp_call(CpuState *cpu, uint32_t start, uint16_t exit_s, uint32_t *first_out, uint32_t *return_out,
                    int32_t mode, uint16_t yield_flag_addr, uint8_t yield_value, int32_t reset_after_bounce,
                    const uint32_t *stops, int32_t stop_count, int32_t interrupt_mode);
int32_t interp_call_interrupt(CpuState *cpu, uint32_t start);
int32_t interp_call_slice(CpuState *cpu, uint32_t start);
void interp_set_deadline(uint64_t master_clock);
uint32_t interp_resume_pc(void);
int32_t interp_take_wait_flag(void);

/* Snapshot block "SRBI", 584 bytes, little-endian. */
#define INTERP_BRIDGE_STATE_SIZE 584u
#define INTERP_BRIDGE_STATE_MAGIC 0x49425253u
typedef struct BridgeState {
    uint8_t bytes[INTERP_BRIDGE_STATE_SIZE];
} BridgeState;
void interp_bridge_save(BridgeState *dest);
void interp_bridge_restore(const BridgeState *src);

/* Bus callbacks of the run's InterpCpu (context: the CpuState). */
uint8_t interp_bus_read8(void *context, uint32_t addr);
void interp_bus_write8(void *context, uint32_t addr, uint8_t value);
int interp_bus_read16(void *context, uint32_t lo, uint32_t hi, uint16_t *out);
int interp_bus_write16(void *context, uint32_t lo, uint32_t hi, uint16_t value, int rmw);
int interp_is_io_address(uint32_t addr24);
/* Non-zero when a read of addr24 reaches no plain memory (I/O, open bus,
 * coprocessor routes). */
int interp_is_non_memory(uint32_t addr24);
void interp_apu_flush(CpuState *cpu);
uint64_t interp_apu_flush_threshold(void);
void cpu_copy_to_state(const InterpCpu *run, CpuState *cpu);

/* Read by the machine ($4212), the sound module, the write log, snapshots. */
int interp_bridge_inside(void);
void interp_bridge_set_inside(int inside);
uint32_t interp_current_pc(void);

/* Frame begin: a frame left through its jump target abandons any run, so the
 * nesting state starts clean. */
void interp_bridge_frame_reset(void);

typedef struct InterpBusCounters {
    uint64_t pending_apu_clocks;
    uint64_t bus_writes;
    uint64_t volatile_reads;
    uint64_t volatile_reads_unlisted;
    uint64_t changed_volatile_reads;
    uint64_t non_memory_reads;
    uint64_t insn_bus_clocks;
    uint32_t insn_bus_accesses;
    uint32_t counting;
} InterpBusCounters;
extern InterpBusCounters g_interp_bus;

typedef struct InterpBridgeInfo {
    int32_t depth;
    int32_t scheduler_count;
    int32_t yield_addr;
    uint16_t yield_flag_addr;
    uint8_t yield_value;
    uint8_t unwind_armed;
    uint32_t unwind_resume;
    int32_t unwind_owner;
    uint64_t deadline;
} InterpBridgeInfo;
/* A copy of the nesting state (diagnostics, tests). */
InterpBridgeInfo interp_bridge_info(void);

/* ---- registrations by the title's generated code ---- */
typedef void (*InterpAddressHook)(CpuState *cpu, uint32_t addr24);
typedef void (*InterpStepObserver)(uint32_t addr24, uint8_t m, uint8_t x);
#define INTERP_MAX_ADDRESS_HOOKS 256
#define INTERP_MAX_LISTED 8
#define INTERP_MAX_FORCED 16
int interp_register_address_hook(uint32_t addr24, InterpAddressHook hook);
/* Called from an address hook: continue at PB:PC instead. */
void interp_request_redirect(uint16_t pc, uint8_t pb);
int interp_register_listed_address(uint32_t addr24);
int interp_register_forced_target(uint32_t addr24);
void interp_set_step_observer(InterpStepObserver fn);
void interp_set_call_observer(InterpStepObserver fn);
void interp_clear_registrations(void);

/* The title's idle loops, fast-forwarded in slice runs. The D9 wait is a
 * two-instruction loop, LDA dp ; BEQ back to it, that waits for a V-IRQ
 * handler to make a work-RAM byte non-zero; the poll sites are LDA $4212 or
 * LDA $004212 instructions followed by BPL or BMI back to them. The title
 * registers its table once at start; null forgets it. */
#define INTERP_MAX_VBLANK_POLLS 32
typedef struct InterpIdleLoops {
    uint32_t d9_loop;          /* 24-bit address of the load, 0: no D9 wait */
    uint8_t d9_guard[4];       /* the loop's four bytes, tested once */
    uint32_t d9_byte;          /* work-RAM offset of the polled byte */
    uint16_t d9_vtime;         /* the V-IRQ line the wait expects */
    const uint32_t *vblank_polls;
    int32_t vblank_poll_count; /* at most INTERP_MAX_VBLANK_POLLS are kept */
} InterpIdleLoops;
void interp_register_idle_loops(const InterpIdleLoops *loops);

/* ---- histories and dumps ---- */
enum {
    INTERP_EDGE_BRANCH = 1,
    INTERP_EDGE_JUMP = 2,
    INTERP_EDGE_CALL = 3,
    INTERP_EDGE_RETURN = 4,
    INTERP_EDGE_VECTOR = 5,
    INTERP_EDGE_EXTERNAL = 6,
    INTERP_EDGE_AOT_CALL = 7,
    INTERP_EDGE_ENTRY = 8
};
enum {
    INTERP_REASON_IRQ_PENDING, INTERP_REASON_DEADLINE, INTERP_REASON_D9_IRQ, INTERP_REASON_D9_DEADLINE,
    INTERP_REASON_QUIESCENT, INTERP_REASON_STABLE_POLL, INTERP_REASON_JOYPAD_WAIT, INTERP_REASON_NESTED_HANDOFF,
    INTERP_REASON_YIELD_FLAG, INTERP_REASON_WAI, INTERP_REASON_DEADLINE_UNWIND, INTERP_REASON_YIELD_UNWIND,
    INTERP_REASON_YIELD_PRIMITIVE, INTERP_REASON_STEP_CAP, INTERP_REASON_EXTERNAL, INTERP_REASON_ROLLBACK
};
enum { INTERP_ACTION_SET, INTERP_ACTION_UNWIND_ARM, INTERP_ACTION_UNWIND_CONSUME, INTERP_ACTION_RESTORE };

typedef struct InterpStepRecord {
    uint32_t addr;
    int32_t frame;
    uint16_t s;
    uint8_t opcode;
    uint8_t spare;
} InterpStepRecord;

typedef struct InterpEdgeRecord {
    uint32_t from, to;
    int32_t first_frame, last_frame;
    uint32_t count;
    uint16_t s;
    uint8_t kind;
    uint8_t opcode;
} InterpEdgeRecord;

typedef struct InterpResumeRecord {
    uint32_t previous, next;
    int32_t frame;
    uint16_t s;
    uint8_t reason, action, depth, sched;
} InterpResumeRecord;

#define INTERP_RECENT_STEPS 8192u
#define INTERP_EDGE_HISTORY 16384u
#define INTERP_RESUME_HISTORY 1024u

void interp_note_edge(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s);
void interp_note_resume(uint32_t addr, uint8_t reason, uint16_t s);
/* Appends a record without touching the resume address. */
void interp_append_resume_record(uint32_t previous, uint32_t next, uint16_t s, uint8_t reason, uint8_t action);
void interp_note_step(uint32_t addr, uint16_t s, uint8_t opcode);

uint64_t interp_edge_total(void);
uint64_t interp_resume_total(void);
/* Instructions the bridge has interpreted in this process; steps that a
 * fast-forward got through are not counted. */
uint64_t interp_step_total(void);
const InterpEdgeRecord *interp_edge_at(uint64_t index);
const InterpResumeRecord *interp_resume_at(uint64_t index);

void interp_dump_recent(int count, FILE *out);
void interp_dump_edges(int count, FILE *out);
void interp_dump_resume(int count, FILE *out);
typedef struct InterpPathEntry {
    uint32_t addr;
    uint8_t opcode;
} InterpPathEntry;
void interp_trace_bail(uint32_t entry, const InterpPathEntry *path, int k, const InterpPathEntry *spin, long total);
/* Published dump hook, called by the write log's halt. */
extern void (*interp_recent_dump_hook)(int count, FILE *out);
void interp_register_recent_dump(void);

/* Forgets the once-read switches and the target file (tests). */
void interp_bridge_reset_switches(void);

#ifdef __cplusplus
}
#endif
#endif
