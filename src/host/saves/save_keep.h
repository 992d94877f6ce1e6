/* Keeping a save aside before something replaces it: its bytes are copied
 * to "<file>.<label>-<CRC-32 of the bytes>", a name that no rotation of a
 * battery save (".tmp", ".bak") ever touches, so they stay until the user
 * removes them. Used before a ROM takes an ownerless save.srm and before an
 * imported battery save replaces one. */
#ifndef ORVANE_HOST_SAVES_SAVE_KEEP_H
#define ORVANE_HOST_SAVES_SAVE_KEEP_H

#include <stddef.h>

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

#ifdef __cplusplus
}
#endif
#endif
