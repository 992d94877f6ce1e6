/* SDD-1 decompressor: a Golomb-code reader feeding eight run-length bit
 * generators, a probability estimation over a 33-state evolution table, a
 * context model over bitplanes and an output stage that interleaves them. */
#include <stdio.h>

#include "chips/sdd1/sdd1_internal.h"

/* code number, next state after an MPS run end, next state after an LPS */
static const uint8_t k_evolution[33][3] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
};

/* Filled on first use; entries 0 and 1 stay 0, which gives code 0 an empty run before its LPS. */
static uint8_t g_run_count[256];
static int g_run_count_ready;

static void build_run_count(void)
{
    unsigned i;
    for (i = 2; i < 256; i++) {
        /* k is the highest set bit; the k bits below it are reversed and inverted to give the run
           length. For index 6 (binary 110), k is 2, the low bits 10 reverse to 01, and 3 ^ 1 gives
           2. */
        unsigned k = 7, rev = 0, b;
        while (!(i >> k)) k--;
        for (b = 0; b < k; b++)
            if (i & (1u << b)) rev |= 1u << (k - 1 - b);
        g_run_count[i] = (uint8_t)(((1u << k) - 1u) ^ rev);
    }
    g_run_count_ready = 1;
}

uint8_t sdd1_run_count(uint8_t index)
{
    if (!g_run_count_ready) build_run_count();
    return g_run_count[index];
}

void sdd1_evolution(uint8_t state, uint8_t *code, uint8_t *next_mps, uint8_t *next_lps)
{
    if (state > 32) state = 32;
    if (code) *code = k_evolution[state][0];
    if (next_mps) *next_mps = k_evolution[state][1];
    if (next_lps) *next_lps = k_evolution[state][2];
}

/* Everything one call of sdd1_decompress needs, so no stream position or probability carries over
   to the next block. */
typedef struct Sdd1Decoder {
    const Sdd1State *sdd1; /* the ROM and its bank registers */
    uint32_t addr;        /* 24 bits */
    uint8_t bit_pos;      /* 0-7 */
    /* One run per code number, shared by all contexts whose state selects that code: mps_count
       zeros are still to come, then a 1 if lps is set. */
    struct { uint8_t mps_count, lps; } gen[8];
    struct { uint8_t state, mps; } ctx[32];
    uint8_t type;         /* $00, $40, $80, $C0 */
    uint8_t kind;         /* $00-$30 */
    uint8_t plane;
    /* The latest 16 bits of each plane, newest in bit 0. */
    uint16_t prev[8];
    /* Wraps within a large block, which is harmless because just its low 7 bits are tested. */
    uint16_t bit_number;
    int trace;
} Sdd1Decoder;

/* Reads one codeword of a run of code length n (the Golomb reader). */
static uint8_t get_run_count(Sdd1Decoder *d, unsigned n)
{
    uint8_t byte0 = sdd1_read_rom(d->sdd1, d->addr), byte1 = 0;
    unsigned s = d->bit_pos, position = s + 1;
    /* Aligns the next unread bit with bit 7. If it is 0, that single bit is the whole codeword; if
       1, n more bits follow. */
    uint8_t codeword = (uint8_t)(byte0 << s);
    int escape = (codeword & 0x80) != 0;
    if (d->trace)
        fprintf(stderr, "[SDD1_GCR_DEBUG] byte_ptr=%u byte0=%02X bit_count=%u code_len=%u codeword_partial=%02X\n",
                (unsigned)d->addr, byte0, s, n, codeword);
    if (escape) {
        byte1 = sdd1_read_rom(d->sdd1, (d->addr + 1) & 0xFFFFFFu);
        /* position is still s + 1 here, so the shift is 8 - s and fills the s bits emptied above:
           with s = 3, byte1 moves down by 5. It must come before n is added. */
        codeword |= (uint8_t)(byte1 >> (9 - position));
        position += n;
    }
    /* position is at most 7 + 1 + 7 = 15, so one byte step is enough. */
    if (position >= 8) {
        d->addr = (d->addr + 1) & 0xFFFFFFu;
        position &= 7;
    }
    d->bit_pos = (uint8_t)position;
    if (d->trace) {
        if (escape)
            fprintf(stderr, "[SDD1_GCR] byte0=%02X byte1=%02X bit_count=%u code_len=%u codeword=%02X ESCAPE\n", byte0,
                    byte1, s, n, codeword);
        else
            fprintf(stderr, "[SDD1_GCR] byte0=%02X bit_count=%u code_len=%u codeword=%02X\n", byte0, s, n, codeword);
    }
    return codeword;
}

/* Starts a new run of generator n from the next codeword. */
static void start_run(Sdd1Decoder *d, unsigned n)
{
    uint8_t codeword = get_run_count(d, n);
    if (codeword & 0x80) {
        /* Keeps the leading 1 and the n bits after it. With n = 2, codeword $D5 gives index 6, a
           run of two 0 bits followed by a 1. */
        unsigned idx = codeword >> (7 - n);
        d->gen[n].lps = 1;
        d->gen[n].mps_count = sdd1_run_count((uint8_t)idx);
        if (d->trace)
            fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=1 MPScount=%u (table_idx=%u)\n", n,
                    codeword, d->gen[n].mps_count, idx);
    } else {
        d->gen[n].lps = 0;
        /* A full run of 2^n zeros with no LPS after it, at most 128, so it fits the byte. */
        d->gen[n].mps_count = (uint8_t)(1u << n);
        if (d->trace)
            fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=0 MPScount=%u\n", n, codeword,
                    (unsigned)(1u << n));
    }
}

/* Bit generator n: one bit of its current run; *end is set when the run ended. */
static unsigned generator_bit(Sdd1Decoder *d, unsigned n, int *end)
{
    unsigned bit;
    /* A run is fetched when a bit is needed and not when the last one ended; this fixes the order
       in which the generators take codewords from the shared stream. */
    int fresh = d->gen[n].mps_count == 0 && d->gen[n].lps == 0;
    if (d->trace)
        fprintf(stderr, "[SDD1_BG_PRE] code_num=%u MPScount(BEFORE)=%u LPSind(BEFORE)=%u will_call_getRunCount=%u\n",
                n, d->gen[n].mps_count, d->gen[n].lps, (unsigned)fresh);
    if (fresh) start_run(d, n);
    if (d->trace)
        fprintf(stderr, "[SDD1_BG_MID] code_num=%u MPScount(AFTER)=%u LPSind(AFTER)=%u\n", n, d->gen[n].mps_count,
                d->gen[n].lps);
    /* The zeros are served first, then the pending LPS as a single 1. */
    if (d->gen[n].mps_count) {
        d->gen[n].mps_count--;
        bit = 0;
    } else {
        d->gen[n].lps = 0;
        bit = 1;
    }
    *end = d->gen[n].mps_count == 0 && d->gen[n].lps == 0;
    if (d->trace) {
        fprintf(stderr, "[SDD1_BG_POST] code_num=%u MPScount=%u LPSind=%u -> bit=%u\n", n, d->gen[n].mps_count,
                d->gen[n].lps, bit);
        fprintf(stderr, "[SDD1_BG] code_num=%u MPScount=%u LPSind=%u -> bit=%u endOfRun=%u\n", n,
                d->gen[n].mps_count, d->gen[n].lps, bit, (unsigned)*end);
    }
    return bit;
}

/* Probability estimation for context c. */
static unsigned estimate_bit(Sdd1Decoder *d, unsigned c)
{
    /* Copies from before the update: the returned bit must use the old mps even if it is flipped
       below. */
    uint8_t state = d->ctx[c].state, mps = d->ctx[c].mps;
    unsigned code = k_evolution[state][0], bit;
    int end = 0;
    unsigned g = generator_bit(d, code, &end);
    /* The state moves just at the end of a run, so bits inside a run leave the estimate unchanged. */
    if (end) {
        if (g) {
            /* In states 0 and 1 an LPS also swaps which bit value counts as the more probable one. */
            if (state < 2) d->ctx[c].mps ^= 1;
            d->ctx[c].state = k_evolution[state][2];
        } else {
            d->ctx[c].state = k_evolution[state][1];
        }
    }
    bit = mps ^ g;
    if (d->trace)
        fprintf(stderr, "[SDD1_PEM] context=%u currStatus=%u code_num=%u currentMPS=%u bit=%u endOfRun=%u\n", c, state,
                code, mps, bit, (unsigned)end);
    return bit;
}

/* Steps to the plane of the next bit. It runs before each bit, the first included, so start_block
   sets the plane one step early. */
static void choose_plane(Sdd1Decoder *d)
{
    switch (d->type) {
    case 0x00:
        d->plane ^= 1;
        break;
    case 0x40:
        d->plane ^= 1;
        /* After 128 bits, 64 for each plane of a pair, the next pair begins. At bit 0 the initial
           plane 7 becomes 6, then 8 & 7 = 0. */
        if (!(d->bit_number & 0x7F)) d->plane = (uint8_t)((d->plane + 2) & 7);
        break;
    case 0x80:
        d->plane ^= 1;
        if (!(d->bit_number & 0x7F)) d->plane ^= 2;
        break;
    default:
        d->plane = (uint8_t)(d->bit_number & 7);
        break;
    }
}

static unsigned context_of(const Sdd1Decoder *d)
{
    /* Picks bits of this plane's history: bits 6 to 8 are those decoded 7 to 9 steps ago, bits 0
       and 1 the latest two. For kind $00, $181 gives 12 | 1 = 13. */
    unsigned p = d->prev[d->plane], low;
    switch (d->kind) {
    case 0x00: low = ((p >> 5) & 14) | (p & 1); break;
    case 0x10: low = ((p >> 5) & 12) | (p & 1); break;
    case 0x20: low = ((p >> 5) & 6) | (p & 1); break;
    default: low = ((p >> 5) & 12) | (p & 3); break;
    }
    /* Even and odd planes use separate sets of 16, so the result stays within the 32 contexts. */
    return (d->plane & 1u) * 16u + low;
}

/* Context model: the next bit of the output. */
static unsigned model_bit(Sdd1Decoder *d)
{
    unsigned c, bit;
    choose_plane(d);
    c = context_of(d);
    bit = estimate_bit(d, c);
    if (d->trace)
        fprintf(stderr,
                "[SDD1_CM] bitplane_type=%02X contextBitsInfo=%02X bit_number=%u currBitplane=%u currContext=%u -> "
                "bit=%u\n",
                d->type, d->kind, d->bit_number, d->plane, c, bit);
    /* Added after the context was formed, since the decoder can use just the bits before this one. */
    d->prev[d->plane] = (uint16_t)((d->prev[d->plane] << 1) | bit);
    d->bit_number++;
    return bit;
}

static void start_block(Sdd1Decoder *d, const Sdd1State *sdd1, uint32_t source)
{
    static const uint8_t first_plane[4] = {1, 7, 3, 0};
    uint8_t header;
    unsigned i;
    for (i = 0; i < sizeof *d; i++) ((uint8_t *)d)[i] = 0;
    d->sdd1 = sdd1;
    d->addr = source & 0xFFFFFFu;
    header = sdd1_read_rom(sdd1, d->addr);
    d->type = header & 0xC0;
    d->kind = header & 0x30;
    /* The header's upper four bits hold type and kind; the codewords begin in its lower four. */
    d->bit_pos = 4;
    d->plane = first_plane[d->type >> 6];
    d->trace = sdd1_debug_enabled();
}

uint32_t sdd1_decompress(const Sdd1State *sdd1, uint32_t source, uint32_t n, uint8_t *out)
{
    Sdd1Decoder d;
    uint32_t produced = 0;
    int i;
    if (!out || !n) return source & 0xFFFFFFu;
    if (n > SDD1_MAX_BLOCK) n = SDD1_MAX_BLOCK;
    start_block(&d, sdd1, source);
    while (produced < n) {
        if (d.type == 0xC0) {
            uint8_t b = 0;
            /* This type fills a byte from bit 0 upwards; the others alternate between two planes
               and fill both bytes from bit 7 down. */
            for (i = 0; i < 8; i++) b |= (uint8_t)(model_bit(&d) << i);
            out[produced++] = b;
        } else {
            uint8_t b1 = 0, b2 = 0;
            for (i = 7; i >= 0; i--) {
                b1 |= (uint8_t)(model_bit(&d) << i);
                b2 |= (uint8_t)(model_bit(&d) << i);
            }
            out[produced++] = b1;
            /* With an odd n the second byte has been decoded but has no room, so it is dropped. */
            if (produced < n) out[produced++] = b2;
        }
    }
    return d.addr;
}
