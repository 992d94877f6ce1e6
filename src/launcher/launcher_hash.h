/* One-shot digests of whole buffers for the launcher's file checks: CRC-32
 * (ISO-HDLC), SHA-256, SHA-1 and the lower-case hex form of a SHA-1. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_HASH_H
#define ORVANE_LAUNCHER_LAUNCHER_HASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* CRC-32 of the buffer (0 for an empty one). */
uint32_t crc32_update(const void *data, uint64_t length);
/* SHA-256 digest, big-endian word order. */
void sha256_digest(const void *data, uint64_t length, uint8_t out[32]);
/* SHA-1 digest, big-endian word order. */
void sha1_digest(const void *data, uint64_t length, uint8_t out[20]);
/* 40 lower-case hexadecimal digits of a SHA-1 digest and a terminating zero. */
void pvs_hex_lower(const uint8_t digest[20], char out[41]);

#ifdef __cplusplus
}
#endif
#endif
