/* Replaced when the mod runtime, coverage, saves, states, script, dump and
 * crash-report units land. */
#include "host/app/pending_mods.h"

void recomp_coverage_configure(int expose, int config_override, int launch_override)
{
    (void)expose;
    (void)config_override;
    (void)launch_override;
}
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
void savestate_register_thumbnail_capture(void) {}
void crash_on_exit(void) {}
void osd_set_fps_display(int on) { (void)on; }
void crash_record_fatal(const char *message) { (void)message; }
void crash_report_build(const char *name, const char *version) { (void)name; (void)version; }

