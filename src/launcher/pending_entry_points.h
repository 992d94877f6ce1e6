/* Launcher operations whose units may not be part of this program. Each is
 * declared weak: a null address means the operation is not offered, and the
 * caller skips it. */
#ifndef ORVANE_LAUNCHER_PENDING_ENTRY_POINTS_H
#define ORVANE_LAUNCHER_PENDING_ENTRY_POINTS_H

#include <stdbool.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct GameDescriptor;
struct LauncherModel;

#define PVS_OPTIONAL __attribute__((weak))

/* Selection, remembered files and probes. */
PVS_OPTIONAL void pvs_select_file(struct LauncherModel *m, const char *path);
PVS_OPTIONAL int pvs_load_remembered_rom(const LauncherHostConfig *host_config, const char *start_path, char *out,
                                         int size);
PVS_OPTIONAL void pvs_remember_verified_rom(struct LauncherModel *m);
PVS_OPTIONAL void pvs_memcard_probe(struct LauncherModel *m, int slot);
PVS_OPTIONAL void pvs_pak_probe(struct LauncherModel *m, int port);

/* Pages. */
PVS_OPTIONAL void pvs_set_page(struct LauncherModel *m, int page);

/* Model accessors' neighbours: the NES light-gun switches in the binding
 * file, the controller page's pad, remembered paths, the disc set and the
 * text naming the dump this build needs. */
PVS_OPTIONAL int pvs_gamepad_present(struct LauncherModel *m);
PVS_OPTIONAL void pvs_remember_paths(struct LauncherModel *m);
PVS_OPTIONAL void pvs_needs_text(struct LauncherModel *m, char *out, int size);

/* Launcher window: theme, fonts and display scale, the main frame and the
 * pages' process-wide helpers. */
struct LauncherTheme;
struct LauncherPlatform;
struct PvsGamepadEntry;
union SDL_Event;

/* The frame's neighbours: Play, the BIOS checks and prompt, the FMV jobs,
 * the first-run setup and the section bodies of the pages. */
PVS_OPTIONAL void pvs_play_commit(struct LauncherModel *m);
PVS_OPTIONAL int pvs_play_needs_bios_prompt(const struct LauncherModel *m);
PVS_OPTIONAL int pvs_bios_missing(const struct LauncherModel *m);
PVS_OPTIONAL int pvs_bios_section_visible(const struct LauncherModel *m);
PVS_OPTIONAL void pvs_bios_prompt_open(struct LauncherModel *m);
PVS_OPTIONAL void pvs_pgo_start(struct LauncherModel *m);
PVS_OPTIONAL void pvs_fmv_timing_start(struct LauncherModel *m);
PVS_OPTIONAL int pvs_tpak_state(const struct LauncherModel *m, int slot);

#ifdef __cplusplus
}

#endif
#endif
