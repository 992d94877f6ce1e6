/* CRC-32 (reflected $EDB88320), slicing-by-8. */
#include "core/hash/hash.h"
#include "core/state/le_bytes.h"

#include <pthread.h>

/* Computes CRC-32 eight bytes at a time from eight tables, built under pthread_once by the first
   call. crc32_continue advances a raw running value, so data may arrive in pieces; crc32_buffer
   adds the starting value and final inversion. */
static uint32_t crc_tables[8][256];
static pthread_once_t crc_once = PTHREAD_ONCE_INIT;

static void crc_tables_init(void)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crc_tables[0][i] = c;
    }
    /* Table t gives the effect of a byte followed by t zero bytes, so table t - 1 must be filled
       first for that entry. */
    for (uint32_t i = 0; i < 256; i++)
        for (int t = 1; t < 8; t++)
            crc_tables[t][i] = (crc_tables[t - 1][i] >> 8) ^ crc_tables[0][crc_tables[t - 1][i] & 0xFF];
}

uint32_t crc32_continue(uint32_t crc, const void *data, uint64_t len)
{
    pthread_once(&crc_once, crc_tables_init);
    const uint8_t *p = (const uint8_t *)data;
    while (len >= 8) {
        /* The running value is 32 bits wide, so it mixes into the first four bytes alone. */
        uint32_t lo = le_get32(p) ^ crc;
        uint32_t hi = le_get32(p + 4);
        crc = crc_tables[7][lo & 0xFF] ^ crc_tables[6][(lo >> 8) & 0xFF] ^
              crc_tables[5][(lo >> 16) & 0xFF] ^ crc_tables[4][lo >> 24] ^
              crc_tables[3][hi & 0xFF] ^ crc_tables[2][(hi >> 8) & 0xFF] ^
              crc_tables[1][(hi >> 16) & 0xFF] ^ crc_tables[0][hi >> 24];
        p += 8;
        len -= 8;
    }
    while (len--)
        crc = (crc >> 8) ^ crc_tables[0][(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t crc32_buffer(const void *data, uint64_t len)
{
    return crc32_continue(0xFFFFFFFFu, data, len) ^ 0xFFFFFFFFu;
}
