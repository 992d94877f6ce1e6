/* Battery saves: the cartridge's battery RAM in "<saves>/save.srm".
 *
 * save.srm belongs to one ROM: its owner note "save.srm.rom" (save_owner.h)
 * names the ROM that wrote it. Another ROM with battery RAM keeps its own
 * file, "<saves>/save-<tag>.srm", and never reads or replaces save.srm. A
 * save.srm of earlier versions (no note) is taken by the first ROM whose
 * battery RAM it fits; a missing one by the first ROM that runs. Before a
 * ROM takes one, its bytes (and its ".bak") are kept as
 * "<file>.ownerless-<CRC-32 of the bytes>", which nothing replaces
 * (save_keep.h); when that fails the ROM leaves them and uses its own file.
 * A note that is there but cannot be read, or does not say which ROM, makes
 * save.srm nobody's that this ROM can tell: it is neither loaded nor taken,
 * and this ROM uses its own file.
 * The launcher's SRAM import writes save.srm with the note of the ROM it is
 * for, after keeping the save it replaces as "<file>.replaced-<CRC-32>". */
#ifndef ORVANE_HOST_SAVES_BATTERY_H
#define ORVANE_HOST_SAVES_BATTERY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the running ROM's battery save (at start; the log says when
 * save.srm is another ROM's). */
void srm_load(void);
/* Writes it with its owner note; 1 also without battery RAM. A battery
 * save the player made read-only is left as it is, with its ".bak" and
 * owner note: the bytes go to "<file>.new-<n>" beside it (save_keep.h) and
 * standard error says where. */
int32_t srm_save(void);
/* The running ROM's battery save file. */
void srm_path(char *out, size_t size);
/* 1 when srm_load found the battery save there but could not read it (no
 * permission, a folder, a FIFO ...) and said so: it was not loaded, and
 * srm_save puts the battery RAM beside it ("<file>.new-<n>"), never over
 * it. */
int srm_unread(void);
/* Safe replace: P.tmp written and synced, the current P kept as P.bak (a
 * link or a copy), then P.tmp renamed over P: a whole P exists throughout.
 * srm_load falls back to P.bak when P is missing or cut short. */
int32_t srm_write_file(const char *path, const uint8_t *bytes, uint64_t size);

#ifdef __cplusplus
}
#endif
#endif
