/* At start: saves the player locked that an earlier run had newer data for.
 * A locked file is still what this run loads; the newest "<file>.new-<n>"
 * beside it (save_keep.h) is named on standard error, in the run report
 * ("saves") and on screen, so that the newer data is not forgotten. */
#ifndef ORVANE_HOST_SAVES_SAVE_NEWER_H
#define ORVANE_HOST_SAVES_SAVE_NEWER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Looks at the battery save (when the title has battery RAM), the autosave
 * (when autosave is on) and every numbered slot and the quick slot; says
 * each locked one with a newer file beside it. Returns how many. */
int saves_tell_newer_at_start(int battery, int autosave);

/* The on-screen text for one such save: what ("Battery", "Autosave",
 * "Slot 3", "Quick slot") and the suffix of the newer file (".new-2"), in
 * at most OSD_TOAST_FIT characters. */
void saves_newer_toast_text(char *out, size_t size, const char *what, const char *suffix);

/* Characters of a toast that the game's picture shows whole. */
#define OSD_TOAST_FIT 31

#ifdef __cplusplus
}
#endif
#endif
