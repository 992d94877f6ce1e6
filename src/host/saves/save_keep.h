/* Keeping the player's saves: a save is copied aside before something
 * replaces it, and a save the player made read-only is never replaced.
 *
 * - Kept aside: its bytes are copied to "<file>.<label>-<CRC-32 of the
 *   bytes>", a name that no rotation of a battery save (".tmp", ".bak") ever
 *   touches, so they stay until the user removes them. Used before a ROM
 *   takes an ownerless save.srm and before an imported battery save
 *   replaces one.
 * - Locked: a save file the player made read-only (plat_file_read_only) is
 *   left as it is, never replaced, renamed, linked or deleted; the new save
 *   goes beside it to "<file>.new-<n>", the first n from 1 that no file
 *   holds, so that a later run never replaces an earlier run's. The next
 *   start still reads the locked file. A battery save that could not be
 *   read at start is not replaced either: its save goes beside it too. */
#ifndef ORVANE_HOST_SAVES_SAVE_KEEP_H
#define ORVANE_HOST_SAVES_SAVE_KEEP_H

#include <stddef.h>

#include "platform/posix/file_read.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum SaveKeepResult {
    kSaveKeep_Failed = 0, /* file exists but its bytes could not be kept */
    kSaveKeep_Kept,       /* kept (or an earlier keep holds the same bytes); the name is in kept */
    kSaveKeep_NoFile,     /* nothing to keep: file does not exist */
} SaveKeepResult;

/* Keeps the bytes of file (at most 16 MiB) under "<file>.<label>-<CRC>"
 * (the CRC as 8 upper-case hexadecimal digits), written safely. A kept
 * name that already holds other bytes is never replaced: the keep fails.
 * kept receives the name (empty unless kSaveKeep_Kept). */
SaveKeepResult save_keep_aside(const char *file, const char *label, char *kept, size_t kept_size);

/* Where a save meant for a file goes. */
typedef enum SaveDestination {
    kSaveDest_None = 0, /* no name fits (or, from a writer, the write failed) */
    kSaveDest_Here,     /* the file itself */
    kSaveDest_Beside,   /* the file is locked: "<file>.new-<n>" beside it */
} SaveDestination;

/* Where a save meant for file is written: file itself, or, when the player
 * made file read-only, the first "<file>.new-<n>" (n from 1) at which
 * nothing exists (no file, link or folder), taken by creating it empty.
 * out receives the name. */
SaveDestination save_destination(const char *file, char *out, size_t out_size);
/* The first free "<file>.new-<n>" as above, whether or not file is locked:
 * for a file that could not be read, which nothing may replace either. */
SaveDestination save_destination_beside(const char *file, char *out, size_t out_size);
/* Gives back a name save_destination took beside a locked file when the
 * save could not be written there (removes the empty file). */
void save_destination_drop(SaveDestination where, const char *out);

/* Says on standard error, in one line, that file is read-only and was left
 * as it is, and that the save went to written. */
void save_say_locked(const char *file, const char *written);

/* The newest save an earlier run put beside file because the player locked
 * it: of the "<file>.new-<n>" that hold bytes (a name a kill left empty
 * holds none), the one written last (by modification time; the greater n
 * when two times tie): the numbers tell nothing of the order, since the
 * first free one is taken and the user may have removed some. 1 with its
 * name in out; 0 when file is not locked or has none beside it. */
int save_newest_beside(const char *file, char *out, size_t out_size);
/* The same, whether or not file is locked. */
int save_newest_of(const char *file, char *out, size_t out_size);

/* 1 when something is at path (links followed) that cannot be read as a
 * file: no permission, a folder, a FIFO or device, a loop of links; why
 * receives the cause in words ("Permission denied", "it is a folder", "it
 * is a FIFO" ...). 0 when path is a file that opens, or is not there. */
int save_unreadable(const char *path, char *why, size_t why_size);
/* The words of save_unreadable for a refusal of plat_open_regular(path)
 * with errno err. */
void save_refusal_words(const char *path, PlatOpenRefusal why, int err, char *out, size_t size);

/* ".new-<n>" of such a name, as short messages give it ("" when it is
 * not one). */
const char *save_beside_suffix(const char *written);

#ifdef __cplusplus
}
#endif
#endif
