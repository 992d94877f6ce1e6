/* Replaced when the mod runtime, saves, states, script and dump units land. */
#include "host/app/pending_mods.h"

void snes_mod_runtime_set_rom_catalog_c(const RomCatalogEntry *entries, int count) { (void)entries; (void)count; }
int snes_mod_runtime_initialize_c(const char *folder, const char *target_id, const char *sha256)
{
    (void)folder;
    (void)target_id;
    (void)sha256;
    return 0;
}
int snes_mod_runtime_commit_c(const char *rom_path) { (void)rom_path; return 1; }
void snes_mod_runtime_activate_plugins_c(void) {}
const char *snes_mod_runtime_last_error_c(void) { return "mod runtime not built"; }
const struct ModProviderTable *snes_mod_runtime_launcher_provider_c(void) { return NULL; }
void msu1_set_rom_path(const char *path) { (void)path; }
void savestate_register_thumbnail_capture(void) {}
void osd_set_fps_display(int on) { (void)on; }

