/* SA-1: the second 65816 of SA-1 cartridges with its 2 KB I-RAM, the ROM bank
 * mapper, battery-backed BW-RAM, a DMA unit with character conversion, an
 * arithmetic unit, variable-length bit reads, timers and interrupt lines in
 * both directions. The S-CPU reaches it through the cartridge routing; the
 * chip's own CPU runs up to a master-clock target through sa1_run_to. */
#ifndef ORVANE_CHIPS_SA1_H
#define ORVANE_CHIPS_SA1_H

#include <stdint.h>

#include "core/interp/interp_cpu.h"
#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SA1_IRAM_SIZE 2048u
#define SA1_REG_BLOCK_SIZE 128u
#define SA1_HOOK_MAX 4u
/* Master clocks of one console frame. Right after a reset or a loaded state
 * a target further ahead of the chip's clock than this takes the target as
 * the chip's time (the clock it holds belongs to another time base), as
 * does a target that far behind at any time; otherwise every gap, however
 * long, is run. */
#define SA1_FRAME_CLOCKS 357368u

/* Register block layout (128 bytes, saved as one piece). Flags are one byte
 * each, 0 or 1; 16-bit values are little-endian pairs; 24-bit addresses are
 * three bytes, low first. */
enum Sa1RegOffset {
    /* CCNT $2200 */
    SA1R_CCNT_IRQ = 0,        /* bit 7 as last written */
    SA1R_CCNT_WAIT = 1,       /* bit 6: the SA-1 is halted */
    SA1R_CCNT_RESET = 2,      /* bit 5: the SA-1 is held in reset */
    SA1R_CCNT_NMI = 3,        /* bit 4 as last written */
    SA1R_MSG_TO_SA1 = 4,      /* bits 0-3 */
    /* SIE $2201: interrupts towards the S-CPU */
    SA1R_SIE_SA1_IRQ = 5,
    SA1R_SIE_CHDMA_IRQ = 6,
    /* the SA-1's own vectors, $2203-$2208 */
    SA1R_CRV = 7,
    SA1R_CNV = 9,
    SA1R_CIV = 11,
    /* SCNT $2209: the S-CPU side status */
    SA1R_SCNT_IRQ_SWITCH = 13,
    SA1R_SCNT_NMI_SWITCH = 14,
    SA1R_MSG_TO_SCPU = 15,
    /* CIE $220A: interrupt enables of the SA-1 */
    SA1R_CIE_SCPU_IRQ = 16,
    SA1R_CIE_TIMER = 17,
    SA1R_CIE_DMA = 18,
    SA1R_CIE_NMI = 19,
    /* SNV $220C-$220D, SIV $220E-$220F: the S-CPU's substituted vectors */
    SA1R_SNV = 20,
    SA1R_SIV = 22,
    /* TMC $2210, HCNT $2212-$2213 (dots), VCNT $2214-$2215 */
    SA1R_TMC_LINEAR = 24,
    SA1R_TMC_HEN = 25,
    SA1R_TMC_VEN = 26,
    SA1R_HCNT = 27,
    SA1R_VCNT = 29,
    /* memory control, 26 bytes (31-56) */
    SA1R_MEM = 31,
    SA1R_XB = 31,             /* CXB, DXB, EXB, FXB: pairs of (mapping bit, bank 0-7) */
    SA1R_BMAPS = 39,          /* $2224: S-CPU BW-RAM window bank, 5 bits */
    SA1R_SBWE = 40,           /* $2226 bit 7 */
    SA1R_CBWE = 41,           /* $2227 bit 7 */
    SA1R_BWPA = 42,           /* $2228: protected area 256 << code bytes */
    SA1R_SIWP = 43,           /* $2229: S-CPU I-RAM write enables, one bit per page */
    SA1R_DCNT_ENABLE = 44,    /* DCNT $2230 bit 7 */
    SA1R_DCNT_CHAR = 45,      /* bit 5: character conversion */
    SA1R_DCNT_TYPE1 = 46,     /* bit 4: conversion type 1 (else type 2) */
    SA1R_DCNT_DEST_BW = 47,   /* bit 2: destination BW-RAM (else I-RAM) */
    SA1R_DCNT_SRC = 48,       /* bits 0-1: 0 ROM, 1 BW-RAM, 2 I-RAM */
    SA1R_CDMA_END = 49,       /* CDMA $2231 bit 7 */
    SA1R_CDMA_WIDTH = 50,     /* 0-5: 1 << code tiles a line */
    SA1R_CDMA_DEPTH = 51,     /* 0 8bpp, 1 4bpp, 2 2bpp */
    SA1R_BMAP = 52,           /* $2225 bits 0-6: the SA-1's window bank; cleared when CCNT releases the SA-1 */
    SA1R_BMAP_BITMAP = 53,    /* $2225 bit 7: the window shows the bitmap view */
    SA1R_CIWP = 54,           /* $222A: SA-1 I-RAM write enables */
    SA1R_BBF_2BPP = 55,       /* $223F bit 7: the bitmap view is 2bpp (else 4bpp) */
    SA1R_DCNT_PRIORITY = 56,  /* DCNT bit 6, kept for reads of the state only */
    /* DMA addresses and length */
    SA1R_SDA = 57,            /* 24 bits */
    SA1R_DDA = 60,            /* 24 bits */
    SA1R_DTC = 63,            /* 16 bits, 0 = 65,536 */
    /* interrupt flags */
    SA1R_FLAG_SA1_IRQ = 65,   /* towards the S-CPU */
    SA1R_FLAG_CHDMA = 66,     /* towards the S-CPU */
    SA1R_FLAG_SCPU_IRQ = 67,  /* towards the SA-1 */
    SA1R_FLAG_TIMER = 68,
    SA1R_FLAG_DMA = 69,
    SA1R_FLAG_NMI = 70,
    SA1R_NMI_TAKEN = 71,      /* the pending NMI was entered (it is taken once) */
    /* arithmetic unit $2250-$2254, results $2306-$230B */
    SA1R_MCNT = 72,           /* bit 0 divide, bit 1 cumulative sum */
    SA1R_MA = 73,
    SA1R_MB = 75,
    SA1R_MR = 77,             /* 40 bits */
    SA1R_OF = 82,
    /* variable-length bit reads $2258-$225B, $230C-$230D */
    SA1R_VDA = 83,            /* 24 bits */
    SA1R_VBD_AUTO = 86,       /* $2258 bit 7: a read of $230D advances */
    SA1R_VBIT = 87,           /* bit position 0-7 in the byte at VDA */
    /* bitmap register file $2240-$224F */
    SA1R_BRF = 88,            /* 16 bytes */
    SA1R_VBD_LEN = 106,       /* bits a step, 1-16 (16 after reset) */
    /* H/V counters latched by a read of $2302 */
    SA1R_HLATCH = 107,
    SA1R_VLATCH = 109
    /* 104-105 and 111-127 are reserved (0) */
};

/* What the native hook is told before the SA-1 executes a listed address. */
typedef struct Sa1HookInfo {
    uint32_t address;         /* PB << 16 | PC */
    uint64_t clock;           /* the SA-1 clock, master clocks */
    uint8_t *iram;
    uint8_t *bwram;
    uint64_t iram_size;       /* 2,048 */
    uint64_t bwram_size;
    uint16_t x;               /* the SA-1's X register */
} Sa1HookInfo;

typedef void (*Sa1NativeHook)(void *context, const Sa1HookInfo *info, uint32_t count);

typedef struct Sa1State {
    uint8_t *rom;
    uint32_t rom_size;
    uint8_t *bwram;
    uint32_t bwram_size;
    uint8_t iram[SA1_IRAM_SIZE];
    InterpCpu cpu;
    uint8_t regs[SA1_REG_BLOCK_SIZE];
    uint64_t clock;           /* master clocks */
    uint64_t instructions;
    uint32_t timer_h;         /* master clocks into the line */
    uint16_t timer_v;
    uint8_t brf_row;          /* the byte after the timers: type-2 rows converted (0-15, bit 3 = second buffer) */
    uint8_t conv_active;      /* type-1 conversion serves BW-RAM reads */
    uint8_t open_bus;
    uint8_t int_kind;         /* 0 none, 1 NMI, 2 IRQ */
    uint32_t dma_owed;        /* DMA cycles charged to the SA-1 */
    uint32_t bus_address;     /* the S-CPU's last bus address, 24 bits */
    uint8_t rebase;           /* reset or loaded: the clock may not match the master clock */
    /* set only by the title's code */
    Sa1NativeHook hook;
    void *hook_context;
    uint32_t hook_addrs[SA1_HOOK_MAX];
    uint32_t hook_count;
} Sa1State;

/* Construction: ROM and BW-RAM are used in place (not copied); a size of 0
 * counts as absent. */
Sa1State *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size);
void sa1_destroy(Sa1State *sa1);

/* The S-CPU's side. */
uint8_t sa1_read(Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t open_bus);
void sa1_write(Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t value);
uint8_t *sa1_map_pointer(Sa1State *sa1, uint8_t bank, uint16_t addr);
int sa1_irq_pending(Sa1State *sa1);
void sa1_set_cpu_bus_address(Sa1State *sa1, uint32_t addr24);
void sa1_run_to(Sa1State *sa1, uint64_t target);
void sa1_reset(Sa1State *sa1);
void sa1_serialize(Sa1State *sa1, StateStream *s);

/* The SA-1 CPU's own bus (its read and write callbacks). */
uint8_t sa1_cpu_read(void *context, uint32_t addr24);
void sa1_cpu_write(void *context, uint32_t addr24, uint8_t value);

/* ROM offset behind a bank and address of either CPU (23 bits, before the
 * reduction by the ROM size). */
uint32_t sa1_rom_linear(const Sa1State *sa1, uint8_t bank, uint16_t addr);

#ifdef __cplusplus
}
#endif
#endif
