/* Battery saves: the cartridge's battery RAM in "<saves>/save.srm". */
#ifndef ORVANE_HOST_SAVES_BATTERY_H
#define ORVANE_HOST_SAVES_BATTERY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void srm_load(void);
int32_t srm_save(void);
/* Safe replace: P.tmp written and synced, the current P kept as P.bak (a
 * link or a copy), then P.tmp renamed over P: a whole P exists throughout.
 * srm_load falls back to P.bak when P is missing or cut short. */
int32_t srm_write_file(const char *path, const uint8_t *bytes, uint64_t size);

#ifdef __cplusplus
}
#endif
#endif
