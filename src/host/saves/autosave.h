/* The autosave: a state written at exit and loaded at the next start. It
 * belongs to the ROM it was made from; the owner is kept beside it in
 * "<autosave>.rom", and an autosave of another ROM is never replaced. */
#ifndef ORVANE_HOST_SAVES_AUTOSAVE_H
#define ORVANE_HOST_SAVES_AUTOSAVE_H

#ifdef __cplusplus
extern "C" {
#endif

/* At start: loads the autosave at path when it belongs to the running ROM
 * (or, written before owners were kept, when it loads). Returns 1 when a
 * state was loaded. Remembers whether the file may be replaced at exit. */
int autosave_load_at_start(const char *path);

/* At exit: writes the autosave and its owner, unless the file there belongs
 * to another ROM or did not load at start, in which case it is kept as it
 * is and the log says so. Returns 1 when written or rightly kept, 0 when a
 * write failed. */
int autosave_write_at_exit(const char *path);

/* The running ROM's owner text ("crc32=%08X size=%u"); empty without a
 * machine. */
void autosave_owner_text(char *out, unsigned size);

/* Forgets what the start found (tests). */
void autosave_reset(void);

#ifdef __cplusplus
}
#endif
#endif
