/* SHA-1 and SHA-256 (FIPS 180-4). */
#include "core/hash/hash.h"

#include <string.h>

/* Hashes memory with SHA-1 and SHA-256, which share the block loop and padding and differ in the
   compression function passed as a pointer. md_buffer feeds the whole 64-byte blocks and hands the
   rest to md_finish, which pads it and appends the length; the state words are then stored
   big-endian. A caller with data in pieces uses sha256_init, sha256_block and sha256_finish in
   that order and holds the state array between the calls. */
static inline uint32_t rol32(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }
static inline uint32_t ror32(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

static inline uint32_t load_be32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

static inline void store_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

void sha1_block(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = load_be32(block + 4 * i);
    /* Each word needs words up to 16 places back, so the schedule is filled in rising order before
       the rounds start. */
    for (int i = 16; i < 80; i++)
        w[i] = rol32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        uint32_t t = rol32(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol32(b, 30);
        b = a;
        a = t;
    }
    /* Adding to the old state, modulo 2^32, chains the blocks: the result depends on each block
       before it, so blocks must be fed in order. */
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

static const uint32_t k256[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

void sha256_block(uint32_t state[8], const uint8_t block[64])
{
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
        w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 64; i++) {
        uint32_t s0 = ror32(w[i - 15], 7) ^ ror32(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = ror32(w[i - 2], 17) ^ ror32(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; i++) {
        uint32_t S1 = ror32(e, 6) ^ ror32(e, 11) ^ ror32(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + S1 + ch + k256[i] + w[i];
        uint32_t S0 = ror32(a, 2) ^ ror32(a, 13) ^ ror32(a, 22);
        uint32_t mj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = S0 + mj;
        /* The shift runs from h down so that each variable is copied before it is overwritten; e =
           d + t1 still needs the old d. */
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

/* Whole blocks, then $80, zeros and the 64-bit big-endian bit length in one
 * final block, or two when more than 55 bytes remain. */
typedef void (*block_fn)(uint32_t *state, const uint8_t block[64]);

static void md_finish(block_fn fn, uint32_t *state, const uint8_t *rest_bytes, size_t rest, uint64_t len)
{
    uint8_t tail[128];
    memset(tail, 0, sizeof tail);
    /* With no rest, rest_bytes may be null, so the copy is skipped. */
    if (rest)
        memcpy(tail, rest_bytes, rest);
    /* rest must be below 64, so that this byte falls in the first block. */
    tail[rest] = 0x80;
    /* The 0x80 byte and the length take nine bytes: 55 + 9 = 64 fits one block, while 56 + 9 = 65
       needs a second. */
    size_t total = rest > 55 ? 128 : 64;
    uint64_t bits = len * 8u;
    /* Writes the low byte last. A 3-byte message has 24 bits, so tail[63] becomes 0x18 and the
       other seven length bytes are zero. */
    for (int i = 0; i < 8; i++)
        tail[total - 1 - i] = (uint8_t)(bits >> (8 * i));
    fn(state, tail);
    if (total == 128)
        fn(state, tail + 64);
}

static void md_buffer(block_fn fn, uint32_t *state, const void *data, uint64_t len)
{
    const uint8_t *p = (const uint8_t *)data;
    /* Clearing the low six bits rounds down to whole blocks: 130 gives 128, which leaves 2 bytes
       for md_finish. */
    uint64_t whole = len & ~(uint64_t)63;
    for (uint64_t off = 0; off < whole; off += 64)
        fn(state, p + off);
    /* An empty buffer may be NULL, which takes no offset. */
    md_finish(fn, state, whole ? p + whole : p, (size_t)(len - whole), len);
}

static void sha1_fn(uint32_t *s, const uint8_t b[64]) { sha1_block(s, b); }
static void sha256_fn(uint32_t *s, const uint8_t b[64]) { sha256_block(s, b); }

void sha1_buffer(const void *data, uint64_t len, uint8_t out[20])
{
    uint32_t s[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    md_buffer(sha1_fn, s, data, len);
    for (int i = 0; i < 5; i++)
        store_be32(out + 4 * i, s[i]);
}

void sha256_init(uint32_t state[8])
{
    static const uint32_t iv[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                   0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    memcpy(state, iv, sizeof iv);
}

/* Overwrites state with the final hash words, so the array needs sha256_init before it is used for
   another message. len counts the whole message, including the blocks already compressed, not just
   the rest. */
void sha256_finish(uint32_t state[8], const void *rest_bytes, size_t rest, uint64_t len, uint8_t out[32])
{
    md_finish(sha256_fn, state, (const uint8_t *)rest_bytes, rest & 63, len);
    for (int i = 0; i < 8; i++)
        store_be32(out + 4 * i, state[i]);
}

void sha256_buffer(const void *data, uint64_t len, uint8_t out[32])
{
    uint32_t s[8];
    sha256_init(s);
    md_buffer(sha256_fn, s, data, len);
    for (int i = 0; i < 8; i++)
        store_be32(out + 4 * i, s[i]);
}
