/* Mod runtime, saves, states, scripts and dumps the desktop main calls;
 * declared here until those units land. */
#ifndef ORVANE_HOST_APP_PENDING_MODS_H
#define ORVANE_HOST_APP_PENDING_MODS_H

#include <stdint.h>

#include "host/app/game_descriptor.h"
#include "host/crash/host_log.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host/script/script.h"

#ifdef __cplusplus
extern "C" {
#endif

void snes_mod_runtime_set_rom_catalog_c(const RomCatalogEntry *entries, int count);
int snes_mod_runtime_initialize_c(const char *folder, const char *target_id, const char *sha256);
int snes_mod_runtime_commit_c(const char *rom_path);
void snes_mod_runtime_activate_plugins_c(void);
const char *snes_mod_runtime_last_error_c(void);
const struct ModProviderTable *snes_mod_runtime_launcher_provider_c(void);

void msu1_set_rom_path(const char *path);
/* Keeps the frame buffer for slot thumbnails after each shown frame. */
void savestate_register_thumbnail_capture(void);
void osd_set_fps_display(int on);

#ifdef __cplusplus
}
#endif
#endif
