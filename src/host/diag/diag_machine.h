/* What the diagnostics read from the running machine: one table of
 * operations, the live machine by default, replaceable for tests. Every
 * operation is optional; a missing one reads as 0 or none. */
#ifndef ORVANE_HOST_DIAG_DIAG_MACHINE_H
#define ORVANE_HOST_DIAG_DIAG_MACHINE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DiagCpuRegs {
    uint16_t a, x, y, s, d;
    uint8_t db, pb;
    uint8_t m, xf;
} DiagCpuRegs;

typedef struct DiagMachineOps {
    uint32_t (*frame)(void);                 /* guest frames since the console reset */
    uint8_t *(*wram)(void);                  /* 131,072 bytes */
    void (*cpu_regs)(DiagCpuRegs *out);
    /* One byte of the CPU's address space without side effects: work RAM and
     * cartridge memory by offset, 0 for I/O registers. */
    uint8_t (*peek)(uint32_t addr24);
    uint32_t (*interp_pc)(void);             /* PB:PC being interpreted, 0 outside */
    const char *(*function_name)(void);      /* innermost recompiled routine or null */
    /* The host frame buffer the picture processor draws into; 0 when none. */
    int (*frame_buffer)(const uint32_t **pixels, uint32_t *pitch, int *left_margin, int *height);
} DiagMachineOps;

/* The operations in force (never null) and their replacement (null: live). */
const DiagMachineOps *diag_machine(void);
void diag_set_machine_ops(const DiagMachineOps *ops);
const DiagMachineOps *diag_live_machine_ops(void);

/* Convenience readers over diag_machine(). */
uint32_t diag_frame(void);
uint8_t *diag_wram(void);

/* Work-RAM offset of a CPU address, or -1 when it is not work RAM. */
int32_t diag_wram_offset(uint8_t bank, uint16_t addr);

/* Installs the runtime's per-frame host hook (null removes it); does
 * nothing when the runtime is not linked in. */
void diag_live_install_frame_hook(void (*hook)(uint32_t frame, uint8_t *wram));
/* Routes the recompiled bus's write offers to the write logs when one of
 * their switches is set; returns 1 when it did. */
int diag_live_install_write_log(void);

#ifdef __cplusplus
}
#endif
#endif
