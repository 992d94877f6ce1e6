/* The GSU instruction set: one opcode with the ALT1-3 modes, the WITH, TO and
 * FROM prefixes, and the byte after it already in the pipeline. */
#include "chips/gsu/gsu_internal.h"

/* Decodes and runs one GSU opcode. gsu_execute first offers it to execute_prefix, which handles
   branches and the prefixes that pick source, destination and ALT mode; anything else goes by
   opcode range to execute_low, execute_mid or execute_high, after which end_instruction puts the
   prefix state back to its defaults. Operations read their source through rs and write registers
   through gsu_set_reg, which also marks them as written. Operand bytes come out of the pipeline,
   so each one read advances R15 and fetches another. */
static uint16_t rs(const GsuState *g) { return g->r[g->sreg & 15]; }

/* ALT1 counts 1 and ALT2 counts 2, so both together give mode 3; callers test bit 0 or bit 1 of
   this value. */
static int alt(const GsuState *g) { return (g->sfr >> 8) & 3; }

static void flag(GsuState *g, uint16_t bit, int on)
{
    if (on) g->sfr |= bit;
    else g->sfr &= (uint16_t)~bit;
}

static int has(const GsuState *g, uint16_t bit) { return (g->sfr & bit) != 0; }

static void set_sz(GsuState *g, uint16_t v)
{
    flag(g, GSU_SFR_S, (v & 0x8000u) != 0);
    flag(g, GSU_SFR_Z, v == 0);
}

/* Result into the destination register with S and Z from it. */
static void result(GsuState *g, uint16_t v)
{
    gsu_set_reg(g, g->dreg, v);
    set_sz(g, v);
}

uint8_t gsu_operand(GsuState *g)
{
    uint8_t v = g->pipeline;
    /* R15 is advanced directly rather than through gsu_set_reg, so reading an operand does not
       mark it as written the way a jump does. */
    g->r[15]++;
    g->pipeline_address = g->r[15];
    g->pipeline = gsu_fetch(g, g->r[15]);
    return v;
}

static uint16_t operand_word(GsuState *g)
{
    /* The low byte comes first in the program; a separate statement fixes the order of the two
       fetches, which a single expression would leave open. */
    uint16_t lo = gsu_operand(g);
    return (uint16_t)(lo | (gsu_operand(g) << 8));
}

static void end_instruction(GsuState *g)
{
    /* Both selectors fall back to R0, so a prefix lasts for one instruction only. */
    g->sreg = 0;
    g->dreg = 0;
    g->sfr &= (uint16_t)~(GSU_SFR_ALT1 | GSU_SFR_ALT2 | GSU_SFR_B);
}

static uint16_t load_word(GsuState *g, uint16_t address)
{
    uint16_t lo;
    g->ram_address = address;
    lo = gsu_ram_read_byte(g, address);
    /* The high byte is at address ^ 1, not address + 1: a word at $0101 takes its high byte from
       $0100. */
    return (uint16_t)(lo | (gsu_ram_read_byte(g, address ^ 1u) << 8));
}

static void store_word(GsuState *g, uint16_t address, uint16_t v)
{
    g->ram_address = address;
    gsu_ram_write_byte(g, address, (uint8_t)v);
    gsu_ram_write_byte(g, address ^ 1u, (uint8_t)(v >> 8));
}

static void set_colour(GsuState *g, uint8_t v)
{
    /* POR bit 2 wins over bit 3; either one keeps COLR's high nibble. With COLR $5A and v $C3, bit
       2 gives $5C, bit 3 gives $53, and neither gives $C3. */
    if (g->por & 0x04) g->colr = (uint8_t)((g->colr & 0xF0) | (v >> 4));
    else if (g->por & 0x08) g->colr = (uint8_t)((g->colr & 0xF0) | (v & 0x0F));
    else g->colr = v;
}

static int branch_taken(const GsuState *g, uint8_t op)
{
    int s = has(g, GSU_SFR_S), ov = has(g, GSU_SFR_OV);
    switch (op) {
    case 0x05: return 1;
    /* After a subtraction, S equal to OV means the signed result was greater or equal, even when
       the 16-bit difference overflowed. */
    case 0x06: return s == ov;
    case 0x07: return s != ov;
    case 0x08: return !has(g, GSU_SFR_Z);
    case 0x09: return has(g, GSU_SFR_Z);
    case 0x0A: return !s;
    case 0x0B: return s;
    case 0x0C: return !has(g, GSU_SFR_CY);
    case 0x0D: return has(g, GSU_SFR_CY);
    case 0x0E: return !ov;
    default: return ov;
    }
}

static void branch(GsuState *g, uint8_t op)
{
    /* The offset byte is consumed whether or not the branch is taken. R15 then points just past
       it, so the offset counts from there: with the opcode at $8000, an offset of $FE leads back
       to $8000. */
    int8_t offset = (int8_t)gsu_operand(g);
    if (branch_taken(g, op)) gsu_set_reg(g, 15, (uint16_t)(g->r[15] + offset));
}

static void add(GsuState *g, uint16_t b, int with_carry)
{
    uint16_t a = rs(g);
    uint32_t r = (uint32_t)a + b + (with_carry && has(g, GSU_SFR_CY) ? 1u : 0u);
    flag(g, GSU_SFR_CY, r >= 0x10000u);
    /* Overflow means both inputs share a sign that the sum lacks: $7FFF + 1 gives $8000 with OV
       set and CY clear. */
    flag(g, GSU_SFR_OV, (~(a ^ b) & (b ^ r) & 0x8000u) != 0);
    result(g, (uint16_t)r);
}

static void subtract(GsuState *g, uint16_t b, int with_borrow, int store)
{
    uint16_t a = rs(g);
    /* CY set means no borrow: 3 - 5 leaves $FFFE with CY clear, and a following subtract with
       borrow takes off one more. The old CY has to be read before the next line replaces it. */
    int32_t r = (int32_t)a - b - (with_borrow && !has(g, GSU_SFR_CY) ? 1 : 0);
    flag(g, GSU_SFR_CY, r >= 0);
    flag(g, GSU_SFR_OV, ((a ^ b) & (a ^ (uint16_t)r) & 0x8000u) != 0);
    if (store) result(g, (uint16_t)r);
    else set_sz(g, (uint16_t)r);
}

static void merge(GsuState *g)
{
    uint16_t v = (uint16_t)((g->r[7] & 0xFF00u) | (g->r[8] >> 8));
    gsu_set_reg(g, g->dreg, v);
    /* These flags test both bytes of the merged word, and Z is set when bits are present, the
       reverse of set_sz. R7 $1200 and R8 $3400 give $1234, which sets CY and Z and clears OV and
       S. */
    flag(g, GSU_SFR_OV, (v & 0xC0C0u) != 0);
    flag(g, GSU_SFR_S, (v & 0x8080u) != 0);
    flag(g, GSU_SFR_CY, (v & 0xE0E0u) != 0);
    flag(g, GSU_SFR_Z, (v & 0xF0F0u) != 0);
}

static void multiply(GsuState *g, uint16_t b, int is_signed)
{
    uint16_t a = rs(g);
    /* Only the low bytes take part: $FF times 2 is $FFFE signed and $01FE unsigned. */
    uint16_t v = is_signed ? (uint16_t)((int8_t)a * (int8_t)b) : (uint16_t)((a & 0xFFu) * (b & 0xFFu));
    if (!(g->cfgr & 0x20)) gsu_spend(g, g->clsr ? 1 : 2);
    result(g, v);
}

static void fmult(GsuState *g, int long_form)
{
    int32_t product = (int32_t)(int16_t)rs(g) * (int16_t)g->r[6];
    uint16_t high = (uint16_t)((uint32_t)product >> 16);
    int64_t cost = (g->cfgr & 0x20) ? 3 : 7;
    gsu_spend(g, g->clsr ? cost : cost * 2);
    /* R4 gets the low word before the destination is written, so if the destination is R4 too, it
       ends up with the high word. */
    if (long_form) gsu_set_reg(g, 4, (uint16_t)product);
    /* CY keeps the top bit of the discarded low word: $4000 * 3 is $0000C000, so the result is 0
       with CY set. */
    flag(g, GSU_SFR_CY, ((uint32_t)product & 0x8000u) != 0);
    result(g, high);
}

static void shift(GsuState *g, uint8_t op)
{
    uint16_t a = rs(g), v;
    int cy_in = has(g, GSU_SFR_CY);
    switch (op) {
    case 0x03: v = a >> 1; break;                                            /* LSR */
    case 0x04: v = (uint16_t)((a << 1) | (cy_in ? 1 : 0)); break;            /* ROL */
    /* DIV2 differs from ASR for one input: $FFFF becomes 0 instead of staying $FFFF. CY is still
       set from its low bit. */
    case 0x96: v = (alt(g) & 1) && a == 0xFFFF ? 0 : (uint16_t)((int16_t)a >> 1); break; /* ASR, DIV2 */
    default: v = (uint16_t)((a >> 1) | (cy_in ? 0x8000u : 0)); break;         /* ROR */
    }
    flag(g, GSU_SFR_CY, op == 0x04 ? (a & 0x8000u) != 0 : (a & 1u) != 0);
    result(g, v);
}

static void getb(GsuState *g)
{
    uint8_t b;
    /* Waiting lets a load in progress finish, so the byte belongs to the current request. The
       modes then give the plain byte, the high byte, the low byte or the sign-extended byte, and
       no flags change. */
    gsu_wait_rom_buffer(g);
    b = g->rom_buffer;
    switch (alt(g)) {
    case 0: gsu_set_reg(g, g->dreg, b); break;
    case 1: gsu_set_reg(g, g->dreg, (uint16_t)((rs(g) & 0xFFu) | (b << 8))); break;
    case 2: gsu_set_reg(g, g->dreg, (uint16_t)((rs(g) & 0xFF00u) | b)); break;
    default: gsu_set_reg(g, g->dreg, (uint16_t)(int8_t)b); break;
    }
}

static void op_df(GsuState *g)
{
    switch (alt(g)) {
    case 2:
        /* The pending write picks its bank when it lands, so it must finish before RAMBR changes. */
        gsu_wait_ram_buffer(g);
        g->rambr = (uint8_t)(rs(g) & 1u);
        break;
    case 3:
        /* A load in progress reads ROMBR when it completes, so it must finish under the old bank. */
        gsu_wait_rom_buffer(g);
        g->rombr = (uint8_t)(rs(g) & 0x7Fu);
        break;
    default:
        gsu_wait_rom_buffer(g);
        set_colour(g, g->rom_buffer);
        break;
    }
}

static void ljmp(GsuState *g, int n)
{
    g->pbr = (uint8_t)(g->r[n] & 0x7Fu);
    gsu_set_reg(g, 15, rs(g));
    g->cbr = rs(g) & 0xFFF0u;
    /* Cache hits are judged by address against CBR without the bank, so lines of the old bank
       would otherwise be executed as the new one's code. */
    gsu_invalidate_cache(g);
}

static void immediate_memory(GsuState *g, uint8_t op)
{
    int n = op & 15;
    int a = alt(g);
    if (op < 0xB0) {          /* IBT, LMS, SMS */
        /* The short form doubles its operand byte, reaching even addresses $0000-$01FE: $80 means
           $0100. */
        uint8_t b = gsu_operand(g);
        if (a == 0) gsu_set_reg(g, n, (uint16_t)(int8_t)b);
        else if (a == 2) store_word(g, (uint16_t)(b << 1), g->r[n]);
        else gsu_set_reg(g, n, load_word(g, (uint16_t)(b << 1)));
    } else {                  /* IWT, LM, SM */
        uint16_t w = operand_word(g);
        if (a == 0) gsu_set_reg(g, n, w);
        else if (a == 2) store_word(g, w, g->r[n]);
        else gsu_set_reg(g, n, load_word(g, w));
    }
}

/* Opcodes $00-$4F. */
static void execute_low(GsuState *g, uint8_t op)
{
    int n = op & 15;
    int a = alt(g);
    if (op == 0x00) gsu_stop(g);
    else if (op == 0x02) {
        /* Lines stay valid when the window does not move, so a repeated CACHE in the same 16-byte
           block costs no refill. */
        if ((g->r[15] & 0xFFF0u) != g->cbr) {
            g->cbr = g->r[15] & 0xFFF0u;
            gsu_invalidate_cache(g);
        }
    } else if (op == 0x03 || op == 0x04) shift(g, op);
    else if (op >= 0x10 && op < 0x20) {  /* MOVE: TO without B is a prefix */
        gsu_set_reg(g, n, rs(g));
    } else if (op >= 0x30 && op < 0x3C) {
        /* Remembered for opcode $90, which stores back to the last RAM address used; the byte
           forms must set it themselves because only the word helpers do. */
        g->ram_address = g->r[n];
        if (a & 1) gsu_ram_write_byte(g, g->r[n], (uint8_t)rs(g));
        else store_word(g, g->r[n], rs(g));
    } else if (op == 0x3C) {
        /* The count is lowered before the test, so R12 = 1 falls through, while R12 = 0 wraps to
           $FFFF and keeps looping. */
        uint16_t v = (uint16_t)(g->r[12] - 1);
        gsu_set_reg(g, 12, v);
        set_sz(g, v);
        if (v) gsu_set_reg(g, 15, g->r[13]);
    } else if (op >= 0x40 && op < 0x4C) {
        if (a & 1) {
            g->ram_address = g->r[n];
            gsu_set_reg(g, g->dreg, gsu_ram_read_byte(g, g->r[n]));
        } else {
            gsu_set_reg(g, g->dreg, load_word(g, g->r[n]));
        }
    } else if (op == 0x4C) {
        if (a & 1) result(g, gsu_rpix(g));
        else gsu_plot(g);
    } else if (op == 0x4D) result(g, (uint16_t)((rs(g) >> 8) | (rs(g) << 8)));
    else if (op == 0x4E) {
        if (a & 1) g->por = (uint8_t)(rs(g) & 0x1Fu);
        else set_colour(g, (uint8_t)rs(g));
    } else if (op == 0x4F) result(g, (uint16_t)~rs(g));
}

/* Opcodes $50-$9F. */
static void execute_mid(GsuState *g, uint8_t op)
{
    int n = op & 15;
    int a = alt(g);
    /* ALT2 turns the register number into a literal, so $53 adds 3 instead of R3. */
    uint16_t operand = (a & 2) ? (uint16_t)n : g->r[n];
    if (op < 0x60) add(g, operand, a & 1);
    else if (op < 0x70) {
        /* Mode 3 is the compare: it discards the difference and needs R[n] itself, since operand
           already holds the literal here. */
        if (a == 3) subtract(g, g->r[n], 0, 0);
        else subtract(g, operand, a & 1, 1);
    } else if (op == 0x70) merge(g);
    else if (op < 0x80) result(g, (a & 1) ? (uint16_t)(rs(g) & ~operand) : (uint16_t)(rs(g) & operand));
    else if (op < 0x90) multiply(g, operand, !(a & 1));
    else if (op == 0x90) store_word(g, g->ram_address, rs(g));
    else if (op <= 0x94) gsu_set_reg(g, 11, (uint16_t)(g->r[15] + n));
    else if (op == 0x95) result(g, (uint16_t)(int8_t)rs(g));
    else if (op == 0x96 || op == 0x97) shift(g, op);
    else if (op <= 0x9D) {
        if (a & 1) ljmp(g, n);
        else gsu_set_reg(g, 15, g->r[n]);
    } else if (op == 0x9E) {
        uint16_t v = rs(g) & 0xFFu;
        gsu_set_reg(g, g->dreg, v);
        /* S follows bit 7 of the byte; set_sz would test bit 15, which is 0 here. */
        flag(g, GSU_SFR_S, (v & 0x80u) != 0);
        flag(g, GSU_SFR_Z, v == 0);
    } else fmult(g, a & 1);
}

/* Opcodes $A0-$FF. */
static void execute_high(GsuState *g, uint8_t op)
{
    int n = op & 15;
    int a = alt(g);
    uint16_t operand = (a & 2) ? (uint16_t)n : g->r[n];
    if (op < 0xB0 || op >= 0xF0) immediate_memory(g, op);
    else if (op < 0xC0) {     /* MOVES only: FROM is a prefix */
        uint16_t v = g->r[n];
        gsu_set_reg(g, g->dreg, v);
        /* OV takes bit 7 of the moved word, so one move shows the sign of both the low byte and
           the whole word. */
        flag(g, GSU_SFR_OV, (v & 0x80u) != 0);
        set_sz(g, v);
    } else if (op == 0xC0) {
        uint16_t v = rs(g) >> 8;
        gsu_set_reg(g, g->dreg, v);
        flag(g, GSU_SFR_S, (v & 0x80u) != 0);
        flag(g, GSU_SFR_Z, v == 0);
    } else if (op < 0xD0) result(g, (a & 1) ? (uint16_t)(rs(g) ^ operand) : (uint16_t)(rs(g) | operand));
    else if (op < 0xDF) {
        uint16_t v = (uint16_t)(g->r[n] + 1);
        gsu_set_reg(g, n, v);
        set_sz(g, v);
    } else if (op == 0xDF) op_df(g);
    else if (op < 0xEF) {
        uint16_t v = (uint16_t)(g->r[n] - 1);
        gsu_set_reg(g, n, v);
        set_sz(g, v);
    } else getb(g);
}

/* Prefixes and branches leave the source, destination and ALT modes alone;
 * returns 1 when the opcode was one. */
static int execute_prefix(GsuState *g, uint8_t op)
{
    int n = op & 15;
    int b = has(g, GSU_SFR_B);
    if (op >= 0x05 && op <= 0x0F) {
        branch(g, op);
        return 1;
    }
    if (op >= 0x10 && op <= 0x1F && !b) {
        g->dreg = (uint8_t)n;
        return 1;
    }
    /* WITH selects both registers and sets B, which turns a following $1n or $Bn from a prefix
       into a move. */
    if (op >= 0x20 && op <= 0x2F) {
        g->sreg = g->dreg = (uint8_t)n;
        g->sfr |= GSU_SFR_B;
        return 1;
    }
    if (op >= 0x3D && op <= 0x3F) {
        g->sfr &= (uint16_t)~GSU_SFR_B;
        /* The shift yields ALT1, ALT2 or both for $3D, $3E and $3F. Bits are added to those
           already set, so ALT1 followed by ALT2 acts as mode 3. */
        g->sfr |= (uint16_t)((op - 0x3C) << 8);
        return 1;
    }
    if (op >= 0xB0 && op <= 0xBF && !b) {
        g->sreg = (uint8_t)n;
        return 1;
    }
    return 0;
}

void gsu_execute(GsuState *g, uint8_t op)
{
    /* Returning here skips end_instruction; otherwise a prefix would be wiped before the
       instruction it applies to. */
    if (execute_prefix(g, op)) return;
    if (op < 0x50) execute_low(g, op);
    else if (op < 0xA0) execute_mid(g, op);
    else execute_high(g, op);
    end_instruction(g);
}
