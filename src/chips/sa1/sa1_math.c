/* SA-1 arithmetic unit (signed multiply, divide, cumulative sum of products)
 * and the variable-length bit reads of a ROM bit stream. */
#include "chips/sa1/sa1_internal.h"

/* Runs the arithmetic unit on the operands in the register block, leaving a 40-bit little-endian
   result, and reads a bit stream from ROM. sa1_math_run tests the cumulative bit before the divide
   bit, so summing wins when both are set. sa1_bits_peek leaves the stream position alone;
   sa1_bits_advance moves it. */
#define MR_MASK 0xFFFFFFFFFFull

static uint64_t read_mr(const Sa1State *s)
{
    uint64_t v = 0;
    for (int i = 4; i >= 0; i--) v = v << 8 | s->regs[SA1R_MR + i];
    return v;
}

static void write_mr(Sa1State *s, uint64_t v)
{
    for (int i = 0; i < 5; i++) s->regs[SA1R_MR + i] = (uint8_t)(v >> (8 * i));
}

static int64_t sign_extend40(uint64_t v)
{
    v &= MR_MASK;
    /* Bit 39 is the sign, so 0xFFFFFFFFFF becomes -1. */
    return (v & 0x8000000000ull) ? (int64_t)(v | ~MR_MASK) : (int64_t)v;
}

/* Signed dividend over unsigned divisor: the quotient rounds towards minus
 * infinity so that the remainder is never negative. By 0 both are 0. */
static void divide(Sa1State *s, int16_t dividend, uint16_t divisor)
{
    int32_t q = 0, r = 0;
    if (divisor) {
        q = dividend / (int32_t)divisor;
        r = dividend % (int32_t)divisor;
        /* C division truncates towards zero: -7 / 2 gives -3 remainder -1, corrected here to -4
           remainder 1. */
        if (r < 0) {
            q -= 1;
            r += divisor;
        }
    }
    write_mr(s, (uint64_t)(uint16_t)q | (uint64_t)(uint16_t)r << 16);
}

void sa1_math_run(Sa1State *s)
{
    int16_t ma = (int16_t)sa1_reg16(s, SA1R_MA);
    uint16_t mb = sa1_reg16(s, SA1R_MB);
    int64_t product = (int64_t)ma * (int16_t)mb;
    if (s->regs[SA1R_MCNT] & 2) {
        int64_t sum = sign_extend40(read_mr(s)) + product;
        /* The flag is only ever set here, and the stored sum wraps to 40 bits. */
        if (sum > (int64_t)0x7FFFFFFFFFll || sum < -(int64_t)0x8000000000ll) s->regs[SA1R_OF] = 1;
        write_mr(s, (uint64_t)sum & MR_MASK);
    } else if (s->regs[SA1R_MCNT] & 1) {
        divide(s, ma, mb);
    } else {
        write_mr(s, (uint64_t)product & MR_MASK);
    }
}

uint16_t sa1_bits_peek(Sa1State *s)
{
    uint32_t at = sa1_reg24(s, SA1R_VDA);
    /* A start bit of up to 7 plus 16 data bits needs 23 bits, hence three bytes. */
    uint32_t word = sa1_rom_read24(s, at) | (uint32_t)sa1_rom_read24(s, (at + 1) & 0xFFFFFF) << 8 |
                    (uint32_t)sa1_rom_read24(s, (at + 2) & 0xFFFFFF) << 16;
    return (uint16_t)(word >> (s->regs[SA1R_VBIT] & 7));
}

void sa1_bits_advance(Sa1State *s)
{
    unsigned len = s->regs[SA1R_VBD_LEN];
    /* From bit 6, a length of 5 gives 11: one byte forward, bit 3. */
    uint32_t bit = (s->regs[SA1R_VBIT] & 7) + (len == 0 || len > 16 ? 16 : len);
    uint32_t at = (sa1_reg24(s, SA1R_VDA) + (bit >> 3)) & 0xFFFFFF;
    s->regs[SA1R_VBIT] = bit & 7;
    for (int i = 0; i < 3; i++) s->regs[SA1R_VDA + i] = (uint8_t)(at >> (8 * i));
}
