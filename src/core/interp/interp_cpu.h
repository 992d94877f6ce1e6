/* 65816 interpreter core: one record per processor, memory reached only
 * through the callbacks stored in it. One runOpcode call executes one
 * instruction or one interrupt entry and returns its CPU cycles. */
#ifndef ORVANE_CORE_INTERP_CPU_H
#define ORVANE_CORE_INTERP_CPU_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t (*InterpReadFn)(void *context, uint32_t addr);
typedef void (*InterpWriteFn)(void *context, uint32_t addr, uint8_t value);
/* Optional word hooks: return non-zero when they handled the access. */
typedef int (*InterpRead16Fn)(void *context, uint32_t lo_addr, uint32_t hi_addr, uint16_t *out);
typedef int (*InterpWrite16Fn)(void *context, uint32_t lo_addr, uint32_t hi_addr, uint16_t value, int rmw);

/* PEA of this operand clears Y first: a title-specific rule, switched on per
 * record (the main CPU's bridge records use it, the SA-1's do not). */
#define INTERP_PEA_CLEAR_Y_OPERAND 0xC2AEu

typedef struct InterpCpu {
    void *context;
    InterpReadFn read;
    InterpWriteFn write;
    InterpRead16Fn read16;   /* may be null */
    InterpWrite16Fn write16; /* may be null */
    uint16_t a, x, y, s, pc, d;
    uint8_t pb, db;
    /* flags, 0 or 1: carry, zero, overflow, negative, IRQ disable, decimal,
     * index width, accumulator width, emulation */
    uint8_t c, z, v, n, i, dec, xf, m, e;
    uint8_t irq_wanted, nmi_wanted;
    uint8_t waiting;
    uint8_t stopped;
    uint8_t brk_report;
    uint8_t cycles;          /* cycles of the instruction being executed */
    uint8_t pea_clear_y;     /* INTERP_PEA_CLEAR_Y_OPERAND rule on; not saved */
} InterpCpu;

#define INTERP_SAVED_SIZE 28u

unsigned runOpcode(InterpCpu *cpu);
void cpu_reset(InterpCpu *cpu);
void cpu_serialize(InterpCpu *cpu, StateStream *stream);
void cpu_set_brk_report(InterpCpu *cpu, int on);

/* Packed P (N V M X D I Z C) and the P-setting rule used by PLP, RTI, REP,
 * SEP and XCE. */
uint8_t interp_get_p(const InterpCpu *cpu);
void interp_set_p(InterpCpu *cpu, uint8_t p);

/* Process-wide statistics, shared by every record. */
uint64_t interp_total_instructions(void);
uint64_t interp_total_cycles(void);
uint32_t interp_last_opcode_address(void);
uint64_t cpu_clock_ns(void);

typedef struct InterpPageProfile {
    uint64_t cycles;
    uint64_t count;
} InterpPageProfile;

typedef struct InterpPcSample {
    uint32_t hits;
    uint32_t last_addr;
} InterpPcSample;

#define INTERP_PAGE_COUNT 65536u
#define INTERP_PC_BUCKETS 4096u

typedef struct InterpProfiles {
    InterpPageProfile pages[INTERP_PAGE_COUNT];
    InterpPcSample pc_samples[INTERP_PC_BUCKETS];
    uint32_t pc_sample_total;
    uint32_t opcode_count[256];
    uint32_t opcode_ns[256];
    uint32_t brk_reports;
} InterpProfiles;

const InterpProfiles *interp_profiles(void);

/* Tables: base cycles (native, 8-bit registers, D low byte 0, no crossing,
 * branch not taken) and instruction length with 8-bit immediates. */
extern const uint8_t interp_base_cycles[256];
extern const uint8_t interp_op_length[256];

#ifdef __cplusplus
}
#endif
#endif
