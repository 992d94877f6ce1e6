/* DSP-1 low-level model: a µPD77C25 interpreter running the chip's firmware,
 * and the data port as the main CPU sees it. */
#include <stdio.h>

#include "chips/dsp1/dsp1_internal.h"

/* Interprets 24-bit firmware words one at a time and gives the main CPU its byte-wide view of the
   data register. dsp1_lle_run spends the cycles in owed through dsp1_lle_step, which fetches a
   word, advances pc, dispatches on the top two bits and then refreshes the multiplier outputs. The
   two sides meet in dr: firmware can raise rqm when it touches dr, and a finished CPU transfer
   lowers it. drc chooses 8- or 16-bit transfers and drs marks a half-done word. */
enum { ALU_NOP, ALU_OR, ALU_AND, ALU_XOR, ALU_SUB, ALU_ADD, ALU_SBB, ALU_ADC,
       ALU_DEC, ALU_INC, ALU_CMP, ALU_SHR1, ALU_SHL1, ALU_SHL2, ALU_SHL4, ALU_XCHG };

uint16_t dsp1_status(const Dsp1State *d)
{
    uint16_t sr = 0;
    if (d->rqm) sr |= DSP1_SR_RQM;
    if (d->usf1) sr |= DSP1_SR_USF1;
    if (d->usf0) sr |= DSP1_SR_USF0;
    /* An 8-bit transfer has no second half, so DRS is reported only while DRC is clear. */
    if (d->drs && !d->drc) sr |= DSP1_SR_DRS;
    if (d->dma) sr |= DSP1_SR_DMA;
    if (d->drc) sr |= DSP1_SR_DRC;
    if (d->soc) sr |= DSP1_SR_SOC;
    if (d->sic) sr |= DSP1_SR_SIC;
    if (d->ei) sr |= DSP1_SR_EI;
    if (d->p1) sr |= DSP1_SR_P1;
    if (d->p0) sr |= DSP1_SR_P0;
    return sr;
}

void dsp1_set_status(Dsp1State *d, uint16_t v)
{
    /* RQM and DRS are not assigned below: they follow the traffic through the data register, not
       firmware writes to the status word. */
    v &= DSP1_SR_WRITABLE;
    d->usf1 = (v & DSP1_SR_USF1) != 0;
    d->usf0 = (v & DSP1_SR_USF0) != 0;
    d->dma = (v & DSP1_SR_DMA) != 0;
    d->drc = (v & DSP1_SR_DRC) != 0;
    d->soc = (v & DSP1_SR_SOC) != 0;
    d->sic = (v & DSP1_SR_SIC) != 0;
    d->ei = (v & DSP1_SR_EI) != 0;
    d->p1 = (v & DSP1_SR_P1) != 0;
    d->p0 = (v & DSP1_SR_P0) != 0;
}

static void raise_rqm(Dsp1State *d)
{
    /* Acting on the 0 to 1 edge alone keeps repeated DR accesses from logging the same wait twice
       in the trace. */
    if (!d->rqm) {
        d->rqm = 1;
        dsp1_trace_rqm_rise(d);
    }
}

static uint16_t read_source(Dsp1State *d, unsigned src)
{
    switch (src) {
    case 0x0: return d->trb;
    case 0x1: return d->a;
    case 0x2: return d->b;
    case 0x3: return d->tr;
    case 0x4: return d->dp;
    case 0x5: return d->rp;
    case 0x6: return d->data_rom[d->rp & 0x3FF];
    case 0x7: return d->fa.s1 ? 0x7FFF : 0x8000;
    /* Taking DR this way also tells the main CPU that the register is ready again; source 9 reads
       the same value without the signal. */
    case 0x8: raise_rqm(d); return d->dr;
    case 0x9: return d->dr;
    case 0xA: return dsp1_status(d);
    case 0xB: return d->si;
    case 0xC: return d->si;
    case 0xD: return d->k;
    case 0xE: return d->l;
    default: return d->ram[d->dp & 0xFF];
    }
}

static void write_dest(Dsp1State *d, unsigned dst, uint16_t v)
{
    switch (dst) {
    case 0x1: d->a = v; break;
    case 0x2: d->b = v; break;
    case 0x3: d->tr = v; break;
    case 0x4: d->dp = v & 0xFF; break;
    case 0x5: d->rp = v & 0x3FF; break;
    case 0x6: d->dr = v; raise_rqm(d); break;
    case 0x7: dsp1_set_status(d, v); break;
    case 0x8: d->so = v; break;
    case 0x9: d->so = v; break;
    case 0xA: d->k = v; break;
    /* Loads both multiplier operands in one instruction. RP still has its old value here, since
       the pointers move after the write. */
    case 0xB: d->k = v; d->l = d->data_rom[d->rp & 0x3FF]; break;
    /* The RAM address has bit 6 forced on, so DP $05 fetches K from $45 while L comes from the
       bus. */
    case 0xC: d->l = v; d->k = d->ram[(d->dp & 0xBF) | 0x40]; break;
    case 0xD: d->l = v; break;
    case 0xE: d->trb = v; break;
    case 0xF: d->ram[d->dp & 0xFF] = v; break;
    default: break;
    }
}

static uint16_t alu_input(Dsp1State *d, unsigned pselect, uint16_t idb)
{
    switch (pselect) {
    case 0: return d->ram[d->dp & 0xFF];
    case 1: return idb;
    case 2: return d->m;
    default: return d->n;
    }
}

static void alu(Dsp1State *d, unsigned fn, unsigned asl, uint16_t p)
{
    uint16_t *acc = asl ? &d->b : &d->a;
    Dsp1Flags *f = asl ? &d->fb : &d->fa;
    /* SBB, ADC and SHL1 take their carry from the opposite accumulator, which lets A and B be
       chained as the halves of a 32-bit value. */
    const Dsp1Flags *other = asl ? &d->fa : &d->fb;
    uint16_t q = *acc;
    uint32_t r = q;
    int arith = 0, carry = 0;
    switch (fn) {
    case ALU_OR: r = q | p; break;
    case ALU_AND: r = q & p; break;
    case ALU_XOR: r = q ^ p; break;
    case ALU_SUB: r = (uint32_t)q - p; arith = 2; break;
    case ALU_ADD: r = (uint32_t)q + p; arith = 1; break;
    case ALU_SBB: r = (uint32_t)q - p - other->c; arith = 2; break;
    case ALU_ADC: r = (uint32_t)q + p + other->c; arith = 1; break;
    /* P is replaced by the implied operand because the overflow test below reads it. */
    case ALU_DEC: p = 1; r = (uint32_t)q - 1; arith = 2; break;
    case ALU_INC: p = 1; r = (uint32_t)q + 1; arith = 1; break;
    case ALU_CMP: r = (uint16_t)~q; break;
    case ALU_SHR1: r = (uint32_t)((q >> 1) | (q & 0x8000)); carry = q & 1; break;
    case ALU_SHL1: r = (uint32_t)(q << 1) | other->c; carry = q >> 15; break;
    case ALU_SHL2: r = (uint32_t)(q << 2) | 3; break;
    case ALU_SHL4: r = (uint32_t)(q << 4) | 15; break;
    case ALU_XCHG: r = (uint32_t)((q << 8) | (q >> 8)); break;
    default: return;
    }
    *acc = (uint16_t)r;
    f->z = *acc == 0;
    f->s0 = (*acc & 0x8000) != 0;
    /* S1 takes the result's sign unless an overflow was pending when the
     * operation began: after an overflow it is the overflowed result's sign,
     * which SGN turns into the limit on that side ($7FFF for a positive
     * overflow), and it keeps that sign while OV1 stays set. */
    if (!f->ov1) f->s1 = f->s0;
    if (arith) {
        uint16_t res = *acc;
        /* Bit 16 is the carry of an addition and the borrow of a subtraction: 1 - 2 gives
           $FFFFFFFF in 32 bits, so C is set. */
        f->c = (r >> 16) & 1;
        f->ov0 = arith == 1 ? (((q ^ res) & (p ^ res)) >> 15) & 1 : (((q ^ p) & (q ^ res)) >> 15) & 1;
        /* A second overflow cancels the first. $7000 + $2000 gives $9000 and sets OV1; adding
           $9000 then gives $2000, overflows again and clears OV1, and $2000 is the true sum. */
        if (f->ov0) f->ov1 = !f->ov1;
    } else {
        f->c = (uint8_t)carry;
        f->ov0 = 0;
        f->ov1 = 0;
    }
}

static void modify_pointers(Dsp1State *d, uint32_t op)
{
    unsigned dpl = (op >> 13) & 3, dphm = (op >> 9) & 15;
    switch (dpl) {
    /* The step stays inside a row of 16 words: $3F goes to $30, not $40. */
    case 1: d->dp = (uint16_t)((d->dp & 0xF0) | ((d->dp + 1) & 0x0F)); break;
    case 2: d->dp = (uint16_t)((d->dp & 0xF0) | ((d->dp - 1) & 0x0F)); break;
    case 3: d->dp = (uint16_t)(d->dp & 0xF0); break;
    default: break;
    }
    d->dp = (uint16_t)((d->dp ^ (dphm << 4)) & 0xFF);
    if (op & 0x100) d->rp = (uint16_t)((d->rp - 1) & 0x3FF);
}

static void exec_op(Dsp1State *d, uint32_t op)
{
    unsigned pselect = (op >> 20) & 3, fn = (op >> 16) & 15, asl = (op >> 15) & 1;
    unsigned src = (op >> 4) & 15, dst = op & 15;
    uint16_t idb = read_source(d, src);
    if (fn) alu(d, fn, asl, alu_input(d, pselect, idb));
    /* The bus value was read before the ALU ran, and it is stored after it. If the destination is
       the accumulator the ALU just changed, the bus value wins while the flags keep the ALU's
       outcome. The pointers change last, so RAM and ROM accesses in this instruction use the old
       DP and RP. */
    write_dest(d, dst, idb);
    modify_pointers(d, op);
}

static void push(Dsp1State *d, uint16_t pc)
{
    /* The index wraps at 16, so a seventeenth nested call overwrites the oldest return address. */
    d->stack[d->sp & 15] = pc;
    d->sp = (uint8_t)((d->sp + 1) & 15);
}

static uint16_t pop(Dsp1State *d)
{
    d->sp = (uint8_t)((d->sp - 1) & 15);
    return d->stack[d->sp];
}

static int jump_taken(const Dsp1State *d, unsigned brch)
{
    const Dsp1Flags *fa = &d->fa, *fb = &d->fb;
    unsigned dpl = d->dp & 15;
    switch (brch) {
    case 0x080: return !fa->c;
    case 0x082: return fa->c;
    case 0x084: return !fb->c;
    case 0x086: return fb->c;
    case 0x088: return !fa->z;
    case 0x08A: return fa->z;
    case 0x08C: return !fb->z;
    case 0x08E: return fb->z;
    case 0x090: return !fa->ov0;
    case 0x092: return fa->ov0;
    case 0x094: return !fb->ov0;
    case 0x096: return fb->ov0;
    case 0x098: return !fa->ov1;
    case 0x09A: return fa->ov1;
    case 0x09C: return !fb->ov1;
    case 0x09E: return fb->ov1;
    case 0x0A0: return !fa->s0;
    case 0x0A2: return fa->s0;
    case 0x0A4: return !fb->s0;
    case 0x0A6: return fb->s0;
    case 0x0A8: return !fa->s1;
    case 0x0AA: return fa->s1;
    case 0x0AC: return !fb->s1;
    case 0x0AE: return fb->s1;
    case 0x0B0: return dpl == 0;
    case 0x0B1: return dpl != 0;
    case 0x0B2: return dpl == 15;
    case 0x0B3: return dpl != 15;
    case 0x0B4: return !d->siak;
    case 0x0B6: return d->siak;
    case 0x0B8: return !d->soak;
    case 0x0BA: return d->soak;
    case 0x0BC: return !d->rqm;
    case 0x0BE: return d->rqm;
    case 0x100: return 1;
    default: return 0;
    }
}

static void exec_jump(Dsp1State *d, uint32_t op)
{
    unsigned brch = (op >> 13) & 0x1FF;
    uint16_t na = (uint16_t)((op >> 2) & 0x7FF);
    if (brch == 0x140) {
        /* pc already points past the call, so the matching return resumes at the next instruction. */
        push(d, d->pc);
        d->pc = na;
        return;
    }
    if (jump_taken(d, brch)) d->pc = na;
}

void dsp1_lle_step(Dsp1State *d)
{
    uint32_t op = d->program[d->pc & 0x7FF] & 0xFFFFFFu;
    int32_t product;
    /* Advancing before dispatch lets jumps and returns simply overwrite pc, and keeps it within
       the 2048 program words. */
    d->pc = (uint16_t)((d->pc + 1) & 0x7FF);
    switch (op >> 22) {
    case 0: exec_op(d, op); break;
    case 1: exec_op(d, op); d->pc = pop(d) & 0x7FF; break;
    case 2: exec_jump(d, op); break;
    default: write_dest(d, op & 15, (uint16_t)(op >> 6)); break;
    }
    /* The product is refreshed after each instruction, so new K and L values reach M and N for the
       next one. M holds the product doubled, upper word: $4000 times $4000 gives M = $2000 and N =
       0, which is 0.5 x 0.5 = 0.25. */
    product = (int32_t)(int16_t)d->k * (int16_t)d->l;
    d->m = (uint16_t)(product >> 15);
    d->n = (uint16_t)((uint32_t)product << 1);
    d->cycles++;
}

/* Main-CPU side of the data register. */
uint8_t dsp1_lle_read(Dsp1State *d)
{
    if (d->drc) {
        d->rqm = 0;
        return (uint8_t)d->dr;
    }
    /* In 16-bit mode the low byte goes first and RQM stays up until the high byte has been taken. */
    if (!d->drs) {
        d->drs = 1;
        return (uint8_t)d->dr;
    }
    d->drs = 0;
    d->rqm = 0;
    dsp1_trace_cpu_read16(d);
    return (uint8_t)(d->dr >> 8);
}

void dsp1_lle_write(Dsp1State *d, uint8_t value)
{
    /* Kept because the branches below may clear RQM, and the trace needs the earlier value to
       recognise a command byte. */
    uint8_t rqm_before = d->rqm;
    if (d->drc) {
        d->dr = (uint16_t)((d->dr & 0xFF00) | value);
        d->rqm = 0;
    } else if (!d->drs) {
        d->dr = (uint16_t)((d->dr & 0xFF00) | value);
        d->drs = 1;
    } else {
        d->dr = (uint16_t)((d->dr & 0x00FF) | (value << 8));
        d->drs = 0;
        d->rqm = 0;
    }
    /* Must follow the update: the trace treats DRS back at 0 as a completed word and then reads it
       from dr. */
    dsp1_trace_cpu_write(d, value, rqm_before);
}

void dsp1_lle_run(Dsp1State *d)
{
    static int guard_reported;
    int64_t limit;
    if (!d->firmware_loaded) {
        /* The message appears once, while the counter goes on. The debt is dropped each time so
           that it cannot pile up. */
        if (!d->missing_reports) {
            fprintf(stderr, "[dsp1] firmware missing; DSP-1 will not execute. Set ORVANE_DSP1_ROM or place "
                            "dsp1b.rom/dsp1.rom nearby.\n");
        }
        d->missing_reports++;
        d->owed = 0;
        return;
    }
    if (d->owed <= 0) return;
    limit = d->owed + 4096;
    while (d->owed > 0 && limit > 0) {
        dsp1_lle_step(d);
        /* One instruction pays for one DSP cycle. */
        d->owed--;
        limit--;
    }
    if (d->owed > 0) {
        if (!guard_reported) {
            guard_reported = 1;
            fprintf(stderr, "[dsp1] sync guard tripped; DSP is not converging\n");
        }
        d->owed = 0;
    }
}
