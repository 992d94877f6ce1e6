/* Launcher operations whose units may not be part of this program. Each is
 * declared weak: a null address means the operation is not offered, and the
 * caller skips it. */
#ifndef ORVANE_LAUNCHER_PENDING_ENTRY_POINTS_H
#define ORVANE_LAUNCHER_PENDING_ENTRY_POINTS_H

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct GameDescriptor;
struct LauncherModel;

#define PVS_OPTIONAL __attribute__((weak))

/* Code generation: installs the prepare, rebuild and toolchain hooks. */
PVS_OPTIONAL void codegen_setup(LauncherHostConfig *host_config, const struct GameDescriptor *title);

/* Selection, remembered files and probes. */
PVS_OPTIONAL void pvs_select_file(struct LauncherModel *m, const char *path);
PVS_OPTIONAL int pvs_load_remembered_rom(const LauncherHostConfig *host_config, const char *start_path, char *out,
                                         int size);
PVS_OPTIONAL void pvs_remember_verified_rom(struct LauncherModel *m);
PVS_OPTIONAL void pvs_memcard_probe(struct LauncherModel *m, int slot);
PVS_OPTIONAL void pvs_pak_probe(struct LauncherModel *m, int port);

/* BIOS, Transfer Paks and the pass code. */
PVS_OPTIONAL void pvs_bios_refresh_status(struct LauncherModel *m);
PVS_OPTIONAL int pvs_pak_port_count(struct LauncherModel *m);
PVS_OPTIONAL void pvs_passcode_load(struct LauncherModel *m);

/* Pages. */
PVS_OPTIONAL void pvs_set_page(struct LauncherModel *m, int page);

/* Netplay: what the provider answers at model build (default player name,
 * lobby address, its own player count and rollback answer), and the return
 * to the lobby after a match. */
PVS_OPTIONAL void pvs_netplay_model_provider_defaults(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_model_provider_seats(struct LauncherModel *m);
PVS_OPTIONAL void pvs_netplay_model_return_to_lobby(struct LauncherModel *m);

/* Settings accessors and the chosen file, read by the widget kit's rows. */
PVS_OPTIONAL const char *pvs_fullscreen_label(const struct LauncherModel *m);
PVS_OPTIONAL void pvs_fullscreen_set(struct LauncherModel *m, int mode);
PVS_OPTIONAL void pvs_run_ahead_set(struct LauncherModel *m, int frames);
PVS_OPTIONAL const char *pvs_selected_file(const struct LauncherModel *m);
PVS_OPTIONAL const char *pvs_mod_name_for_file(const struct LauncherModel *m, const char *file);

#ifdef __cplusplus
}
#endif
#endif
