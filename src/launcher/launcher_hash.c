/* The launcher's digests. The block compressions are the machine core's;
 * padding, length and the CRC table are kept here. */
#include "launcher/launcher_hash.h"

#include "core/hash/hash.h"

#include <string.h>

/* Computes CRC-32, SHA-256 and SHA-1 over a buffer in one call, with no state carried between
   calls except the CRC table, built on first use. Both SHA functions run the core's block step
   over the whole 64-byte blocks in place, let pad_tail build the last one or two, and store the
   state words big-endian. */
static uint32_t g_crc_table[256];
static int g_crc_table_built;

static void build_crc_table(void)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        /* Eight steps take one byte through the reflected polynomial, lowest bit first. */
        for (int k = 0; k < 8; k++)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_crc_table[i] = c;
    }
    g_crc_table_built = 1;
}

/* Despite the name no running value is taken: each call starts afresh and inverts at the end, so a
   buffer cannot be fed in pieces. */
uint32_t crc32_update(const void *data, uint64_t length)
{
    if (!data || length == 0)
        return 0;
    if (!g_crc_table_built)
        build_crc_table();
    const uint8_t *p = (const uint8_t *)data;
    uint32_t c = 0xFFFFFFFFu;
    for (uint64_t i = 0; i < length; i++)
        c = g_crc_table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
}

/* The final one or two blocks: the rest, 0x80, zeros, the bit length. */
static int pad_tail(const uint8_t *rest, size_t rest_len, uint64_t length, uint8_t tail[128])
{
    memset(tail, 0, 128);
    if (rest_len)
        memcpy(tail, rest, rest_len);
    tail[rest_len] = 0x80;
    /* The 0x80 byte and the length take 9 bytes, so 55 left-over bytes still fit one block (55 + 9
       = 64), while 56 need two. */
    int end = rest_len > 55 ? 128 : 64;
    uint64_t bits = length * 8u;
    /* Fills from the last byte backwards: 3 input bytes are 24 bits, so the last byte becomes 0x18
       and the seven before it stay 0. */
    for (int i = 0; i < 8; i++)
        tail[end - 1 - i] = (uint8_t)(bits >> (8 * i));
    return end / 64;
}

/* Shifting makes the result independent of the machine's byte order: 0x6a09e667 is stored as 6a 09
   e6 67. */
static void store_be(const uint32_t *words, int count, uint8_t *out)
{
    for (int i = 0; i < count; i++) {
        out[4 * i] = (uint8_t)(words[i] >> 24);
        out[4 * i + 1] = (uint8_t)(words[i] >> 16);
        out[4 * i + 2] = (uint8_t)(words[i] >> 8);
        out[4 * i + 3] = (uint8_t)words[i];
    }
}

void sha256_digest(const void *data, uint64_t length, uint8_t out[32])
{
    uint32_t s[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                     0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    const uint8_t *p = (const uint8_t *)data;
    uint64_t whole = length / 64;
    for (uint64_t b = 0; b < whole; b++)
        sha256_block(s, p + b * 64);
    uint8_t tail[128];
    /* A length that is a multiple of 64, zero included, leaves no rest and still gets one padding
       block. */
    int blocks = pad_tail(p ? p + whole * 64 : NULL, (size_t)(length % 64), length, tail);
    for (int b = 0; b < blocks; b++)
        sha256_block(s, tail + 64 * b);
    store_be(s, 8, out);
}

void sha1_digest(const void *data, uint64_t length, uint8_t out[20])
{
    uint32_t s[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t *p = (const uint8_t *)data;
    uint64_t whole = length / 64;
    for (uint64_t b = 0; b < whole; b++)
        sha1_block(s, p + b * 64);
    uint8_t tail[128];
    int blocks = pad_tail(p ? p + whole * 64 : NULL, (size_t)(length % 64), length, tail);
    for (int b = 0; b < blocks; b++)
        sha1_block(s, tail + 64 * b);
    store_be(s, 5, out);
}

void pvs_hex_lower(const uint8_t digest[20], char out[41])
{
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[40] = '\0';
}
