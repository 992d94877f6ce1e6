/* The discs of a multi-disc game: labels, paths, which of them exist, the
 * current disc, the user's choice per disc and the search for the other
 * discs beside the one the user picked. Indexes run from 0; an index
 * outside the set gives the neutral answer and changes nothing. */
#ifndef ORVANE_LAUNCHER_DISC_SET_H
#define ORVANE_LAUNCHER_DISC_SET_H

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

int pvs_disc_count(const LauncherModel *m);
/* The host's label, else "Disc %d" formatted into the disc's own buffer of
 * the model (valid until the next call for that disc); "" out of range. */
const char *pvs_disc_label(LauncherModel *m, int index);
/* The entry's number, or index + 1 when it is below 1; 0 out of range. */
int pvs_disc_number(const LauncherModel *m, int index);
/* The chosen path, else the default path, else "". */
const char *pvs_disc_path(const LauncherModel *m, int index);
/* The default path's file name. */
const char *pvs_disc_file_name(const LauncherModel *m, int index);
int pvs_disc_exists(const LauncherModel *m, int index);
int pvs_disc_found_count(const LauncherModel *m);
/* The current disc, -1 without discs. */
int pvs_disc_current(const LauncherModel *m);
/* Makes another disc current and selects its file. */
void pvs_disc_select(LauncherModel *m, int index);
/* Stores the user's file for a disc. An SBI file is attached to the disc's
 * image through the host's callback first. */
void pvs_disc_set_path(LauncherModel *m, int index, const char *path);
/* Derives the paths of the missing discs from the first disc found;
 * returns how many it located. */
int pvs_disc_locate_siblings(LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
