/* The memory cards of the two card slots and the Transfer Paks of the
 * controller ports: their files, switches and what the probes reported.
 * Slots and ports outside their range are ignored. */
#ifndef ORVANE_LAUNCHER_SAVE_MEDIA_H
#define ORVANE_LAUNCHER_SAVE_MEDIA_H

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a blank card at path and puts it in the slot; 1 on success. */
int pvs_memcard_create(LauncherModel *m, int slot, const char *path);
void pvs_memcard_path_set(LauncherModel *m, int slot, const char *path);
void pvs_memcard_enable_toggle(LauncherModel *m, int slot);
/* Bit n set: block n (0..14) of the card is in use. */
int pvs_memcard_flags(const LauncherModel *m, int slot);

/* How many controller ports can carry a Transfer Pak (0..4). */
int pvs_pak_port_count(const LauncherModel *m);
void pvs_tpak_cartridge_set(LauncherModel *m, int port, const char *path);
void pvs_tpak_save_set(LauncherModel *m, int port, const char *path);
void pvs_tpak_clear_slot(LauncherModel *m, int port);
/* 1 when the port's Transfer Pak is on. */
int pvs_tpak_state(const LauncherModel *m, int port);
void pvs_tpak_enable_toggle(LauncherModel *m, int port);

#ifdef __cplusplus
}
#endif
#endif
