/* Little-endian values in byte buffers, whatever the host order. */
#ifndef ORVANE_CORE_STATE_LE_BYTES_H
#define ORVANE_CORE_STATE_LE_BYTES_H

#include <stdint.h>

/* Stores and loads 16, 32 and 64-bit values low byte first by shifting, so 0x1234 becomes 34 12
   and p needs no alignment. Each wider helper is two calls of the next narrower one. The caller
   must supply 2, 4 or 8 bytes at p, since nothing checks it. */
static inline void le_put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static inline void le_put32(uint8_t *p, uint32_t v)
{
    le_put16(p, (uint16_t)v);
    le_put16(p + 2, (uint16_t)(v >> 16));
}

static inline void le_put64(uint8_t *p, uint64_t v)
{
    le_put32(p, (uint32_t)v);
    le_put32(p + 4, (uint32_t)(v >> 32));
}

static inline uint16_t le_get16(const uint8_t *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static inline uint32_t le_get32(const uint8_t *p)
{
    /* Widening before the shift keeps a high half of 0x8000 or more from overflowing int. */
    return (uint32_t)le_get16(p) | (uint32_t)le_get16(p + 2) << 16;
}

static inline uint64_t le_get64(const uint8_t *p)
{
    return (uint64_t)le_get32(p) | (uint64_t)le_get32(p + 4) << 32;
}

#endif
