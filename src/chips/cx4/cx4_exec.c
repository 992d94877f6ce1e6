/* Cx4 instruction set: one 16-bit word at a time, with the register-read and
 * register-write tables and the flag rules of the HG51B. */
#include <stdio.h>

#include "chips/cx4/cx4_internal.h"

/* Decodes a word by its high byte and passes it to a handler for jumps, skips, moves, compares,
   arithmetic, shifts or stores. Operands come from read_reg or the low byte of the word, and
   results are kept to 24 bits, with the flags held as 0 or 1. Registers $2E and $2F are not
   storage: touching them starts a bus access that finishes later, as cycles are spent.
   cx4_exec_word expects a valid record, while cx4_execute accepts null. */
#define M24 CX4_MASK24

static const uint32_t constants[16] = {0x000000, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0x800000, 0x7FFFFF,
                                       0x008000, 0x007FFF, 0xFF7FFF, 0xFFFF7F, 0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};

/* Only one access can be pending, so a new one replaces the old. The address is copied from MAR
   here, and later changes to MAR do not move it. */
static void start_bus(Cx4State *x, int write, unsigned wait)
{
    x->bus_pending = 1;
    x->bus_read = (uint8_t)!write;
    x->bus_write = (uint8_t)write;
    x->bus_wait = (uint8_t)wait;
    x->bus_address = x->mar & M24;
}

static uint32_t read_reg(Cx4State *x, unsigned r)
{
    r &= 0x7F;
    switch (r) {
    case 0x01: return (uint32_t)(x->mac >> 24) & M24;
    case 0x02: return (uint32_t)x->mac & M24;
    case 0x03: return x->mdr;
    case 0x08: return x->rom_data;
    case 0x0C: return x->ram_data;
    case 0x13: return x->mar;
    case 0x1C: return x->dpr;
    case 0x20: return x->ip;
    case 0x28: return x->p;
    /* The 0 returned is only a placeholder; the byte arrives in the low byte of MDR once the wait
       has been spent. */
    case 0x2E: start_bus(x, 0, x->rom_wait + 1u); return 0;
    case 0x2F: start_bus(x, 0, x->ram_wait + 1u); return 0;
    default: break;
    }
    if (r >= 0x50 && r <= 0x5F) return constants[r & 15];
    if (r >= 0x60) return x->r[r & 15];
    return 0;
}

static void write_reg(Cx4State *x, unsigned r, uint32_t v)
{
    v &= M24;
    r &= 0x7F;
    switch (r) {
    /* The two halves of the 48-bit product are written separately, each leaving the other half
       intact. */
    case 0x01: x->mac = (x->mac & 0xFFFFFFull) | ((uint64_t)v << 24); return;
    case 0x02: x->mac = (x->mac & 0xFFFFFF000000ull) | v; return;
    case 0x03: x->mdr = v; return;
    case 0x08: x->rom_data = v; return;
    case 0x0C: x->ram_data = v; return;
    case 0x13: x->mar = v; return;
    case 0x1C: x->dpr = v; return;
    case 0x20: x->ip = (uint8_t)v; return;
    case 0x28: x->p = (uint16_t)(v & 0x7FFF); return;
    /* The value v is not used: the byte written is the low byte of MDR when the wait ends. */
    case 0x2E: start_bus(x, 1, x->rom_wait + 1u); return;
    case 0x2F: start_bus(x, 1, x->ram_wait + 1u); return;
    default: break;
    }
    if (r >= 0x60) x->r[r & 15] = v;
}

uint32_t cx4_ram_offset(uint32_t addr)
{
    addr &= 0xFFF;
    /* Addresses wrap at 4 KB, and the top 1 KB folds onto the last 1 KB of RAM: $C10 becomes $810. */
    return addr >= CX4_RAM_SIZE ? addr - 1024u : addr;
}

static void set_nz(Cx4State *x, uint32_t v)
{
    x->n = (v >> 23) & 1;
    x->z = (v & M24) == 0;
}

static uint32_t shifted_a(const Cx4State *x, uint8_t hi)
{
    static const unsigned shift[4] = {0, 1, 8, 16};
    /* The low two bits of the high byte pick the shift; 2 turns $000123 into $012300. */
    return (x->a << shift[hi & 3]) & M24;
}

static uint32_t add(Cx4State *x, uint32_t a, uint32_t b)
{
    uint32_t sum = a + b;
    x->c = sum > M24;
    /* Overflow means both operands share a sign that the sum lacks: $7FFFFF + 1 gives $800000 with
       V and N set and C clear. */
    x->v = (((a ^ sum) & (~b ^ a)) >> 23) & 1;
    sum &= M24;
    set_nz(x, sum);
    return sum;
}

static uint32_t sub(Cx4State *x, uint32_t a, uint32_t b)
{
    uint32_t diff = (a - b) & M24;
    /* Carry set means no borrow: 5 - 3 sets it, while 3 - 5 clears it and leaves $FFFFFE. */
    x->c = a >= b;
    x->v = (((~b ^ a) & (a ^ diff)) >> 23) & 1;
    set_nz(x, diff);
    return diff;
}

/* Moves bit 23 up to the sign bit and shifts back, so $FFFFFF becomes -1. */
static int64_t sign24(uint32_t v) { return (int64_t)((int32_t)(v << 8) >> 8); }

static uint32_t shift_op(Cx4State *x, unsigned kind, uint32_t count)
{
    uint32_t a = x->a & M24;
    /* Counts above 24 leave A unchanged rather than clearing it. A count of exactly 24 gives 0 for
       SHR and SHL, copies of the sign bit for ASR, and A itself for ROR. */
    if (count > 24) return a;
    switch (kind) {
    case 0: return count >= 24 ? 0 : a >> count;                              /* SHR */
    case 1: return (uint32_t)(sign24(a) >> (count >= 24 ? 23 : count)) & M24; /* ASR */
    case 2: return count == 0 || count == 24 ? a : ((a >> count) | (a << (24 - count))) & M24; /* ROR */
    default: return count >= 24 ? 0 : (a << count) & M24;                     /* SHL */
    }
}

static void ram_load(Cx4State *x, unsigned n, uint32_t addr)
{
    uint8_t b = x->ram[cx4_ram_offset(addr)];
    /* Replaces byte n of the RAM data register and keeps the other two; n = 1 touches bits 8-15. */
    x->ram_data = (x->ram_data & ~(0xFFu << (8 * n))) | ((uint32_t)b << (8 * n));
}

static void ram_store(Cx4State *x, unsigned n, uint32_t addr)
{
    x->ram[cx4_ram_offset(addr)] = (uint8_t)(x->ram_data >> (8 * n));
}

void cx4_rdrom(Cx4State *x, uint32_t index)
{
    if (!x) return;
    if (!x->data_rom_loaded) {
        /* The message is printed once per record, because a program may read the table many times. */
        if (!x->rdrom_warned) {
            x->rdrom_warned = 1;
            fprintf(stderr, "[cx4] RDROM executed before the HG51B S169 data ROM was initialized \xE2\x80\x94\n"
                            "[cx4] every result derived from it will be wrong (reading zeros).\n"
                            "[cx4] Call cx4_load_firmware() during cartridge initialization.\n");
        }
        x->rom_data = 0;
        return;
    }
    x->rom_data = x->data_rom[index & 0x3FF] & M24;
}

static void push(Cx4State *x)
{
    int i;
    /* Entries move from the deep end up so none is overwritten before it is copied. A ninth nested
       call loses the oldest return address. */
    for (i = 7; i > 0; i--) x->stack[i] = x->stack[i - 1];
    x->stack[0] = ((uint32_t)x->pc_page * 256u + x->ip) & 0x7FFFFFu;
}

static void pop(Cx4State *x)
{
    uint32_t v = x->stack[0];
    int i;
    for (i = 0; i < 7; i++) x->stack[i] = x->stack[i + 1];
    /* Zeros enter at the bottom, so popping more than was pushed leads to page 0, instruction 0. */
    x->stack[7] = 0;
    x->ip = (uint8_t)v;
    x->pc_page = (uint16_t)((v >> 8) & 0x7FFF);
}

static int condition(const Cx4State *x, unsigned which)
{
    switch (which) {
    case 0: return 1;
    case 1: return x->z;
    case 2: return x->c;
    case 3: return x->n;
    default: return x->v;
    }
}

static void jump(Cx4State *x, uint16_t w, int call)
{
    uint8_t hi = (uint8_t)(w >> 8);
    /* Conditions are four high-byte values apart: $0C for a jump and $2C for a call both give 1,
       the zero flag. */
    unsigned which = ((hi - (call ? 0x28 : 0x08)) >> 2) & 7;
    if (!condition(x, which)) return;
    /* The return address must be saved before the page and instruction pointer change. A branch
       not taken returns earlier, so it pushes nothing and spends no cycles here. */
    if (call) push(x);
    if (w & 0x200) x->pc_page = x->p & 0x7FFF;
    x->ip = (uint8_t)w;
    cx4_spend(x, 2);
}

static void skip(Cx4State *x, uint16_t w)
{
    uint8_t hi = (uint8_t)(w >> 8), flag;
    switch (hi) {
    case 0x24: flag = x->v; break;
    case 0x25: flag = x->c; break;
    case 0x26: flag = x->z; break;
    default: flag = x->n; break;
    }
    /* Bit 0 of the word is the flag value that causes the skip: $2601 skips when Z is set, $2600
       when it is clear. */
    if (flag == (w & 1)) {
        cx4_advance_ip(x);
        cx4_spend(x, 1);
    }
}

/* $40-$7F: moves, loads and the data ROM. */
static void exec_moves(Cx4State *x, uint16_t w)
{
    uint8_t hi = (uint8_t)(w >> 8), imm = (uint8_t)w;
    unsigned r = w & 0x7F;
    switch (hi) {
    case 0x40: case 0x41: case 0x42: case 0x43: x->mar = (x->mar + 1) & M24; return;
    /* Sign-extends the low byte, so $80 becomes $FFFF80; the next case does the same from 16 bits. */
    case 0x59: x->a = (x->a & 0x80) ? ((x->a & 0xFF) | 0xFFFF00u) : (x->a & 0xFF); set_nz(x, x->a); return;
    case 0x5A: x->a = ((x->a & 0xFFFF) | ((x->a & 0x8000) ? 0xFF0000u : 0)) & M24; set_nz(x, x->a); return;
    case 0x60: x->a = read_reg(x, r) & M24; return;
    case 0x61: x->mdr = read_reg(x, r) & M24; return;
    case 0x62: x->mar = read_reg(x, r) & M24; return;
    case 0x63: x->p = (uint16_t)(x->r[w & 15] & 0x7FFF); return;
    case 0x64: x->a = imm; return;
    case 0x65: x->mdr = imm; return;
    case 0x66: x->mar = imm; return;
    case 0x67: x->p = imm; return;
    case 0x68: case 0x69: case 0x6A: ram_load(x, hi - 0x68u, x->a); return;
    case 0x6C: case 0x6D: case 0x6E: ram_load(x, hi - 0x6Cu, x->dpr + imm); return;
    case 0x7C: x->p = (uint16_t)((x->p & 0x7F00) | imm); return;
    case 0x7D: x->p = (uint16_t)((x->p & 0x00FF) | ((imm & 0x7F) << 8)); return;
    default: break;
    }
    /* The index comes from A or from the low ten bits of the word, which include two bits of the
       high byte: $7512 reads entry $112. */
    if (hi >= 0x70 && hi <= 0x73) cx4_rdrom(x, x->a);
    else if (hi >= 0x74 && hi <= 0x77) cx4_rdrom(x, w & 0x3FF);
}

static void exec_compare(Cx4State *x, uint16_t w)
{
    uint8_t hi = (uint8_t)(w >> 8);
    uint32_t sa = shifted_a(x, hi), imm = w & 0xFF;
    /* Only the flags matter, and the differences are dropped. The first two groups subtract
       shifted A from the operand, the last two the operand from shifted A. */
    switch ((hi - 0x48) >> 2) {
    case 0: sub(x, read_reg(x, w & 0x7F) & M24, sa); break;
    case 1: sub(x, imm, sa); break;
    case 2: sub(x, sa, read_reg(x, w & 0x7F) & M24); break;
    default: sub(x, sa, imm); break;
    }
}

/* $80-$BF: arithmetic and logic on A shifted. */
static void exec_alu(Cx4State *x, uint16_t w)
{
    uint8_t hi = (uint8_t)(w >> 8);
    int use_imm = (hi >> 2) & 1;
    uint32_t sa = shifted_a(x, hi);
    /* Bit 2 of the high byte picks an immediate, which is zero-extended: $8605 adds 5 to A shifted
       left by 8. */
    uint32_t y = use_imm ? (uint32_t)(w & 0xFF) : (read_reg(x, w & 0x7F) & M24);
    switch (hi >> 3) {
    case 0x10: x->a = add(x, sa, y); return;
    case 0x11: x->a = sub(x, y, sa); return;
    case 0x12: x->a = sub(x, sa, y); return;
    /* Multiplication takes A unshifted and leaves the flags alone. For -1 times 2, the high half
       reads $FFFFFF and the low half $FFFFFE. */
    case 0x13: x->mac = (uint64_t)(sign24(x->a) * sign24(y)) & 0xFFFFFFFFFFFFull; return;
    case 0x14: x->a = (~y ^ sa) & M24; set_nz(x, x->a); return;
    case 0x15: x->a = (sa ^ y) & M24; set_nz(x, x->a); return;
    case 0x16:
        x->a = (sa & y) & M24;
        if (use_imm) {
            x->a &= 0xFF;
            set_nz(x, x->a);
            x->n = 0;
        } else {
            set_nz(x, x->a);
        }
        return;
    default: x->a = (sa | y) & M24; set_nz(x, x->a); return;
    }
}

static void exec_shift(Cx4State *x, uint16_t w)
{
    uint8_t hi = (uint8_t)(w >> 8);
    /* An immediate count reaches 31 and a register count uses all 24 bits, so shift_op must handle
       large values. */
    uint32_t count = (hi & 4) ? (uint32_t)(w & 0x1F) : (read_reg(x, w & 0x7F) & M24);
    x->a = shift_op(x, (hi - 0xC0u) >> 3, count);
    set_nz(x, x->a);
}

static void exec_stores(Cx4State *x, uint16_t w)
{
    uint8_t hi = (uint8_t)(w >> 8), imm = (uint8_t)w;
    uint32_t t;
    switch (hi) {
    case 0xE0: write_reg(x, w & 0x7F, x->a); return;
    case 0xE1: write_reg(x, w & 0x7F, x->mdr); return;
    case 0xE8: case 0xE9: case 0xEA: ram_store(x, hi - 0xE8u, x->a); return;
    case 0xEC: case 0xED: case 0xEE: ram_store(x, hi - 0xECu, x->dpr + imm); return;
    case 0xF0: case 0xF1: case 0xF2: case 0xF3:
        t = x->a;
        x->a = x->r[w & 15] & M24;
        x->r[w & 15] = t & M24;
        return;
    case 0xF8: case 0xF9: case 0xFA: case 0xFB: x->a = 0; x->p = 0; x->ram_data = 0; x->dpr = 0; return;
    case 0xFC: case 0xFD: case 0xFE: case 0xFF:
        /* The chip goes idle even when interrupts are disabled; cx4_raise_irq then leaves both
           interrupt flags as they were. */
        x->idle = 1;
        cx4_raise_irq(x);
        return;
    default: return;
    }
}

void cx4_exec_word(Cx4State *x, uint16_t w)
{
    uint8_t hi = (uint8_t)(w >> 8);
    if (hi < 0x08) return;
    if (hi < 0x1C) { jump(x, w, 0); return; }
    /* Spending exactly the remaining wait completes the pending access, so the next instruction
       sees its result. */
    if (hi < 0x20) { if (x->bus_pending) cx4_spend(x, x->bus_wait); return; }
    if (hi >= 0x24 && hi < 0x28) { skip(x, w); return; }
    if (hi >= 0x28 && hi < 0x3C) { jump(x, w, 1); return; }
    if (hi >= 0x3C && hi < 0x40) { pop(x); cx4_spend(x, 2); return; }
    /* Compares must be tested before moves, because $48-$57 lies inside the wider $40-$7F range. */
    if (hi >= 0x48 && hi < 0x58) { exec_compare(x, w); return; }
    if (hi >= 0x40 && hi < 0x80) { exec_moves(x, w); return; }
    if (hi < 0xC0) { exec_alu(x, w); return; }
    if (hi < 0xE0) { exec_shift(x, w); return; }
    exec_stores(x, w);
}

void cx4_execute(Cx4State *x, uint16_t word)
{
    if (x) cx4_exec_word(x, word);
}
