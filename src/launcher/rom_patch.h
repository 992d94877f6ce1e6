/* Binary ROM patches applied in memory: IPS, IPS32 and BPS. Pure buffer
 * code with no window or file access. */
#ifndef ORVANE_LAUNCHER_ROM_PATCH_H
#define ORVANE_LAUNCHER_ROM_PATCH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Largest result any patch may produce; a patch asking for more is
 * rejected. */
#define PVS_PATCH_OUTPUT_MAX ((size_t)64 * 1024 * 1024)

/* Each returns 1 with *out a new buffer (free() it) of *out_size bytes, or
 * 0 with nothing returned and nothing leaked. */
int pvs_ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                  uint8_t **out, size_t *out_size);
int pvs_bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                  uint8_t **out, size_t *out_size);
/* Chooses the format by the patch's magic; anything unknown goes to the IPS
 * reader, which rejects it. */
int pvs_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                    uint8_t **out, size_t *out_size);
/* The same with a smaller bound on the result (at most the fixed one). */
int pvs_patch_apply_within(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                           uint8_t **out, size_t *out_size, size_t limit);

#ifdef __cplusplus
}
#endif
#endif
