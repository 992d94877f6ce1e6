/* Saves, states, scripts and dumps the desktop main calls; declared here
 * until those units land. */
#ifndef ORVANE_HOST_APP_PENDING_MODS_H
#define ORVANE_HOST_APP_PENDING_MODS_H

#include <stdint.h>

#include "host/app/game_descriptor.h"
#include "host/crash/host_log.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host/script/script.h"
#include "mods/mod_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif


/* Keeps the frame buffer for slot thumbnails after each shown frame. */
void savestate_register_thumbnail_capture(void);
void osd_set_fps_display(int on);

#ifdef __cplusplus
}
#endif
#endif
