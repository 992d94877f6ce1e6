/* SPC700 instruction set. Every memory access goes through the sound module's
 * address space so that registers, the boot ROM and the S-DSP are reached as
 * the program expects. */
#include "chips/apu/spc/spc700.h"

#include "chips/apu/module/apu.h"

/* Decodes and runs SPC700 instructions against the sound module's address space. A step fetches
   the opcode, adds the table's base clocks to the extras returned by the execute function, and
   stores the sum. Execution first peels off the regular opcode columns, then the shared arithmetic
   block, and leaves the rest to a switch. Operand bytes are taken through the program counter as
   they are needed, so the order of fetches within a case is part of the instruction's encoding.
   Flags are kept as separate 0 or 1 bytes and packed only for the stack. */
static const uint8_t k_cycles[256] = {
    /*        0  1  2  3  4  5  6  7  8  9  A  B  C  D  E   F */
    /* 0 */ 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,
    /* 1 */ 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,
    /* 2 */ 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,
    /* 3 */ 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,
    /* 4 */ 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,
    /* 5 */ 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,
    /* 6 */ 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,
    /* 7 */ 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,
    /* 8 */ 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,
    /* 9 */ 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,
    /* A */ 3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,
    /* B */ 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,
    /* C */ 3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,
    /* D */ 2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,
    /* E */ 2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,
    /* F */ 2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,
};

uint8_t spc_base_clocks(uint8_t opcode)
{
    return k_cycles[opcode];
}

/* Reads can have side effects, such as clearing a timer output, so the number and order of calls
   matter in each instruction. */
static inline uint8_t rd(SpcState *s, uint16_t a) { return apu_read_io(s->apu, a); }
static inline void wr(SpcState *s, uint16_t a, uint8_t v) { apu_write_io(s->apu, a, v); }
static inline uint8_t fetch(SpcState *s) { return rd(s, s->pc++); }
static inline uint16_t fetch16(SpcState *s)
{
    /* The low byte is fetched in its own statement because C does not fix the order in which the
       operands of | are evaluated. */
    uint16_t lo = fetch(s);
    return (uint16_t)(lo | (fetch(s) << 8));
}
/* The P flag selects page 0 or page 1. Callers cut an indexed offset to eight bits first, so it
   wraps within the page: 0xF0 plus X of 0x20 gives 0x10. */
static inline uint16_t dp(const SpcState *s, uint8_t off) { return (uint16_t)((s->p ? 0x100 : 0) | off); }
/* The stack lies in page 1, and sp names the next free byte. It is written first and lowered
   afterwards, wrapping from 0x00 to 0xFF. */
static inline void push(SpcState *s, uint8_t v) { wr(s, (uint16_t)(0x100 | s->sp), v); s->sp--; }
static inline uint8_t pull(SpcState *s) { s->sp++; return rd(s, (uint16_t)(0x100 | s->sp)); }
/* N is taken from the top bit and Z becomes exactly 0 or 1, which spc_pack_psw relies on when it
   shifts the flags together. */
static inline void nz(SpcState *s, uint8_t v) { s->n = v >> 7; s->z = v == 0; }
static inline void nz16(SpcState *s, uint16_t v) { s->n = v >> 15; s->z = v == 0; }

/* Stores of A/X/Y read the destination first (timer outputs clear on it). */
static inline void store(SpcState *s, uint16_t a, uint8_t v) { (void)rd(s, a); wr(s, a, v); }

uint8_t spc_pack_psw(const SpcState *s)
{
    /* Each flag must be 0 or 1, or it would spill into its neighbour. N and C alone give 0x81. */
    return (uint8_t)(s->n << 7 | s->v << 6 | s->p << 5 | s->b << 4 | s->h << 3 | s->i << 2 | s->z << 1 | s->c);
}

void spc_unpack_psw(SpcState *s, uint8_t v)
{
    s->n = (v >> 7) & 1; s->v = (v >> 6) & 1; s->p = (v >> 5) & 1; s->b = (v >> 4) & 1;
    s->h = (v >> 3) & 1; s->i = (v >> 2) & 1; s->z = (v >> 1) & 1; s->c = v & 1;
}

/* --- arithmetic ---------------------------------------------------------- */
static uint8_t op_or(SpcState *s, uint8_t a, uint8_t b) { uint8_t r = a | b; nz(s, r); return r; }
static uint8_t op_and(SpcState *s, uint8_t a, uint8_t b) { uint8_t r = a & b; nz(s, r); return r; }
static uint8_t op_eor(SpcState *s, uint8_t a, uint8_t b) { uint8_t r = a ^ b; nz(s, r); return r; }
static uint8_t op_cmp(SpcState *s, uint8_t a, uint8_t b)
{
    int r = a - b;
    /* Carry means no borrow: 5 against 5 sets C and Z, while 3 against 5 clears C and sets N from
       0xFE. */
    s->c = r >= 0;
    nz(s, (uint8_t)r);
    /* The first operand comes back unchanged, so the shared arithmetic code can assign the result
       to A without a special case. */
    return a;
}
static uint8_t op_adc(SpcState *s, uint8_t a, uint8_t b)
{
    int r = a + b + s->c;
    s->c = r > 0xFF;
    /* Overflow needs operands of equal sign and a result of the other sign. 0x7F plus 0x01 with C
       clear gives 0x80 with V and H set and C clear. */
    s->v = (~(a ^ b) & (a ^ r) & 0x80) != 0;
    s->h = ((a ^ b ^ r) & 0x10) != 0;
    nz(s, (uint8_t)r);
    return (uint8_t)r;
}
/* Subtraction adds the complement, with C as "no borrow". 5 minus 3 with C set is 0x05 + 0xFC + 1
   = 0x102, so the result is 2 and C stays set. */
static uint8_t op_sbc(SpcState *s, uint8_t a, uint8_t b) { return op_adc(s, a, (uint8_t)~b); }

typedef uint8_t (*AluFn)(SpcState *, uint8_t, uint8_t);
/* Indexed by the opcode's row divided by two. The last two entries are empty because those rows
   hold moves, which the switch handles. */
static const AluFn k_alu[8] = {op_or, op_and, op_eor, op_cmp, op_adc, op_sbc, 0, 0};

static uint8_t op_asl(SpcState *s, uint8_t v) { s->c = v >> 7; v = (uint8_t)(v << 1); nz(s, v); return v; }
/* The old carry is saved before C is overwritten, as it becomes bit 0: 0x80 with C set gives 0x01
   and C set. */
static uint8_t op_rol(SpcState *s, uint8_t v) { uint8_t c = s->c; s->c = v >> 7; v = (uint8_t)(v << 1 | c); nz(s, v); return v; }
static uint8_t op_lsr(SpcState *s, uint8_t v) { s->c = v & 1; v >>= 1; nz(s, v); return v; }
/* The old carry enters at bit 7: 0x01 with C set gives 0x80 and C set. */
static uint8_t op_ror(SpcState *s, uint8_t v) { uint8_t c = s->c; s->c = v & 1; v = (uint8_t)(v >> 1 | c << 7); nz(s, v); return v; }
static uint8_t op_inc(SpcState *s, uint8_t v) { v++; nz(s, v); return v; }
static uint8_t op_dec(SpcState *s, uint8_t v) { v--; nz(s, v); return v; }

static uint16_t read_dp16(SpcState *s, uint8_t off)
{
    uint16_t lo = rd(s, dp(s, off));
    /* The high byte's offset wraps inside the direct page, so a word at 0xFF takes its high byte
       from offset 0x00. */
    return (uint16_t)(lo | rd(s, dp(s, (uint8_t)(off + 1))) << 8);
}

static int branch(SpcState *s, int cond)
{
    /* The displacement is fetched even when the branch is not taken, or the next step would run it
       as an opcode. It counts from the byte after itself: 0xFE with pc at 0x0205 leads to 0x0203. */
    int8_t rel = (int8_t)fetch(s);
    if (!cond)
        return 0;
    s->pc = (uint16_t)(s->pc + rel);
    /* A taken branch costs two clocks on top of the table's value. */
    return 2;
}

/* Operand address for the eight ALU column modes that name memory. */
static uint16_t alu_address(SpcState *s, uint8_t col)
{
    switch (col) {
    case 0x04: return dp(s, fetch(s));                                 /* dp */
    case 0x05: return fetch16(s);                                      /* abs */
    case 0x06: return dp(s, s->x);                                     /* (X) */
    case 0x07: {                                                       /* [dp+X] */
        /* X is added before the pointer is read and wraps within the page. In the [dp]+Y mode
           below, Y is added to the 16-bit pointer afterwards. */
        uint8_t d = (uint8_t)(fetch(s) + s->x);
        return read_dp16(s, d);
    }
    case 0x14: return dp(s, (uint8_t)(fetch(s) + s->x));               /* dp+X */
    case 0x15: return (uint16_t)(fetch16(s) + s->x);                   /* abs+X */
    case 0x16: return (uint16_t)(fetch16(s) + s->y);                   /* abs+Y */
    case 0x17: return (uint16_t)(read_dp16(s, fetch(s)) + s->y);       /* [dp]+Y */
    default: return 0;
    }
}

/* Groups 0,2,4,6,8,A with columns 4-9 and 14-19. Returns 1 when handled. */
static int alu_group(SpcState *s, uint8_t op)
{
    /* The row picks the operation and the column the operand; odd rows get columns from 0x10 up.
       Opcode 0x94 is row 9, column 0x14: entry 4, add with carry, on dp+X. */
    uint8_t row = op >> 4, col = op & 0x1F;
    if (row & 1)
        col = (uint8_t)(0x10 | (op & 0x0F));
    else
        col = op & 0x0F;
    /* Rows from 0xC up and the other columns return 0 before any operand byte is fetched, so the
       switch can still decode them from the start. */
    if (row >= 0xC || (op & 0x0F) < 4 || (op & 0x0F) > 9)
        return 0;
    AluFn fn = k_alu[row >> 1];
    if (!fn)
        return 0;
    int is_cmp = (row >> 1) == 3;
    switch (col) {
    case 0x08: s->a = fn(s, s->a, fetch(s)); return 1; /* #imm; cmp returns a unchanged */
    case 0x09: {                                       /* dp,dp: source then destination */
        uint8_t src = rd(s, dp(s, fetch(s)));
        uint16_t da = dp(s, fetch(s));
        uint8_t r = fn(s, rd(s, da), src);
        /* A compare must not write its operand back, since writing to a register address can have
           effects of its own. */
        if (!is_cmp)
            wr(s, da, r);
        return 1;
    }
    case 0x18: {                                       /* dp,#imm */
        uint8_t imm = fetch(s);
        uint16_t da = dp(s, fetch(s));
        uint8_t r = fn(s, rd(s, da), imm);
        if (!is_cmp)
            wr(s, da, r);
        return 1;
    }
    case 0x19: {                                       /* (X),(Y) */
        uint8_t src = rd(s, dp(s, s->y));
        uint16_t da = dp(s, s->x);
        uint8_t r = fn(s, rd(s, da), src);
        if (!is_cmp)
            wr(s, da, r);
        return 1;
    }
    default: {
        uint16_t a = alu_address(s, col);
        s->a = fn(s, s->a, rd(s, a));
        return 1;
    }
    }
}

static uint8_t rmw(SpcState *s, uint16_t a, uint8_t (*fn)(SpcState *, uint8_t))
{
    /* One read and one write per instruction; the function sets the flags from the new value. */
    uint8_t v = fn(s, rd(s, a));
    wr(s, a, v);
    return v;
}

static void mem_bit(SpcState *s, uint16_t *addr, uint8_t *bit)
{
    /* The low 13 bits are the address and the top three the bit number: 0xA123 means bit 5 of
       0x0123. */
    uint16_t w = fetch16(s);
    *addr = w & 0x1FFF;
    *bit = (uint8_t)(w >> 13);
}

static void call(SpcState *s, uint16_t target)
{
    /* The high byte goes first, so a return pulls the low byte first. The program counter must
       already stand past the operands, because it is the return address. */
    push(s, (uint8_t)(s->pc >> 8));
    push(s, (uint8_t)s->pc);
    s->pc = target;
}

static uint16_t read16(SpcState *s, uint16_t a)
{
    uint16_t lo = rd(s, a);
    /* The address wraps at 16 bits, not within the direct page as in read_dp16. */
    return (uint16_t)(lo | rd(s, (uint16_t)(a + 1)) << 8);
}

static void op_div(SpcState *s)
{
    uint16_t ya = (uint16_t)(s->y << 8 | s->a);
    uint8_t x = s->x;
    s->h = (s->y & 15) >= (x & 15);
    s->v = s->y >= x;
    /* This branch covers quotients of up to nine bits. Only eight fit in A, and V reports the
       ninth: YA 0x0100 divided by 1 leaves A at 0 with V set. X of 0 fails the test, so it never
       reaches the division by x. */
    if (s->y < (x << 1)) {
        s->a = (uint8_t)(ya / x);
        s->y = (uint8_t)(ya % x);
    } else {
        /* quotient beyond nine bits: the chip's own result */
        s->a = (uint8_t)(255 - (ya - (x << 9)) / (256 - x));
        /* With Y 4, A 0 and X 2 the excess is 1024 - 1024 = 0, so A becomes 255 and Y becomes 2.
           The divisor 256 - x is at least 1. */
        s->y = (uint8_t)(x + (ya - (x << 9)) % (256 - x));
    }
    nz(s, s->a);
}

/* Returns only the clocks beyond the base value, which here means a taken conditional branch. The
   program counter must already be past the opcode. */
int spc_execute(SpcState *s, uint8_t op)
{
    /* column 1: TCALL n */
    if ((op & 0x0F) == 0x01) {
        /* The vectors run downwards: TCALL 0 reads 0xFFDE and TCALL 15 reads 0xFFC0. */
        call(s, read16(s, (uint16_t)(0xFFDE - 2 * (op >> 4))));
        return 0;
    }
    /* column 2: SET1 / CLR1 dp.bit */
    if ((op & 0x0F) == 0x02) {
        uint16_t a = dp(s, fetch(s));
        /* The top three opcode bits give the bit number and opcode bit 4 chooses clearing: 0x02
           sets bit 0, 0xF2 clears bit 7. */
        uint8_t bit = (uint8_t)(1u << (op >> 5));
        uint8_t v = rd(s, a);
        wr(s, a, (op & 0x10) ? (uint8_t)(v & ~bit) : (uint8_t)(v | bit));
        return 0;
    }
    /* column 3: BBS / BBC dp.bit,rel */
    if ((op & 0x0F) == 0x03) {
        /* The address byte comes before the displacement, so memory is read before branch()
           fetches the latter. */
        uint8_t v = rd(s, dp(s, fetch(s)));
        int set = (v >> (op >> 5)) & 1;
        return branch(s, (op & 0x10) ? !set : set);
    }
    if (alu_group(s, op))
        return 0;

    uint16_t a;
    uint8_t v, bit;
    switch (op) {
    case 0x00: return 0;                                         /* NOP */
    case 0x10: return branch(s, !s->n);                          /* BPL */
    case 0x30: return branch(s, s->n);                           /* BMI */
    case 0x50: return branch(s, !s->v);                          /* BVC */
    case 0x70: return branch(s, s->v);                           /* BVS */
    case 0x90: return branch(s, !s->c);                          /* BCC */
    case 0xB0: return branch(s, s->c);                           /* BCS */
    case 0xD0: return branch(s, !s->z);                          /* BNE */
    case 0xF0: return branch(s, s->z);                           /* BEQ */
    /* The extra clocks are dropped because the table's 4 for this opcode already includes the
       jump. */
    case 0x2F: branch(s, 1); return 0;                           /* BRA */
    case 0x20: s->p = 0; return 0;                               /* CLRP */
    case 0x40: s->p = 1; return 0;                               /* SETP */
    case 0x60: s->c = 0; return 0;                               /* CLRC */
    case 0x80: s->c = 1; return 0;                               /* SETC */
    case 0xA0: s->i = 1; return 0;                               /* EI */
    case 0xC0: s->i = 0; return 0;                               /* DI */
    case 0xE0: s->v = 0; s->h = 0; return 0;                     /* CLRV */
    case 0xED: s->c ^= 1; return 0;                              /* NOTC */

    /* bit operations on mem.bit */
    case 0x0A: mem_bit(s, &a, &bit); s->c |= (rd(s, a) >> bit) & 1; return 0;           /* OR1 */
    case 0x2A: mem_bit(s, &a, &bit); s->c |= !((rd(s, a) >> bit) & 1); return 0;        /* OR1 / */
    case 0x4A: mem_bit(s, &a, &bit); s->c &= (rd(s, a) >> bit) & 1; return 0;           /* AND1 */
    case 0x6A: mem_bit(s, &a, &bit); s->c &= !((rd(s, a) >> bit) & 1); return 0;        /* AND1 / */
    case 0x8A: mem_bit(s, &a, &bit); s->c ^= (rd(s, a) >> bit) & 1; return 0;           /* EOR1 */
    case 0xAA: mem_bit(s, &a, &bit); s->c = (rd(s, a) >> bit) & 1; return 0;            /* MOV1 C */
    case 0xCA:                                                                          /* MOV1 m,C */
        mem_bit(s, &a, &bit);
        v = rd(s, a);
        wr(s, a, s->c ? (uint8_t)(v | (1u << bit)) : (uint8_t)(v & ~(1u << bit)));
        return 0;
    case 0xEA: mem_bit(s, &a, &bit); v = rd(s, a); wr(s, a, (uint8_t)(v ^ (1u << bit))); return 0; /* NOT1 */

    /* shifts and increments */
    case 0x0B: rmw(s, dp(s, fetch(s)), op_asl); return 0;
    case 0x0C: rmw(s, fetch16(s), op_asl); return 0;
    case 0x1B: rmw(s, dp(s, (uint8_t)(fetch(s) + s->x)), op_asl); return 0;
    case 0x1C: s->a = op_asl(s, s->a); return 0;
    case 0x2B: rmw(s, dp(s, fetch(s)), op_rol); return 0;
    case 0x2C: rmw(s, fetch16(s), op_rol); return 0;
    case 0x3B: rmw(s, dp(s, (uint8_t)(fetch(s) + s->x)), op_rol); return 0;
    case 0x3C: s->a = op_rol(s, s->a); return 0;
    case 0x4B: rmw(s, dp(s, fetch(s)), op_lsr); return 0;
    case 0x4C: rmw(s, fetch16(s), op_lsr); return 0;
    case 0x5B: rmw(s, dp(s, (uint8_t)(fetch(s) + s->x)), op_lsr); return 0;
    case 0x5C: s->a = op_lsr(s, s->a); return 0;
    case 0x6B: rmw(s, dp(s, fetch(s)), op_ror); return 0;
    case 0x6C: rmw(s, fetch16(s), op_ror); return 0;
    case 0x7B: rmw(s, dp(s, (uint8_t)(fetch(s) + s->x)), op_ror); return 0;
    case 0x7C: s->a = op_ror(s, s->a); return 0;
    case 0x8B: rmw(s, dp(s, fetch(s)), op_dec); return 0;
    case 0x8C: rmw(s, fetch16(s), op_dec); return 0;
    case 0x9B: rmw(s, dp(s, (uint8_t)(fetch(s) + s->x)), op_dec); return 0;
    case 0x9C: s->a = op_dec(s, s->a); return 0;
    case 0xAB: rmw(s, dp(s, fetch(s)), op_inc); return 0;
    case 0xAC: rmw(s, fetch16(s), op_inc); return 0;
    case 0xBB: rmw(s, dp(s, (uint8_t)(fetch(s) + s->x)), op_inc); return 0;
    case 0xBC: s->a = op_inc(s, s->a); return 0;
    case 0x1D: s->x = op_dec(s, s->x); return 0;
    case 0x3D: s->x = op_inc(s, s->x); return 0;
    case 0xDC: s->y = op_dec(s, s->y); return 0;
    case 0xFC: s->y = op_inc(s, s->y); return 0;

    /* compares of X and Y */
    case 0xC8: op_cmp(s, s->x, fetch(s)); return 0;
    case 0x3E: op_cmp(s, s->x, rd(s, dp(s, fetch(s)))); return 0;
    case 0x1E: op_cmp(s, s->x, rd(s, fetch16(s))); return 0;
    case 0xAD: op_cmp(s, s->y, fetch(s)); return 0;
    case 0x7E: op_cmp(s, s->y, rd(s, dp(s, fetch(s)))); return 0;
    case 0x5E: op_cmp(s, s->y, rd(s, fetch16(s))); return 0;

    /* stack */
    case 0x0D: push(s, spc_pack_psw(s)); return 0;
    case 0x2D: push(s, s->a); return 0;
    case 0x4D: push(s, s->x); return 0;
    case 0x6D: push(s, s->y); return 0;
    /* This may change P, and with it the page that later direct-page operands use. */
    case 0x8E: spc_unpack_psw(s, pull(s)); return 0;
    case 0xAE: s->a = pull(s); return 0;
    case 0xCE: s->x = pull(s); return 0;
    case 0xEE: s->y = pull(s); return 0;

    /* jumps and calls */
    case 0x0F:                                                   /* BRK */
        call(s, read16(s, 0xFFDE));
        push(s, spc_pack_psw(s));
        s->b = 1;
        s->i = 0;
        return 0;
    case 0x1F: a = (uint16_t)(fetch16(s) + s->x); s->pc = read16(s, a); return 0;     /* JMP [abs+X] */
    case 0x5F: s->pc = fetch16(s); return 0;                                          /* JMP abs */
    case 0x3F: a = fetch16(s); call(s, a); return 0;                                  /* CALL */
    case 0x4F: v = fetch(s); call(s, (uint16_t)(0xFF00 | v)); return 0;               /* PCALL */
    /* The low byte is pulled in its own statement, as the two pulls must not change places. */
    case 0x6F: v = pull(s); s->pc = (uint16_t)(v | pull(s) << 8); return 0;           /* RET */
    case 0x7F:                                                                        /* RETI */
        spc_unpack_psw(s, pull(s));
        v = pull(s);
        s->pc = (uint16_t)(v | pull(s) << 8);
        return 0;

    /* test-and-set */
    case 0x0E: case 0x4E: {                                      /* TSET1 / TCLR1 abs */
        a = fetch16(s);
        v = rd(s, a);
        /* N and Z come from comparing A with the old memory value, not from the value written. C
           is left alone. */
        nz(s, (uint8_t)(s->a - v));
        wr(s, a, op == 0x0E ? (uint8_t)(v | s->a) : (uint8_t)(v & ~s->a));
        return 0;
    }

    /* compare-and-branch loops */
    case 0x2E: v = rd(s, dp(s, fetch(s))); return branch(s, s->a != v);                       /* CBNE dp */
    case 0xDE: v = rd(s, dp(s, (uint8_t)(fetch(s) + s->x))); return branch(s, s->a != v);     /* CBNE dp+X */
    /* The new value is written before the displacement is fetched. No flags change, so a loop can
       keep its carry across passes. */
    case 0x6E: a = dp(s, fetch(s)); v = (uint8_t)(rd(s, a) - 1); wr(s, a, v); return branch(s, v != 0); /* DBNZ dp */
    /* Y of 0 becomes 0xFF and branches, so a loop entered with 0 runs 256 times. */
    case 0xFE: s->y--; return branch(s, s->y != 0);                                          /* DBNZ Y */

    /* 16-bit */
    case 0x1A: case 0x3A: {                                      /* DECW / INCW */
        uint8_t d = fetch(s);
        /* The word wraps at 16 bits: 0xFFFF plus 1 gives 0 and sets Z. C does not change. */
        uint16_t w = (uint16_t)(read_dp16(s, d) + (op == 0x3A ? 1 : -1));
        wr(s, dp(s, d), (uint8_t)w);
        wr(s, dp(s, (uint8_t)(d + 1)), (uint8_t)(w >> 8));
        nz16(s, w);
        return 0;
    }
    case 0x5A: {                                                 /* CMPW YA,dp */
        uint16_t w = read_dp16(s, fetch(s));
        uint16_t ya = (uint16_t)(s->y << 8 | s->a);
        /* Sets C as "no borrow", like the byte compare; V and H keep their values. */
        int r = ya - w;
        s->c = r >= 0;
        nz16(s, (uint16_t)r);
        return 0;
    }
    case 0x7A: case 0x9A: {                                      /* ADDW / SUBW YA,dp */
        uint16_t w = read_dp16(s, fetch(s));
        uint16_t ya = (uint16_t)(s->y << 8 | s->a);
        int r;
        if (op == 0x7A) {
            /* Unlike the byte form, the incoming carry is not added. Half carry is the carry into
               bit 12: 0x7FFF plus 1 gives 0x8000 with V and H set and C clear. */
            r = ya + w;
            s->c = r > 0xFFFF;
            s->v = (~(ya ^ w) & (ya ^ r) & 0x8000) != 0;
            s->h = ((ya ^ w ^ r) & 0x1000) != 0;
        } else {
            r = ya - w;
            s->c = r >= 0;
            s->v = ((ya ^ w) & (ya ^ r) & 0x8000) != 0;
            /* For subtraction H is set when bit 12 was not borrowed from, hence the reversed test.
               0x1000 minus 1 gives 0x0FFF with H clear and C set. */
            s->h = ((ya ^ w ^ r) & 0x1000) == 0;
        }
        s->a = (uint8_t)r;
        s->y = (uint8_t)(r >> 8);
        nz16(s, (uint16_t)r);
        return 0;
    }
    case 0xBA: {                                                 /* MOVW YA,dp */
        uint16_t w = read_dp16(s, fetch(s));
        s->a = (uint8_t)w;
        s->y = (uint8_t)(w >> 8);
        nz16(s, w);
        return 0;
    }
    case 0xDA: {                                                 /* MOVW dp,YA */
        uint8_t d = fetch(s);
        wr(s, dp(s, d), s->a);
        wr(s, dp(s, (uint8_t)(d + 1)), s->y);
        return 0;
    }

    /* multiply, divide, decimal */
    case 0xCF: {
        uint16_t r = (uint16_t)(s->y * s->a);
        s->a = (uint8_t)r;
        s->y = (uint8_t)(r >> 8);
        /* Flags follow the high byte only: 5 times 5 leaves Y at 0 and sets Z although the product
           is 25. */
        nz(s, s->y);
        return 0;
    }
    case 0x9E: op_div(s); return 0;
    case 0x9F: s->a = (uint8_t)(s->a >> 4 | s->a << 4); nz(s, s->a); return 0;  /* XCN */
    case 0xDF:                                                   /* DAA */
        /* Corrects a binary sum of packed decimals, high digit first. 0x45 plus 0x38 is 0x7D, and
           adding 6 gives 0x83. 0x9A becomes 0xFA and then 0x00 with C set, which is decimal 100. */
        if (s->a > 0x99 || s->c) { s->c = 1; s->a += 0x60; }
        if ((s->a & 15) > 9 || s->h) s->a += 6;
        nz(s, s->a);
        return 0;
    case 0xBE:                                                   /* DAS */
        /* C and H mean "no borrow" here, so a clear flag asks for the correction. 0x42 minus 0x15
           is 0x2D with H clear, and taking off 6 gives 0x27. */
        if (s->a > 0x99 || !s->c) { s->c = 0; s->a -= 0x60; }
        if ((s->a & 15) > 9 || !s->h) s->a -= 6;
        nz(s, s->a);
        return 0;

    /* loads into A */
    case 0xE4: case 0xE5: case 0xE6: case 0xE7: case 0xF4: case 0xF5: case 0xF6: case 0xF7:
        /* Loads use the same column codes as the arithmetic block, so 0xF4 maps to 0x14, dp+X. */
        a = alu_address(s, (uint8_t)((op & 0x10) | (op & 0x0F)));
        s->a = rd(s, a);
        nz(s, s->a);
        return 0;
    case 0xE8: s->a = fetch(s); nz(s, s->a); return 0;
    /* X goes up after the read and wraps at 8 bits, staying in the page. The flags describe the
       loaded byte, not X. */
    case 0xBF: s->a = rd(s, dp(s, s->x)); s->x++; nz(s, s->a); return 0;  /* MOV A,(X)+ */
    /* stores of A */
    case 0xC4: case 0xC5: case 0xC6: case 0xC7: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
        a = alu_address(s, (uint8_t)((op & 0x10) | (op & 0x0F)));
        store(s, a, s->a);
        return 0;
    /* This store does not read its destination first, unlike those that go through store(). */
    case 0xAF: wr(s, dp(s, s->x), s->a); s->x++; return 0;                /* MOV (X)+,A */

    /* X and Y loads */
    case 0xCD: s->x = fetch(s); nz(s, s->x); return 0;
    case 0xF8: s->x = rd(s, dp(s, fetch(s))); nz(s, s->x); return 0;
    case 0xF9: s->x = rd(s, dp(s, (uint8_t)(fetch(s) + s->y))); nz(s, s->x); return 0;
    case 0xE9: s->x = rd(s, fetch16(s)); nz(s, s->x); return 0;
    case 0x8D: s->y = fetch(s); nz(s, s->y); return 0;
    case 0xEB: s->y = rd(s, dp(s, fetch(s))); nz(s, s->y); return 0;
    case 0xFB: s->y = rd(s, dp(s, (uint8_t)(fetch(s) + s->x))); nz(s, s->y); return 0;
    case 0xEC: s->y = rd(s, fetch16(s)); nz(s, s->y); return 0;
    /* X and Y stores */
    case 0xD8: store(s, dp(s, fetch(s)), s->x); return 0;
    case 0xD9: store(s, dp(s, (uint8_t)(fetch(s) + s->y)), s->x); return 0;
    case 0xC9: store(s, fetch16(s), s->x); return 0;
    case 0xCB: store(s, dp(s, fetch(s)), s->y); return 0;
    case 0xDB: store(s, dp(s, (uint8_t)(fetch(s) + s->x)), s->y); return 0;
    case 0xCC: store(s, fetch16(s), s->y); return 0;
    /* register moves */
    case 0x7D: s->a = s->x; nz(s, s->a); return 0;
    case 0x5D: s->x = s->a; nz(s, s->x); return 0;
    case 0xDD: s->a = s->y; nz(s, s->a); return 0;
    case 0xFD: s->y = s->a; nz(s, s->y); return 0;
    case 0x9D: s->x = s->sp; nz(s, s->x); return 0;
    /* Sets no flags, unlike the move from SP to X above. */
    case 0xBD: s->sp = s->x; return 0;
    /* memory to memory */
    case 0xFA: v = rd(s, dp(s, fetch(s))); wr(s, dp(s, fetch(s)), v); return 0;   /* MOV dp,dp */
    /* The immediate value precedes the address in the instruction, so it is fetched first. */
    case 0x8F: v = fetch(s); store(s, dp(s, fetch(s)), v); return 0;              /* MOV dp,#imm */

    /* halt */
    case 0xEF: case 0xFF:
        /* The flag stays set until spc_reset clears it or a caller changes it; until then spc_step
           fetches nothing. */
        s->halted = 1;
        return 0;
    default:
        return 0;
    }
}

int spc_step(SpcState *s)
{
    s->last_clocks = 0;
    /* A halted processor still reports one clock, so a caller that counts clocks keeps moving
       forward, while last_clocks stays 0. */
    if (s->halted)
        return 1;
    /* Kept before the fetch so that the trace names the opcode's own address, even after a jump. */
    uint16_t pc = s->pc;
    uint8_t op = fetch(s);
    if (spc_trace_enabled())
        spc_trace_record(pc, op);
    int clocks = k_cycles[op] + spc_execute(s, op);
    if (s->halted && spc_trace_enabled())
        spc_trace_halt(pc, op);
    s->last_clocks = (uint8_t)clocks;
    return clocks;
}

void spc_reset(SpcState *s)
{
    s->a = s->x = s->y = s->sp = 0;
    s->c = s->z = s->v = s->n = s->i = s->h = s->p = s->b = 0;
    s->halted = 0;
    s->last_clocks = 0;
    /* The start address is read through the module's address space, so the apu pointer must be set
       and the module's memory and boot ROM switch ready before this call. With sp at 0, the first
       push writes 0x0100 and wraps sp to 0xFF. */
    s->pc = read16(s, 0xFFFE);
}
