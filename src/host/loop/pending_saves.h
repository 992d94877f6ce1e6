/* Save-state and battery-save entry points the shut-down calls, declared here
 * until the saves land. */
#ifndef ORVANE_HOST_PENDING_SAVES_H
#define ORVANE_HOST_PENDING_SAVES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void snes_ensure_save_dirs(void);
int savestate_write_file(const char *path);
int32_t srm_save(void);

#ifdef __cplusplus
}
#endif
#endif
