/* Instruction execution of the interpreter core. */
#include <stdio.h>

#include "core/interp/interp_cpu.h"
#include "core/interp/interp_internal.h"

/* ---- bus helpers ---- */

static inline uint8_t rd(InterpCpu *c, uint32_t a)
{
    /* The mask wraps addresses at 24 bits, so callers may add offsets without checking for a carry
       out of bank $FF. */
    return c->read(c->context, a & 0xFFFFFFu);
}

static inline void wr(InterpCpu *c, uint32_t a, uint8_t v)
{
    c->write(c->context, a & 0xFFFFFFu, v);
}

/* PC is 16 bits wide, so a fetch at $FFFF continues at $0000 of the same bank and PB does not
   change. */
static inline uint8_t fetch8(InterpCpu *c)
{
    uint8_t v = rd(c, ((uint32_t)c->pb << 16) | c->pc);
    c->pc = (uint16_t)(c->pc + 1);
    return v;
}

static inline uint16_t fetch16(InterpCpu *c)
{
    /* The low byte gets its own statement because each fetch moves PC, and C does not fix the
       order of two calls within one expression. */
    uint16_t lo = fetch8(c);
    return (uint16_t)(lo | (fetch8(c) << 8));
}

static inline uint32_t fetch24(InterpCpu *c)
{
    uint32_t lo = fetch16(c);
    return lo | ((uint32_t)fetch8(c) << 16);
}

/* Pointers held in bank $00; each byte at the next address modulo 65,536. */
static uint16_t ptr16_bank0(InterpCpu *c, uint32_t a)
{
    uint16_t lo = rd(c, a & 0xFFFF);
    return (uint16_t)(lo | (rd(c, (a + 1) & 0xFFFF) << 8));
}

static uint32_t ptr24_bank0(InterpCpu *c, uint32_t a)
{
    uint32_t lo = ptr16_bank0(c, a);
    return lo | ((uint32_t)rd(c, (a + 2) & 0xFFFF) << 16);
}

/* Stack: with E set S stays in page $01 after every byte. */
static inline void fix_s(InterpCpu *c)
{
    if (c->e)
        c->s = (uint16_t)(0x0100 | (c->s & 0xFF));
}

/* S points at the next free byte: a push writes and then decrements, and pull8 increments before
   it reads. With E set, a push at $0100 leaves S at $01FF. */
static inline void push8(InterpCpu *c, uint8_t v)
{
    wr(c, c->s, v);
    c->s = (uint16_t)(c->s - 1);
    fix_s(c);
}

static inline uint8_t pull8(InterpCpu *c)
{
    c->s = (uint16_t)(c->s + 1);
    fix_s(c);
    return rd(c, c->s);
}

/* The high byte goes first, so the word lies in memory low byte first and pull16 gets it back in
   order. */
static inline void push16(InterpCpu *c, uint16_t v)
{
    push8(c, (uint8_t)(v >> 8));
    push8(c, (uint8_t)v);
}

static inline uint16_t pull16(InterpCpu *c)
{
    uint16_t lo = pull8(c);
    return (uint16_t)(lo | (pull8(c) << 8));
}

/* ---- P ---- */

uint8_t interp_get_p(const InterpCpu *c)
{
    return (uint8_t)(c->n << 7 | c->v << 6 | c->m << 5 | c->xf << 4 | c->dec << 3 | c->i << 2 | c->z << 1 | c->c);
}

/* Besides unpacking the bits, this restores the register rules that depend on them. Emulation
   holds M and X at 1 and S in page $01. An 8-bit index width clears the high bytes of X and Y, and
   they stay lost when the width grows again; the high byte of A is kept when M becomes 1. */
void interp_set_p(InterpCpu *c, uint8_t p)
{
    c->n = (p >> 7) & 1;
    c->v = (p >> 6) & 1;
    c->m = (p >> 5) & 1;
    c->xf = (p >> 4) & 1;
    c->dec = (p >> 3) & 1;
    c->i = (p >> 2) & 1;
    c->z = (p >> 1) & 1;
    c->c = p & 1;
    if (c->e) {
        c->m = 1;
        c->xf = 1;
        c->s = (uint16_t)(0x0100 | (c->s & 0xFF));
    }
    if (c->xf) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
}

static inline void nz8(InterpCpu *c, uint8_t v)
{
    c->n = v >> 7;
    c->z = v == 0;
}

static inline void nz16(InterpCpu *c, uint16_t v)
{
    c->n = v >> 15;
    c->z = v == 0;
}

/* ---- effective addresses ---- */

typedef struct Ea {
    uint32_t lo; /* address of the low byte */
    uint32_t hi; /* address of the high byte of a word */
} Ea;

enum {
    AM_DP, AM_DPX, AM_DPY, AM_DPI, AM_DPIX, AM_DPIY, AM_DPIL, AM_DPILY,
    AM_ABS, AM_ABSX, AM_ABSY, AM_LONG, AM_LONGX, AM_SR, AM_SRIY, AM_IMM
};

/* Both bytes stay in bank $00: a word at $FFFF has its high byte at $0000. */
static inline Ea ea_bank0(uint32_t a)
{
    Ea e = {a & 0xFFFF, (a + 1) & 0xFFFF};
    return e;
}

/* Here the word may cross into the next bank: the high byte for $12FFFF is at $130000. */
static inline Ea ea_long(uint32_t a)
{
    Ea e = {a & 0xFFFFFF, (a + 1) & 0xFFFFFF};
    return e;
}

/* The base cycle table assumes that the low byte of D is zero, so any other value costs one cycle
   more. */
static inline void dp_penalty(InterpCpu *c)
{
    if (c->d & 0xFF)
        c->cycles++;
}

/* Indexed read: +1 with a 16-bit index or when the page changes. */
static inline void index_penalty(InterpCpu *c, uint32_t base, uint32_t ea, int is_read)
{
    /* With an 8-bit index, base $0012F0 plus $20 gives $001310, which differs above the low byte
       and costs a cycle; $001210 plus $20 stays in its page and does not. Stores and
       read-modify-write pass is_read as 0 and add nothing here. */
    if (is_read && (!c->xf || ((base ^ ea) & 0xFFFF00)))
        c->cycles++;
}

/* Turns an addressing mode into the addresses of the data. It fetches the operand bytes, so PC
   moves with each call and an instruction must call it once and reuse the result. Cycles for D and
   for indexing are added here; those for 16-bit data are left to the callers. */
static Ea address(InterpCpu *c, int mode, int is_read)
{
    uint32_t base, ea, off;
    switch (mode) {
    case AM_DP:
        off = fetch8(c);
        dp_penalty(c);
        return ea_bank0((uint32_t)c->d + off);
    case AM_DPX:
        off = fetch8(c);
        dp_penalty(c);
        return ea_bank0((uint32_t)c->d + off + c->x);
    case AM_DPY:
        off = fetch8(c);
        dp_penalty(c);
        return ea_bank0((uint32_t)c->d + off + c->y);
    case AM_DPI:
        off = fetch8(c);
        dp_penalty(c);
        /* The pointer is read from bank $00, but the data it points to lies in the bank held in
           DB. */
        return ea_long(((uint32_t)c->db << 16) | ptr16_bank0(c, (uint32_t)c->d + off));
    case AM_DPIX:
        off = fetch8(c);
        dp_penalty(c);
        return ea_long(((uint32_t)c->db << 16) | ptr16_bank0(c, (uint32_t)c->d + off + c->x));
    case AM_DPIY:
        off = fetch8(c);
        dp_penalty(c);
        base = ((uint32_t)c->db << 16) | ptr16_bank0(c, (uint32_t)c->d + off);
        ea = (base + c->y) & 0xFFFFFF;
        index_penalty(c, base, ea, is_read);
        return ea_long(ea);
    case AM_DPIL:
        off = fetch8(c);
        dp_penalty(c);
        /* The pointer itself holds three bytes, so the bank comes from memory and DB plays no
           part. */
        return ea_long(ptr24_bank0(c, (uint32_t)c->d + off));
    case AM_DPILY:
        off = fetch8(c);
        dp_penalty(c);
        return ea_long(ptr24_bank0(c, (uint32_t)c->d + off) + c->y);
    case AM_ABS:
        return ea_long(((uint32_t)c->db << 16) | fetch16(c));
    case AM_ABSX:
    case AM_ABSY:
        base = ((uint32_t)c->db << 16) | fetch16(c);
        /* The index is added to the full 24-bit base and can carry into the next bank: DB $7E,
           operand $FFF0 and X $20 give $7F0010. */
        ea = (base + (mode == AM_ABSX ? c->x : c->y)) & 0xFFFFFF;
        index_penalty(c, base, ea, is_read);
        return ea_long(ea);
    case AM_LONG:
        return ea_long(fetch24(c));
    case AM_LONGX:
        return ea_long(fetch24(c) + c->x);
    case AM_SR:
        off = fetch8(c);
        return ea_bank0((uint32_t)c->s + off);
    case AM_SRIY:
        off = fetch8(c);
        base = ((uint32_t)c->db << 16) | ptr16_bank0(c, (uint32_t)c->s + off);
        return ea_long(base + c->y);
    default: { /* immediate */
        Ea e;
        e.lo = ((uint32_t)c->pb << 16) | c->pc;
        e.hi = ((uint32_t)c->pb << 16) | (uint16_t)(c->pc + 1);
        return e;
    }
    }
}

/* ---- data access ---- */

static uint16_t data_read16(InterpCpu *c, Ea e)
{
    uint16_t v;
    /* The hook gets both addresses because the second is not simply the first plus one when the
       word wraps within bank $00. If it returns zero, the word is read as two bytes. */
    if (c->read16 && c->read16(c->context, e.lo, e.hi, &v))
        return v;
    uint16_t lo = rd(c, e.lo);
    return (uint16_t)(lo | (rd(c, e.hi) << 8));
}

static void data_write16(InterpCpu *c, Ea e, uint16_t v, int rmw)
{
    if (c->write16 && c->write16(c->context, e.lo, e.hi, v, rmw))
        return;
    /* Without the hook, a read-modify-write stores the high byte first and a plain store the low
       byte first. The callbacks see this order, which matters where a write has an effect beyond
       memory. */
    if (rmw) {
        wr(c, e.hi, (uint8_t)(v >> 8));
        wr(c, e.lo, (uint8_t)v);
    } else {
        wr(c, e.lo, (uint8_t)v);
        wr(c, e.hi, (uint8_t)(v >> 8));
    }
}

/* Operand of width `wide` (1 = 16-bit): immediates are fetched from PB:PC. */
static uint16_t operand(InterpCpu *c, int mode, int wide)
{
    if (mode == AM_IMM) {
        if (wide) {
            /* The base table counts 8-bit registers, so the second byte costs one cycle more. The
               same holds for the wide paths of store, push_reg and pull_reg. */
            c->cycles++;
            return fetch16(c);
        }
        return fetch8(c);
    }
    Ea e = address(c, mode, 1);
    if (wide) {
        c->cycles++;
        return data_read16(c, e);
    }
    return rd(c, e.lo);
}

static void store(InterpCpu *c, int mode, int wide, uint16_t v)
{
    Ea e = address(c, mode, 0);
    if (wide) {
        c->cycles++;
        data_write16(c, e, v, 0);
    } else {
        wr(c, e.lo, (uint8_t)v);
    }
}

/* ---- arithmetic ---- */

static void adc8(InterpCpu *c, uint8_t b)
{
    int a = c->a & 0xFF;
    int r;
    /* Decimal mode adds one digit at a time and adds 6 to a digit above 9. $58 + $46 with carry
       set: the low digits give $0F, adjusted to $15, so digit 5 and a carry; the high digits give
       $A5, adjusted to $105. A ends in $05 with carry set. */
    if (c->dec) {
        r = (a & 0x0F) + (b & 0x0F) + c->c;
        if (r > 0x09)
            r += 0x06;
        int carry = r > 0x0F;
        r = (a & 0xF0) + (b & 0xF0) + (carry << 4) + (r & 0x0F);
        /* Overflow means that both operands have the same sign and the sum has the other. In
           decimal mode it is taken before the high digit is adjusted, so this line must stay above
           the next test. */
        c->v = ((~(a ^ b) & (a ^ r)) & 0x80) != 0;
        if (r > 0x9F)
            r += 0x60;
    } else {
        r = a + b + c->c;
        c->v = ((~(a ^ b) & (a ^ r)) & 0x80) != 0;
    }
    c->c = r > 0xFF;
    c->a = (uint16_t)((c->a & 0xFF00) | (r & 0xFF));
    nz8(c, (uint8_t)r);
}

static void sbc8(InterpCpu *c, uint8_t op)
{
    int a = c->a & 0xFF;
    /* Subtraction adds the complement plus carry, so a set carry means no borrow. The cast is
       needed because ~ works on int and would give a negative number. */
    int b = (uint8_t)~op;
    int r;
    if (c->dec) {
        r = (a & 0x0F) + (b & 0x0F) + c->c;
        /* A digit sum with no carry out has borrowed, so 6 is taken off. For $42 - $15 with carry
           set, b is $EA: the low digits give $0D, adjusted to 7, and the high digits give $127.
           That has carried, so it needs no adjustment, and the result is $27 with carry set. */
        if (r <= 0x0F)
            r -= 0x06;
        int carry = r > 0x0F;
        r = (a & 0xF0) + (b & 0xF0) + (carry << 4) + (r & 0x0F);
        c->v = ((~(a ^ b) & (a ^ r)) & 0x80) != 0;
        if (r <= 0xFF)
            r -= 0x60;
    } else {
        r = a + b + c->c;
        c->v = ((~(a ^ b) & (a ^ r)) & 0x80) != 0;
    }
    c->c = r > 0xFF;
    c->a = (uint16_t)((c->a & 0xFF00) | (r & 0xFF));
    nz8(c, (uint8_t)r);
}

static void adc16(InterpCpu *c, uint16_t b)
{
    int a = c->a;
    int r;
    if (c->dec) {
        int carry = c->c;
        r = 0;
        /* The loop settles the three low digits and passes the carry upward. $1999 + $0001 turns
           each 9 into 0 with a carry, and the top digit then becomes 2, giving $2000. The top
           digit is added after the loop so that overflow can be taken before its adjustment. */
        for (int shift = 0; shift < 12; shift += 4) {
            int digit = ((a >> shift) & 0xF) + ((b >> shift) & 0xF) + carry;
            if (digit > 9)
                digit += 6;
            carry = digit > 0xF;
            r |= (digit & 0xF) << shift;
        }
        r += (a & 0xF000) + (b & 0xF000) + (carry << 12);
        c->v = ((~(a ^ b) & (a ^ r)) & 0x8000) != 0;
        if (r > 0x9FFF)
            r += 0x6000;
    } else {
        r = a + b + c->c;
        c->v = ((~(a ^ b) & (a ^ r)) & 0x8000) != 0;
    }
    c->c = r > 0xFFFF;
    c->a = (uint16_t)r;
    nz16(c, c->a);
}

static void sbc16(InterpCpu *c, uint16_t op)
{
    int a = c->a;
    int b = (uint16_t)~op;
    int r;
    if (c->dec) {
        int carry = c->c;
        r = 0;
        for (int shift = 0; shift < 12; shift += 4) {
            int digit = ((a >> shift) & 0xF) + ((b >> shift) & 0xF) + carry;
            /* As in sbc8, a digit without a carry out is lowered by 6. For $0000 - $0001 with
               carry set, each low digit sums to $F and becomes 9; the top gives $F999, which has
               not carried and is lowered to $9999 with carry clear. */
            if (digit <= 0xF)
                digit -= 6;
            carry = digit > 0xF;
            r |= (digit & 0xF) << shift;
        }
        r += (a & 0xF000) + (b & 0xF000) + (carry << 12);
        c->v = ((~(a ^ b) & (a ^ r)) & 0x8000) != 0;
        if (r <= 0xFFFF)
            r -= 0x6000;
    } else {
        r = a + b + c->c;
        c->v = ((~(a ^ b) & (a ^ r)) & 0x8000) != 0;
    }
    c->c = r > 0xFFFF;
    c->a = (uint16_t)r;
    nz16(c, c->a);
}

/* Works like a subtraction that keeps only the flags: carry is set when reg is at least v,
   compared unsigned. V, the carry coming in and decimal mode have no part in it. */
static void compare(InterpCpu *c, uint16_t reg, uint16_t v, int wide)
{
    if (wide) {
        uint16_t r = (uint16_t)(reg - v);
        c->c = reg >= v;
        nz16(c, r);
    } else {
        uint8_t r8 = (uint8_t)((reg & 0xFF) - (v & 0xFF));
        c->c = (reg & 0xFF) >= (v & 0xFF);
        nz8(c, r8);
    }
}

/* Group 1 (ORA AND EOR ADC STA LDA CMP SBC) addressing by opcode & $1F. */
static const int8_t group1_mode[32] = {
    -1, AM_DPIX, -1, AM_SR, -1, AM_DP, -1, AM_DPIL, -1, AM_IMM, -1, -1, -1, AM_ABS, -1, AM_LONG,
    -1, AM_DPIY, AM_DPI, AM_SRIY, -1, AM_DPX, -1, AM_DPILY, -1, AM_ABSY, -1, -1, -1, AM_ABSX, -1, AM_LONGX,
};

/* kind is the top three bits of the opcode and mode comes from the low five. Opcode $6D gives kind
   3 and column $0D, which is ADC with AM_ABS. Narrow forms change the low byte of A and keep the
   high byte. */
static void group1(InterpCpu *c, int kind, int mode)
{
    int wide = !c->m;
    /* STA leaves before the operand call, which would read the target through the callbacks and
       also use up the operand bytes. */
    if (kind == 4) { /* STA */
        store(c, mode, wide, c->a);
        return;
    }
    uint16_t v = operand(c, mode, wide);
    switch (kind) {
    case 0: /* ORA */
        if (wide) { c->a |= v; nz16(c, c->a); }
        else { c->a |= (uint8_t)v; nz8(c, (uint8_t)c->a); }
        break;
    case 1: /* AND */
        if (wide) { c->a &= v; nz16(c, c->a); }
        else { c->a = (uint16_t)((c->a & 0xFF00) | (c->a & v & 0xFF)); nz8(c, (uint8_t)c->a); }
        break;
    case 2: /* EOR */
        if (wide) { c->a ^= v; nz16(c, c->a); }
        else { c->a ^= (uint8_t)v; nz8(c, (uint8_t)c->a); }
        break;
    case 3: /* ADC */
        if (wide) adc16(c, v); else adc8(c, (uint8_t)v);
        break;
    case 5: /* LDA */
        if (wide) { c->a = v; nz16(c, v); }
        else { c->a = (uint16_t)((c->a & 0xFF00) | (v & 0xFF)); nz8(c, (uint8_t)v); }
        break;
    case 6: /* CMP */
        compare(c, c->a, v, wide);
        break;
    default: /* SBC */
        if (wide) sbc16(c, v); else sbc8(c, (uint8_t)v);
        break;
    }
}

static void bit_op(InterpCpu *c, int mode)
{
    int wide = !c->m;
    uint16_t v = operand(c, mode, wide);
    if (wide) {
        c->z = (c->a & v) == 0;
        /* The immediate form changes Z alone; the memory forms also copy the top two bits of the
           operand, not of the AND, into N and V. */
        if (mode != AM_IMM) {
            c->n = (v >> 15) & 1;
            c->v = (v >> 14) & 1;
        }
    } else {
        c->z = (c->a & v & 0xFF) == 0;
        if (mode != AM_IMM) {
            c->n = (v >> 7) & 1;
            c->v = (v >> 6) & 1;
        }
    }
}

enum { RMW_ASL, RMW_ROL, RMW_LSR, RMW_ROR, RMW_INC, RMW_DEC, RMW_TSB, RMW_TRB };

static uint16_t rmw_apply(InterpCpu *c, int kind, uint16_t v, int wide)
{
    /* top is the bit that leaves into carry on a left shift and the place where carry enters on
       ROR. */
    uint16_t top = wide ? 0x8000 : 0x80;
    uint16_t mask = wide ? 0xFFFF : 0xFF;
    uint16_t r;
    switch (kind) {
    case RMW_ASL:
        c->c = (v & top) != 0;
        r = (uint16_t)((v << 1) & mask);
        break;
    case RMW_ROL:
        /* The old carry enters at the bottom, so r must be formed before carry is replaced. ROR
           follows the same order. */
        r = (uint16_t)(((v << 1) | c->c) & mask);
        c->c = (v & top) != 0;
        break;
    case RMW_LSR:
        c->c = v & 1;
        r = (uint16_t)(v >> 1);
        break;
    case RMW_ROR:
        r = (uint16_t)((v >> 1) | (c->c ? top : 0));
        c->c = v & 1;
        break;
    case RMW_INC:
        r = (uint16_t)((v + 1) & mask);
        break;
    case RMW_DEC:
        r = (uint16_t)((v - 1) & mask);
        break;
    case RMW_TSB:
        /* Z is tested on the value before it changes. The early return skips the shared flag step
           at the end, so N stays as it was. */
        c->z = (v & c->a & mask) == 0;
        return (uint16_t)((v | c->a) & mask);
    default: /* TRB */
        c->z = (v & c->a & mask) == 0;
        return (uint16_t)(v & ~c->a & mask);
    }
    if (wide) nz16(c, r); else nz8(c, (uint8_t)r);
    return r;
}

static void rmw_mem(InterpCpu *c, int kind, int mode)
{
    /* The address is worked out once and serves both the read and the write; a second call would
       take the next instruction's bytes as an operand. */
    Ea e = address(c, mode, 0);
    if (!c->m) {
        /* One extra cycle for the second byte read and one for the second byte written. */
        c->cycles += 2;
        uint16_t v = data_read16(c, e);
        data_write16(c, e, rmw_apply(c, kind, v, 1), 1);
    } else {
        uint8_t v = rd(c, e.lo);
        wr(c, e.lo, (uint8_t)rmw_apply(c, kind, v, 0));
    }
}

static void rmw_acc(InterpCpu *c, int kind)
{
    if (!c->m)
        c->a = rmw_apply(c, kind, c->a, 1);
    else
        c->a = (uint16_t)((c->a & 0xFF00) | rmw_apply(c, kind, c->a & 0xFF, 0));
}

/* reg points at c->x or c->y. A narrow load clears the high byte, which address() depends on,
   since it adds the whole register whatever the width. */
static void load_index(InterpCpu *c, uint16_t *reg, int mode)
{
    int wide = !c->xf;
    uint16_t v = operand(c, mode, wide);
    if (wide) { *reg = v; nz16(c, v); }
    else { *reg = v & 0xFF; nz8(c, (uint8_t)v); }
}

static void set_index(InterpCpu *c, uint16_t *reg, uint16_t v)
{
    if (c->xf) { *reg = v & 0xFF; nz8(c, (uint8_t)v); }
    else { *reg = v; nz16(c, v); }
}

/* Unlike set_index, the narrow case keeps the high byte of A, which XBA can bring back later. */
static void set_acc(InterpCpu *c, uint16_t v)
{
    if (c->m) { c->a = (uint16_t)((c->a & 0xFF00) | (v & 0xFF)); nz8(c, (uint8_t)v); }
    else { c->a = v; nz16(c, v); }
}

static void branch(InterpCpu *c, int taken)
{
    /* The offset is fetched even when the branch is not taken, so that PC moves past it. */
    int8_t off = (int8_t)fetch8(c);
    if (taken) {
        c->cycles++;
        /* The offset counts from the next instruction and PC wraps within its bank. A branch at
           $8000 with offset $FE has PC at $8002 here, and adding -2 returns it to $8000. */
        c->pc = (uint16_t)(c->pc + off);
    }
}

/* Call this after the pushes: it overwrites PB, PC and two of the flags that the saved frame must
   hold. */
static void vector_to(InterpCpu *c, uint16_t vector)
{
    c->i = 1;
    c->dec = 0;
    c->pb = 0;
    uint16_t lo = rd(c, vector);
    c->pc = (uint16_t)(lo | (rd(c, (uint16_t)(vector + 1)) << 8));
}

/* NMI and IRQ entry: native vectors whatever E is; PB is pushed only in
 * native mode so that RTI finds the frame it pulls. */
void interp_enter_interrupt(InterpCpu *c, uint16_t vector)
{
    if (!c->e)
        push8(c, c->pb);
    push16(c, c->pc);
    push8(c, interp_get_p(c));
    c->cycles++;
    vector_to(c, vector);
}

/* Counts for the whole process, so all records together print at most eight reports. */
static unsigned brk_reports_printed;

static void op_brk(InterpCpu *c, uint32_t at)
{
    if (c->brk_report && brk_reports_printed < 8) {
        brk_reports_printed++;
        interp_profiles_mut()->brk_reports = brk_reports_printed;
        fprintf(stderr,
                "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; a guest that reaches "
                "BRK is off the rails\n",
                (unsigned)(at >> 16), (unsigned)(at & 0xFFFF), c->m, c->xf, c->e, c->s);
    }
    /* Fetched before PC is pushed, so that the saved return address lies beyond the signature
       byte. */
    fetch8(c); /* signature */
    if (!c->e)
        push8(c, c->pb);
    push16(c, c->pc);
    push8(c, (uint8_t)(interp_get_p(c) | (c->e ? 0x10 : 0)));
    if (!c->e)
        c->cycles++;
    vector_to(c, c->e ? 0xFFFE : 0xFFE6);
}

static void op_cop(InterpCpu *c)
{
    fetch8(c); /* signature */
    interp_enter_interrupt(c, 0xFFE4);
}

static void op_rti(InterpCpu *c)
{
    /* Pulls in the reverse of the order in which the entry pushed: P, PC, then PB. E is not a bit
       of P, so the pull cannot change it, and the test below agrees with the entry as long as the
       handler left E alone. */
    interp_set_p(c, pull8(c));
    c->cycles++;
    c->pc = pull16(c);
    if (!c->e)
        c->pb = pull8(c);
}

/* Moves one byte per call and steps PC back over the three instruction bytes until the count runs
   out, so runOpcode can take an interrupt between bytes. A is used at 16 bits whatever M is and
   holds the count minus one: A = 2 moves three bytes and ends at $FFFF. */
static void op_block_move(InterpCpu *c, int step)
{
    uint8_t dst = fetch8(c);
    uint8_t src = fetch8(c);
    /* The destination bank comes first in the operand, and DB keeps it after the move. */
    c->db = dst;
    uint8_t v = rd(c, ((uint32_t)src << 16) | c->x);
    wr(c, ((uint32_t)dst << 16) | c->y, v);
    uint16_t before = c->a;
    c->a = (uint16_t)(c->a - 1);
    c->x = (uint16_t)(c->x + step);
    c->y = (uint16_t)(c->y + step);
    if (c->xf) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
    /* Tests the count from before the decrement, so the byte moved with A at 0 is the last. */
    if (before != 0)
        c->pc = (uint16_t)(c->pc - 3);
}

static void push_reg(InterpCpu *c, uint16_t v, int wide)
{
    if (wide) {
        c->cycles++;
        push16(c, v);
    } else {
        push8(c, (uint8_t)v);
    }
}

static uint16_t pull_reg(InterpCpu *c, int wide)
{
    if (wide) {
        c->cycles++;
        return pull16(c);
    }
    return pull8(c);
}

/* Pointer in the program bank; the high byte wraps within the bank. */
static uint16_t ptr16_pb(InterpCpu *c, uint16_t p)
{
    /* The program bank counterpart of ptr16_bank0: a pointer at $FFFF takes its high byte from
       $0000 of the same bank. */
    uint16_t lo = rd(c, ((uint32_t)c->pb << 16) | p);
    return (uint16_t)(lo | (rd(c, ((uint32_t)c->pb << 16) | (uint16_t)(p + 1)) << 8));
}

static void jump_long(InterpCpu *c, uint32_t t)
{
    c->pc = (uint16_t)t;
    c->pb = (uint8_t)(t >> 16);
}

static void compare_index(InterpCpu *c, uint16_t reg, int mode)
{
    compare(c, reg, operand(c, mode, !c->xf), !c->xf);
}

/* Shift, rotate, INC and DEC share the column layout: dp, abs, dp,X, abs,X
 * at row + $06/$0E/$16/$1E, and an accumulator form. */
#define RMW_CASES(kind, row, acc) \
    case (row) + 0x06: rmw_mem(c, kind, AM_DP); break; \
    case (row) + 0x0E: rmw_mem(c, kind, AM_ABS); break; \
    case (row) + 0x16: rmw_mem(c, kind, AM_DPX); break; \
    case (row) + 0x1E: rmw_mem(c, kind, AM_ABSX); break; \
    case (acc): rmw_acc(c, kind); break;

void interp_execute(InterpCpu *c, uint8_t op, uint32_t at)
{
    /* Group 1 is decoded by column before the switch. $89 fits the pattern as an STA with an
       immediate operand, which has no meaning, so it is left to the switch as BIT. */
    int8_t g1 = group1_mode[op & 0x1F];
    if (g1 >= 0 && op != 0x89) {
        group1(c, op >> 5, g1);
        return;
    }
    switch (op) {
    /* read-modify-write */
    RMW_CASES(RMW_ASL, 0x00, 0x0A)
    RMW_CASES(RMW_ROL, 0x20, 0x2A)
    RMW_CASES(RMW_LSR, 0x40, 0x4A)
    RMW_CASES(RMW_ROR, 0x60, 0x6A)
    RMW_CASES(RMW_INC, 0xE0, 0x1A)
    RMW_CASES(RMW_DEC, 0xC0, 0x3A)
    case 0x04: rmw_mem(c, RMW_TSB, AM_DP); break;
    case 0x0C: rmw_mem(c, RMW_TSB, AM_ABS); break;
    case 0x14: rmw_mem(c, RMW_TRB, AM_DP); break;
    case 0x1C: rmw_mem(c, RMW_TRB, AM_ABS); break;

    /* BIT, STZ */
    case 0x89: bit_op(c, AM_IMM); break;
    case 0x24: bit_op(c, AM_DP); break;
    case 0x2C: bit_op(c, AM_ABS); break;
    case 0x34: bit_op(c, AM_DPX); break;
    case 0x3C: bit_op(c, AM_ABSX); break;
    case 0x64: store(c, AM_DP, !c->m, 0); break;
    case 0x74: store(c, AM_DPX, !c->m, 0); break;
    case 0x9C: store(c, AM_ABS, !c->m, 0); break;
    case 0x9E: store(c, AM_ABSX, !c->m, 0); break;

    /* index registers and memory */
    case 0xA2: load_index(c, &c->x, AM_IMM); break;
    case 0xA6: load_index(c, &c->x, AM_DP); break;
    case 0xAE: load_index(c, &c->x, AM_ABS); break;
    /* Indexed by Y because X is the register being loaded; the matching store at $96 does the
       same. */
    case 0xB6: load_index(c, &c->x, AM_DPY); break;
    case 0xBE: load_index(c, &c->x, AM_ABSY); break;
    case 0xA0: load_index(c, &c->y, AM_IMM); break;
    case 0xA4: load_index(c, &c->y, AM_DP); break;
    case 0xAC: load_index(c, &c->y, AM_ABS); break;
    case 0xB4: load_index(c, &c->y, AM_DPX); break;
    case 0xBC: load_index(c, &c->y, AM_ABSX); break;
    case 0x86: store(c, AM_DP, !c->xf, c->x); break;
    case 0x8E: store(c, AM_ABS, !c->xf, c->x); break;
    case 0x96: store(c, AM_DPY, !c->xf, c->x); break;
    case 0x84: store(c, AM_DP, !c->xf, c->y); break;
    case 0x8C: store(c, AM_ABS, !c->xf, c->y); break;
    case 0x94: store(c, AM_DPX, !c->xf, c->y); break;
    case 0xE0: compare_index(c, c->x, AM_IMM); break;
    case 0xE4: compare_index(c, c->x, AM_DP); break;
    case 0xEC: compare_index(c, c->x, AM_ABS); break;
    case 0xC0: compare_index(c, c->y, AM_IMM); break;
    case 0xC4: compare_index(c, c->y, AM_DP); break;
    case 0xCC: compare_index(c, c->y, AM_ABS); break;

    /* branches */
    case 0x10: branch(c, !c->n); break;
    case 0x30: branch(c, c->n); break;
    case 0x50: branch(c, !c->v); break;
    case 0x70: branch(c, c->v); break;
    case 0x90: branch(c, !c->c); break;
    case 0xB0: branch(c, c->c); break;
    case 0xD0: branch(c, !c->z); break;
    case 0xF0: branch(c, c->z); break;
    /* The offset goes into a variable first, because fetch8 changes c->pc and the addition must
       see the new value. */
    case 0x80: { int8_t off = (int8_t)fetch8(c); c->pc = (uint16_t)(c->pc + off); break; }
    /* The unsigned offset still reaches backward, since the sum wraps at 16 bits: adding $FFFD
       moves PC back by 3. */
    case 0x82: { uint16_t off = fetch16(c); c->pc = (uint16_t)(c->pc + off); break; }

    /* flags */
    case 0x18: c->c = 0; break;
    case 0x38: c->c = 1; break;
    case 0x58: c->i = 0; break;
    case 0x78: c->i = 1; break;
    case 0xB8: c->v = 0; break;
    case 0xD8: c->dec = 0; break;
    case 0xF8: c->dec = 1; break;
    /* Clears the flags named by the operand. Going through interp_set_p means that M and X cannot
       be cleared while E is set. */
    case 0xC2: interp_set_p(c, (uint8_t)(interp_get_p(c) & ~fetch8(c))); break;
    case 0xE2: interp_set_p(c, (uint8_t)(interp_get_p(c) | fetch8(c))); break;
    /* Swaps carry with E, then passes P through interp_set_p so that entering emulation at once
       forces M, X, S and the index registers into shape. Leaving emulation keeps M and X at 1
       until REP clears them. */
    case 0xFB: {
        uint8_t t = c->c;
        c->c = c->e;
        c->e = t;
        interp_set_p(c, interp_get_p(c));
        break;
    }

    /* transfers */
    case 0xAA: set_index(c, &c->x, c->a); break;
    case 0xA8: set_index(c, &c->y, c->a); break;
    case 0xBA: set_index(c, &c->x, c->s); break;
    case 0x9B: set_index(c, &c->y, c->x); break;
    case 0xBB: set_index(c, &c->x, c->y); break;
    case 0x8A: set_acc(c, c->x); break;
    case 0x98: set_acc(c, c->y); break;
    case 0x9A: c->s = c->x; break;
    case 0x1B: c->s = c->a; break;
    /* This transfer and the two below move and test all 16 bits, whatever M is. */
    case 0x3B: c->a = c->s; nz16(c, c->a); break;
    case 0x5B: c->d = c->a; nz16(c, c->d); break;
    case 0x7B: c->a = c->d; nz16(c, c->a); break;
    case 0xEB:
        c->a = (uint16_t)((c->a >> 8) | (c->a << 8));
        /* N and Z come from the new low byte even when A is 16 bits wide. */
        nz8(c, (uint8_t)c->a);
        break;
    /* set_index trims the result, so an 8-bit X of $FF steps to $00 and sets Z. */
    case 0xE8: set_index(c, &c->x, (uint16_t)(c->x + 1)); break;
    case 0xC8: set_index(c, &c->y, (uint16_t)(c->y + 1)); break;
    case 0xCA: set_index(c, &c->x, (uint16_t)(c->x - 1)); break;
    case 0x88: set_index(c, &c->y, (uint16_t)(c->y - 1)); break;

    /* stack */
    case 0x48: push_reg(c, c->a, !c->m); break;
    case 0xDA: push_reg(c, c->x, !c->xf); break;
    case 0x5A: push_reg(c, c->y, !c->xf); break;
    case 0x68: set_acc(c, pull_reg(c, !c->m)); break;
    case 0xFA: set_index(c, &c->x, pull_reg(c, !c->xf)); break;
    case 0x7A: set_index(c, &c->y, pull_reg(c, !c->xf)); break;
    case 0x08: push8(c, interp_get_p(c)); break;
    case 0x28: interp_set_p(c, pull8(c)); break;
    case 0x8B: push8(c, c->db); break;
    case 0xAB: c->db = pull8(c); nz8(c, c->db); break;
    case 0x0B: push16(c, c->d); break;
    case 0x2B: c->d = pull16(c); nz16(c, c->d); break;
    case 0x4B: push8(c, c->pb); break;
    case 0xF4: {
        uint16_t v = fetch16(c);
        if (c->pea_clear_y && v == INTERP_PEA_CLEAR_Y_OPERAND)
            c->y = 0;
        push16(c, v);
        break;
    }
    case 0xD4: {
        uint32_t off = fetch8(c);
        dp_penalty(c);
        push16(c, ptr16_bank0(c, (uint32_t)c->d + off));
        break;
    }
    case 0x62: {
        uint16_t off = fetch16(c);
        /* Relative to the next instruction: at $8000 with offset $0010, PC is $8003 here and $8013
           is pushed. */
        push16(c, (uint16_t)(c->pc + off));
        break;
    }

    /* jumps, calls, returns */
    case 0x4C: c->pc = fetch16(c); break;
    case 0x5C: jump_long(c, fetch24(c)); break;
    /* This pointer is read from bank $00, while the indexed form below reads its pointer from the
       program bank. */
    case 0x6C: c->pc = ptr16_bank0(c, fetch16(c)); break;
    case 0x7C: c->pc = ptr16_pb(c, (uint16_t)(fetch16(c) + c->x)); break;
    case 0xDC: jump_long(c, ptr24_bank0(c, fetch16(c))); break;
    case 0x20: {
        uint16_t t = fetch16(c);
        /* Pushes the address of the last byte of the call, and RTS adds one. A call at $8000
           pushes $8002 and returns to $8003. */
        push16(c, (uint16_t)(c->pc - 1));
        c->pc = t;
        break;
    }
    case 0x22: {
        uint32_t t = fetch24(c);
        /* PB is pushed before PC because RTL pulls it last, and before jump_long replaces it. */
        push8(c, c->pb);
        push16(c, (uint16_t)(c->pc - 1));
        jump_long(c, t);
        break;
    }
    case 0xFC: {
        uint16_t base = fetch16(c);
        push16(c, (uint16_t)(c->pc - 1));
        c->pc = ptr16_pb(c, (uint16_t)(base + c->x));
        break;
    }
    case 0x60: c->pc = (uint16_t)(pull16(c) + 1); break;
    case 0x6B:
        c->pc = (uint16_t)(pull16(c) + 1);
        c->pb = pull8(c);
        break;
    case 0x40: op_rti(c); break;

    /* system */
    case 0x00: op_brk(c, at); break;
    case 0x02: op_cop(c); break;
    case 0x42: fetch8(c); break;
    case 0x44: op_block_move(c, -1); break;
    case 0x54: op_block_move(c, 1); break;
    /* Takes effect on the next runOpcode call, which idles at one cycle per call until an NMI or
       IRQ is wanted. */
    case 0xCB: c->waiting = 1; break;
    /* runOpcode tests this before interrupts, so an NMI does not end it; cpu_reset does. */
    case 0xDB: c->stopped = 1; break;
    case 0xEA: break;
    default: break;
    }
}

#undef RMW_CASES
