/* CRC-32, SHA-1, SHA-256 over memory buffers. FNV-1a is computed inline by
 * its users; fnv1a32 below is the shared inline form. No function allocates. */
#ifndef ORVANE_CORE_HASH_H
#define ORVANE_CORE_HASH_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One SHA-1 compression of a 64-byte block into state[5]. */
void sha1_block(uint32_t state[5], const uint8_t block[64]);
/* SHA-1 digest of len bytes, written big-endian into out[20]. */
void sha1_buffer(const void *data, uint64_t len, uint8_t out[20]);

/* One SHA-256 compression of a 64-byte block into state[8]. */
void sha256_block(uint32_t state[8], const uint8_t block[64]);
/* Per-block SHA-256: sha256_init, sha256_block over each whole 64-byte
 * block, then sha256_finish with the last rest (< 64) bytes and the total
 * length in bytes. */
void sha256_init(uint32_t state[8]);
void sha256_finish(uint32_t state[8], const void *rest_bytes, size_t rest, uint64_t len, uint8_t out[32]);
/* SHA-256 digest of len bytes into out[32]. */
void sha256_buffer(const void *data, uint64_t len, uint8_t out[32]);

/* CRC-32 (zlib/PNG): initial value and final inversion included. */
uint32_t crc32_buffer(const void *data, uint64_t len);
/* Advances a running value over the bytes without either inversion: start
 * from 0xFFFFFFFF and invert at the end. */
uint32_t crc32_continue(uint32_t crc, const void *data, uint64_t len);

#define FNV1A32_OFFSET 0x811c9dc5u
#define FNV1A32_PRIME 16777619u

static inline uint32_t fnv1a32_continue(uint32_t h, const void *data, size_t len)
{
    const uint8_t *p = (const uint8_t *)data;
    for (size_t i = 0; i < len; i++) {
        h ^= p[i];
        h *= FNV1A32_PRIME;
    }
    return h;
}

static inline uint32_t fnv1a32(const void *data, size_t len)
{
    return fnv1a32_continue(FNV1A32_OFFSET, data, len);
}

#ifdef __cplusplus
}
#endif
#endif
