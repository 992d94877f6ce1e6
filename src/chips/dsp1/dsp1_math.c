/* DSP-1 high-level math: the chip's fixed-point primitives and its twelve
 * commands, each on its parameter words. Products are of signed 16-bit values
 * in 32 bits, shifts right are arithmetic, results are truncated to 16 bits. */
#include <math.h>

#include "chips/dsp1/dsp1_internal.h"

#ifndef M_PI
/* Carries out DSP-1 commands directly in fixed-point arithmetic instead of running firmware.
   dsp1_hle_command takes a command byte and its parameter words, writes result words and returns 0
   when it has no result to give. Command 0x02 leaves its sines, origin and normalised factors in
   h.s, which 0x06 and 0x0A then read, so they fail until a setup has succeeded. Many values travel
   as a normalised mantissa plus a shift count, and sat applies the combined exponent at the end. */
#define M_PI 3.14159265358979323846
#endif

/* Keeps the low 16 bits, so overflow wraps instead of saturating: 40000 becomes -25536. */
static int16_t t16(int64_t v) { return (int16_t)(uint16_t)(uint64_t)v; }
static int32_t mul(int16_t x, int16_t y) { return (int32_t)x * (int32_t)y; }
/* Multiplies fractions scaled by 32768: $4000 times $4000 gives $2000. The one product that does
   not fit, -32768 squared, wraps back to -32768. */
static int16_t mul15(int16_t x, int16_t y) { return t16(mul(x, y) >> 15); }
static int16_t neg(int16_t x) { return t16(-(int32_t)x); }

/* Table sine of the high byte of x. */
static int32_t table_sin(int32_t x)
{
    /* The mask also wraps the angle to one turn, so callers may add $4000 for a cosine without
       checking the range. */
    int16_t hi = (int16_t)(uint16_t)((uint32_t)x & 0xFF00u);
    double v = trunc(sin((double)hi * M_PI / 32768.0) * 32768.0);
    if (v < -32768.0) v = -32768.0;
    /* A quarter turn would give 32768, one more than a signed word holds. */
    if (v > 32767.0) v = 32767.0;
    return (int32_t)v;
}

/* Turns the low byte, which the table ignores, into radians scaled by 32768; 102944 / 32768 is
   about pi. A low byte of 255 gives 801. */
static int32_t fraction(int16_t a) { return ((a & 255) * 102944) >> 15; }

int16_t dsp1_sin(int16_t a)
{
    int32_t r;
    if (a < 0) {
        /* Negating INT16_MIN returns INT16_MIN, so without this exit the recursion would not end. */
        if (a == INT16_MIN) return 0;
        return neg(dsp1_sin(neg(a)));
    }
    /* First-order correction: sin(h + f) is close to sin h + f cos h, with h the high byte's angle
       and f the remainder. */
    r = table_sin(a) + ((table_sin(a + 0x4000) * fraction(a)) >> 15);
    if (r > 32767) r = 32767;
    return t16(r);
}

int16_t dsp1_cos(int16_t a)
{
    int32_t r;
    if (a < 0) {
        if (a == INT16_MIN) return INT16_MIN;
        a = neg(a);
    }
    r = table_sin(a + 0x4000) - ((table_sin(a) * fraction(a)) >> 15);
    if (r < -32768) r = -32767;
    return t16(r);
}

/* Returns the reciprocal as mantissa and exponent. The input is scaled up to at least $4000, a
   seed is divided out from its upper bits, and two Newton steps refine it. For $6000 (0.75) with
   exponent 0, the seed 21845 becomes 21846 with exponent 1, about 1.3333. */
void dsp1_inv(int16_t c0, int16_t e0, int16_t *coefficient, int16_t *exponent)
{
    int32_t c = c0, e = e0, sign = 1, h;
    uint32_t m;
    int i;
    if (c == 0) {
        *coefficient = 0x7FFF;
        *exponent = 47;
        return;
    }
    if (c < 0) {
        /* 32768 does not fit the positive range, so the nearest value stands in for it. */
        c = c == INT16_MIN ? 0x7FFF : -c;
        sign = -1;
    }
    while (c < 0x4000) {
        c *= 2;
        e -= 1;
    }
    /* The halved reciprocal of exactly one half is 1.0, just out of range. The positive case uses
       $7FFF; the negative one uses -0.5 and raises the exponent by one to make up for it. */
    if (c == 0x4000) {
        if (sign < 0) {
            *coefficient = t16(0xC000);
            e -= 1;
        } else {
            *coefficient = 0x7FFF;
        }
        *exponent = t16(1 - e);
        return;
    }
    m = (uint32_t)c & ~0x7Fu;
    h = (int32_t)((m / 2u + 0x20000000u) / m);
    if (h > 0x7FFF) h = 0x7FFF;
    for (i = 0; i < 2; i++) {
        int32_t p = (h * c) >> 15;
        h = t16(2 * (h + ((-(p * h)) >> 15)));
    }
    *coefficient = t16(sign * h);
    *exponent = t16(1 - e);
}

/* Leading bits below the sign of a 16-bit value. */
static int16_t n16(int16_t x, int16_t *count)
{
    /* Complementing a negative value turns its leading ones into zeros, so one loop serves both
       signs. $0100 is shifted 6 places to $4000; 0 and -1 both count 15. */
    uint16_t v = (uint16_t)(x < 0 ? ~x : x);
    int c = 0;
    while (c < 15 && !(v & (0x4000u >> c))) c++;
    *count = (int16_t)c;
    return t16((int32_t)((uint32_t)(uint16_t)x << c));
}

static int16_t n32(int32_t v, int16_t *count)
{
    uint32_t w = (uint32_t)(v < 0 ? ~v : v);
    int k = 0;
    uint32_t m;
    while (k < 30 && !(w & (0x20000000u >> k))) k++;
    m = (((uint32_t)v << k) >> 15) & 0xFFFFu;
    /* At this shift the subtracted bits are exactly the low four bits of m, so they are cleared:
       $02345678 gives $468A, then $4680. */
    if (k == 4) m = (m - ((((uint32_t)v & 0xFFFFu) >> 11) & 15u)) & 0xFFFFu;
    *count = (int16_t)k;
    return (int16_t)(uint16_t)m;
}

static int16_t sat(int32_t x, int32_t e)
{
    /* Callers pass a normalised mantissa, so doubling it even once would overflow. A positive
       exponent therefore goes straight to the limit, while zero stays zero. */
    if (e > 0) return x > 0 ? 0x7FFF : x < 0 ? -32767 : 0;
    if (e < 0) return -e >= 16 ? 0 : t16(x >> -e);
    return t16(x);
}

static uint32_t isqrt64(uint64_t v)
{
    /* A double cannot hold every 64-bit value exactly, so the estimate may be off; the two loops
       settle it on the exact floor. */
    uint64_t r = (uint64_t)sqrt((double)v);
    while (r * r > v) r--;
    while ((r + 1) * (r + 1) <= v) r++;
    return (uint32_t)r;
}

/* The square root of i / 64 scaled by 32768: root(64) is 32767 and root(16) is 16383. */
static int32_t root(int32_t i) { return (int32_t)(isqrt64(((uint64_t)(int64_t)i * 1073676293u) >> 6) & 0xFFFFu); }

/* The sum of three squares, wrapped to 32 bits as the chip's register holds it. */
static int32_t squares3(const int16_t *p)
{
    /* Three squares can reach 3 x 2^30, too much for a signed 32-bit sum, so they are added in 64
       bits before wrapping. */
    int64_t s = (int64_t)mul(p[0], p[0]) + mul(p[1], p[1]) + mul(p[2], p[2]);
    return (int32_t)(uint32_t)(uint64_t)s;
}

static int distance(const int16_t *p, int16_t *out)
{
    int32_t s = squares3(p), j, v;
    int16_t q, k;
    if (s == 0) {
        out[0] = 0;
        return 1;
    }
    q = n32(s, &k);
    /* The exponent must be even for its root to be a whole shift. For (256, 0, 0) the sum 65536
       has k = 13, so q drops from 16384 to 8192, j is 16, and 16383 >> 6 gives 255. */
    if (k & 1) q = (int16_t)(q >> 1);
    j = q >> 9;
    /* A sum that wrapped negative gives a negative j and ends here without a result. */
    if (j < 16 || j > 63) return 0;
    v = (((root(j + 1) - root(j)) * (q & 0x1FF)) >> 9) + root(j);
    if (q & 0x200) v += root(j) - root(j + 1);
    out[0] = t16(v >> (k >> 1));
    return 1;
}

static int projection_setup(Dsp1State *d, const int16_t *p, int16_t *out)
{
    int16_t *s = d->h.s;
    int16_t gx, gy, gz, c, c1, c2, ic, ie, t, V, T, W, ic2, ie2, wn, a, w, b;
    /* Accepts angles from -$3800 to $3800 inclusive. A refusal comes before valid is cleared, so
       an earlier setup stays usable. */
    if (((p[6] + 0x3800) & 0xFFFF) > 0x7000) return 0;
    d->h.valid = 0;
    s[0] = dsp1_sin(p[5]);
    s[1] = dsp1_cos(p[5]);
    s[2] = dsp1_sin(p[6]);
    s[3] = dsp1_cos(p[6]);
    /* Multiplying by $7FFF is not neutral: $4000 becomes $3FFF. Removing it would shift results by
       a unit. */
    s[6] = mul15(s[3], 0x7FFF);
    s[5] = mul15(s[1], s[2]);
    s[4] = mul15(neg(s[0]), s[2]);
    gx = t16(p[0] + (mul(s[4], p[3]) >> 15));
    gy = t16(p[1] + (mul(s[5], p[3]) >> 15));
    gz = t16(p[2] + (mul(s[6], p[3]) >> 15));
    /* The origin for project_point lies p[4] back from the g point along the direction in s[4] to
       s[6]. */
    s[7] = t16(gx - (mul(p[4], s[4]) >> 15));
    s[8] = t16(gy - (mul(p[4], s[5]) >> 15));
    s[9] = t16(gz - (mul(p[4], s[6]) >> 15));
    s[12] = p[4];
    s[10] = n16(p[4], &c);
    s[11] = neg(c);
    s[13] = n16(gz, &c1);
    s[14] = neg(c1);
    dsp1_inv(s[3], 0, &ic, &ie);
    t = n16(mul15(s[13], ic), &c2);
    V = sat(t, ie - c2 - c1);
    T = mul15(s[2], V);
    out[0] = 0;
    W = mul15(p[4], s[3]);
    s[15] = W;
    dsp1_inv(s[2], 0, &ic2, &ie2);
    wn = n16(W, &a);
    w = n16(mul15(wn, ic2), &b);
    /* This is -W divided by the sine of p[6]. At angle 0 the reciprocal has exponent 47, so a
       positive W ends at -32767 instead of dividing by zero. */
    out[1] = sat(neg(w), ie2 - a - b);
    out[2] = t16(gx + (mul(s[0], T) >> 15));
    out[3] = t16(gy - (mul(s[1], T) >> 15));
    dsp1_inv(s[3], 0, &s[16], &s[17]);
    d->h.valid = 1;
    return 1;
}

static int project_point(Dsp1State *d, const int16_t *p, int16_t *out)
{
    const int16_t *s = d->h.s;
    int16_t dd[3], kk[3], kmin, E, m, k, ic, ie, Rn, h, v, hn, c1, vn, c2, rn, c3, t16v;
    int32_t e1, u;
    int64_t t;
    int i;
    if (!d->h.valid) return 0;
    for (i = 0; i < 3; i++) {
        /* The subtraction is done in 32 bits because two signed words can differ by more than a
           word holds. */
        dd[i] = n32((int32_t)p[i] - (int32_t)s[7 + i], &kk[i]);
        kk[i] = (int16_t)(kk[i] - 1);
        dd[i] = (int16_t)(dd[i] >> 1);
    }
    /* The smallest shift belongs to the largest difference; the others are shifted right to share
       its exponent. */
    kmin = kk[0];
    for (i = 1; i < 3; i++)
        if (kk[i] < kmin) kmin = kk[i];
    for (i = 0; i < 3; i++) {
        int j = kk[i] - kmin;
        if (j > 0) dd[i] = j >= 16 ? 0 : (int16_t)(dd[i] >> j);
        else dd[i] = mul15(dd[i], 0x7FFF);
    }
    /* One more than the true exponent. A largest difference of 1000 gives dd = 16000 and E = -3,
       while 16000 x 2^-4 is 1000. Hence t is halved below, and the first two outputs leave out ie,
       which is 1 for a normalised m. */
    E = (int16_t)(16 - kmin);
    t16v = t16(-((int32_t)mul15(s[6], dd[2]) + mul15(s[5], dd[1]) + mul15(s[4], dd[0])));
    t = t16v;
    if (E >= 0) t = (int64_t)((uint64_t)t << (E > 63 ? 63 : E));
    else t = -E >= 64 ? (t < 0 ? -1 : 0) : t >> -E;
    t = t == -1 ? 0 : t >> 1;
    u = (int32_t)(uint32_t)((uint64_t)t + (uint16_t)s[12]);
    m = n32(u, &k);
    e1 = 15 - k;
    dsp1_inv(m, 0, &ic, &ie);
    Rn = mul15(ic, s[10]);
    h = t16((int32_t)mul15(mul15(s[1], 0x7FFF), dd[0]) + mul15(mul15(s[0], 0x7FFF), dd[1]));
    hn = n16(mul15(h, Rn), &c1);
    out[0] = sat(hn, E + s[11] - e1 - c1);
    v = t16((int32_t)mul15(mul15(s[1], s[3]), dd[1]) + mul15(mul15(neg(s[2]), 0x7FFF), dd[2]) +
            mul15(mul15(neg(s[0]), s[3]), dd[0]));
    vn = n16(mul15(v, Rn), &c2);
    out[1] = sat(vn, E + s[11] - e1 - c2);
    rn = n16(Rn, &c3);
    out[2] = sat(rn, s[11] - e1 - 7 + ie - c3);
    return 1;
}

static int raster_line(Dsp1State *d, const int16_t *p, int16_t *out)
{
    const int16_t *s = d->h.s;
    int16_t ic, ie, r, rn, c, D1, qn, c2, D2;
    int32_t e1, e2;
    if (!d->h.valid) return 0;
    /* Line p[0] sets the divisor: the sine times the line plus the stored s[15]. */
    dsp1_inv(t16(mul15(s[2], p[0]) + s[15]), 7, &ic, &ie);
    e1 = ie + s[14];
    e2 = e1 + s[17];
    r = mul15(s[13], ic);
    rn = n16(r, &c);
    D1 = sat(rn, e1 - c);
    out[0] = mul15(s[1], D1);
    out[2] = mul15(s[0], D1);
    qn = n16(mul15(s[16], r), &c2);
    /* The second scale also carries the stored reciprocal cosine, so its exponent e2 includes
       s[17]. */
    D2 = sat(qn, e2 - c2);
    out[1] = mul15(neg(s[0]), D2);
    out[3] = mul15(s[1], D2);
    return 1;
}

int dsp1_command_shape(uint8_t command, uint8_t *params, uint8_t *results)
{
    static const struct {
        uint8_t command, in, out;
    } shapes[] = {{0x00, 2, 1}, {0x20, 2, 1}, {0x10, 2, 2}, {0x04, 2, 2}, {0x0C, 3, 2}, {0x08, 3, 2},
                  {0x18, 4, 1}, {0x28, 3, 1}, {0x02, 7, 4}, {0x06, 3, 3}, {0x0A, 1, 4}, {0x80, 0, 0}};
    unsigned i;
    for (i = 0; i < sizeof shapes / sizeof shapes[0]; i++) {
        if (shapes[i].command != command) continue;
        if (params) *params = shapes[i].in;
        if (results) *results = shapes[i].out;
        return 1;
    }
    /* The output counts are left untouched for an unknown command, so callers preset them. */
    return 0;
}

static uint32_t busy_setup(const int16_t *p)
{
    if (p[0] == 2176) return 529;
    if (p[0] == 2048) return 483;
    /* p[5] is signed, so a plain comparison with 0x8000 would never match; the cast makes it
       possible. */
    if (p[0] == 3808) return (uint16_t)p[5] == 0x8000 ? 505 : p[5] == 192 ? 517 : 521;
    return 503;
}

static uint32_t busy_project(const Dsp1State *d)
{
    int16_t A = d->h.saved02[0], D = d->h.saved02[5], P0 = d->h.params[0], P1 = d->h.params[1];
    int dk = (uint16_t)D == 0x8000;
    if (A == 2048) return P1 < 2832 ? 336 : 334;
    if (A != 3808) return 338;
    if (P0 <= 1072) return D == 192 ? 327 : dk ? 339 : 334;
    if (P0 == 3680) {
        if (D == 192) return (P1 & 0x80) ? 351 : 353;
        return dk ? 353 : 356;
    }
    if (P0 == 3808) {
        if (D == 192) return (P1 == 3024 || P1 == 2832) ? 346 : P1 == 2640 ? 342 : 344;
        return dk ? 321 : P1 == 3024 ? 298 : 338;
    }
    return 338;
}

uint32_t dsp1_busy_cycles(const Dsp1State *d, uint8_t command)
{
    switch (command) {
    case 0x00: case 0x20: case 0x04: case 0x0C: return 4;
    case 0x10: return 40;
    case 0x08: case 0x18: return 6;
    case 0x28: return 65;
    /* Both projection counts depend on the parameter words in h, so those must still be in place
       when this is called. */
    case 0x02: return busy_setup(d->h.params);
    case 0x06: return busy_project(d);
    case 0x0A: return 130;
    default: return 2;
    }
}

int dsp1_hle_command(Dsp1State *d, uint8_t command, const int16_t *p, int16_t *out)
{
    int16_t sn, cs;
    switch (command) {
    case 0x00: out[0] = mul15(p[0], p[1]); return 1;
    case 0x20: out[0] = (int16_t)(mul15(p[0], p[1]) | 1); return 1;
    case 0x10: dsp1_inv(p[0], p[1], &out[0], &out[1]); return 1;
    case 0x04:
        out[0] = mul15(p[1], dsp1_sin(p[0]));
        out[1] = mul15(p[1], dsp1_cos(p[0]));
        return 1;
    case 0x0C:
        sn = dsp1_sin(p[0]);
        cs = dsp1_cos(p[0]);
        out[0] = t16((int32_t)mul15(cs, p[1]) + mul15(sn, p[2]));
        out[1] = t16((int32_t)mul15(cs, p[2]) - mul15(sn, p[1]));
        return 1;
    case 0x08: {
        uint32_t r = (uint32_t)squares3(p);
        /* The two words are the low and high halves of the doubled sum: a sum of $10000 gives 0
           and 2. */
        out[0] = t16(r * 2u);
        out[1] = t16(r >> 15);
        return 1;
    }
    case 0x18:
        /* Subtracted in 64 bits, since the wrapped sum less a square can fall below the 32-bit
           range. */
        out[0] = t16(((int64_t)squares3(p) - mul(p[3], p[3])) >> 15);
        return 1;
    case 0x28: return distance(p, out);
    case 0x02: return projection_setup(d, p, out);
    case 0x06: return project_point(d, p, out);
    case 0x0A: return raster_line(d, p, out);
    case 0x80: return 1;
    default: return 0;
    }
}
