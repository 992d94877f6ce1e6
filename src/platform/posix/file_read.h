/* Opening a file for reading only when it is a regular file. A name given by
 * the user may be a folder, a FIFO or a device: opening a FIFO for reading
 * waits for a writer, so the kind is checked on a descriptor opened without
 * waiting, before anything is read. */
#ifndef ORVANE_PLATFORM_FILE_READ_H
#define ORVANE_PLATFORM_FILE_READ_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why plat_open_regular refused a path. */
typedef enum PlatOpenRefusal {
    kPlatOpen_Ok = 0,
    kPlatOpen_Missing,    /* no such file (or a folder on the way is missing) */
    kPlatOpen_Unreadable, /* exists but cannot be opened or examined (errno tells) */
    kPlatOpen_Folder,     /* a folder */
    kPlatOpen_Special,    /* a FIFO, socket or device */
} PlatOpenRefusal;

/* Opens path for binary reading when it is a regular file, without ever
 * waiting on it; null otherwise, with the reason in *why (may be null) and
 * errno as the failing call left it. */
FILE *plat_open_regular(const char *path, PlatOpenRefusal *why);

#ifdef __cplusplus
}
#endif
#endif
