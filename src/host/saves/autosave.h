/* The autosave: a state written at exit and loaded at the next start. Each
 * ROM has its own, "<saves>/autosave-<tag>.sav" (the tag: the ROM's CRC-32,
 * save_owner.h). The older shared file "saves/autosave.sav" stays the
 * autosave of the ROM that owns it (its owner note "<file>.rom", or without
 * a note the ROM record inside its state); another ROM never replaces it.
 * One that proves no owner is only read, never replaced or removed. */
#ifndef ORVANE_HOST_SAVES_AUTOSAVE_H
#define ORVANE_HOST_SAVES_AUTOSAVE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The shared autosave of earlier versions. */
#define AUTOSAVE_SHARED_PATH "saves/autosave.sav"

/* At start: chooses the running ROM's autosave file and loads it when it
 * belongs to this ROM (or, written before owners were kept, when it loads;
 * the run's autosave then goes to this ROM's own file).
 * Returns 1 when a state was loaded. Remembers the file and whether it may
 * be replaced at exit. */
int autosave_load_at_start(void);

/* At exit: writes the autosave and its owner note, unless the file belongs
 * to another ROM, in which case it is kept as it is and the log says so; an
 * autosave of this ROM that did not load at start is kept as "<file>.bak"
 * first. One the player made read-only is left as it is: the state goes
 * to "<file>.new-<n>" beside it (save_keep.h). Returns 1 when written or
 * rightly kept, 0 when a write failed. */
int autosave_write_at_exit(void);

/* The running ROM's autosave file: the one chosen at start, else the one
 * the start would choose. */
void autosave_path(char *out, size_t size);

/* Forgets what the start found (tests). */
void autosave_reset(void);

#ifdef __cplusplus
}
#endif
#endif
