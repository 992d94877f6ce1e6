/* Opening and reading a file only when it is a regular file, up to a bound.
 * A name given by the user may be a folder, a FIFO or a device: opening a
 * FIFO for reading waits for a writer, so the kind is checked on a
 * descriptor opened without waiting, before anything is read. Every file
 * the program reads goes through here: one way to open, one bound per kind
 * of file (the caller's), and one set of words for a refusal. */
#ifndef ORVANE_PLATFORM_FILE_READ_H
#define ORVANE_PLATFORM_FILE_READ_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why a file was refused. */
typedef enum PlatOpenRefusal {
    kPlatOpen_Ok = 0,
    kPlatOpen_Missing,    /* no such file (or a folder on the way is missing) */
    kPlatOpen_Unreadable, /* exists but cannot be opened, examined or read (errno tells) */
    kPlatOpen_Folder,     /* a folder */
    kPlatOpen_Special,    /* a FIFO, socket or device */
    kPlatOpen_TooLarge,   /* a regular file larger than the bound the caller gave */
} PlatOpenRefusal;

/* Opens path for binary reading when it is a regular file, without ever
 * waiting on it; null otherwise, with the reason in *why (may be null) and
 * errno as the failing call left it. */
FILE *plat_open_regular(const char *path, PlatOpenRefusal *why);

/* plat_open_regular, also refused (kPlatOpen_TooLarge) when the file holds
 * more than max bytes. *size (may be null) receives the file's size when it
 * was opened or refused as too large, else 0. The file is read from its
 * start; a reader must still stop at max bytes, as the file may grow. */
FILE *plat_open_bounded(const char *path, uint64_t max, uint64_t *size, PlatOpenRefusal *why);

/* The whole of a regular file of at most max bytes: memory from malloc (the
 * caller frees it) holding the bytes and one zero byte after them, their
 * count in *size. Null otherwise, with the reason in *why and errno: a file
 * larger than max (also one that grew past it while it was read) is
 * kPlatOpen_TooLarge with the size seen in *size; a failed read or
 * allocation is kPlatOpen_Unreadable (EIO, ENOMEM). An empty file gives a
 * buffer of one zero byte and size 0. why and size may be null. */
uint8_t *plat_read_regular(const char *path, uint64_t max, uint64_t *size, PlatOpenRefusal *why);

/* Whether path names a regular file that opens for reading (never waits). */
int plat_file_opens(const char *path);

/* A refusal in words, written to buf (size bytes) and returned: "no such
 * file", "it is a folder", "it is not a regular file (a pipe, socket or
 * device)", "it cannot be read (<the system's words for err>)", or, for
 * kPlatOpen_TooLarge, "it is too large" (callers that know the size and the
 * bound say them instead). */
const char *plat_refusal_text(PlatOpenRefusal why, int err, char *buf, size_t size);

/* plat_refusal_text, with a file past its bound said by its size and the
 * bound: "it is <size> bytes, more than <holder> (at most <max>)", where
 * holder reads as "a script holds". */
const char *plat_refusal_sized(PlatOpenRefusal why, int err, uint64_t size, uint64_t max, const char *holder,
                               char *buf, size_t buf_size);

#ifdef __cplusplus
}

#include <string>

/* plat_read_regular into a string (replaced; empty on a refusal). */
inline bool plat_read_regular_string(const char *path, uint64_t max, std::string &out, PlatOpenRefusal *why,
                                     uint64_t *size = nullptr)
{
    uint64_t n = 0;
    uint8_t *bytes = plat_read_regular(path, max, &n, why);
    if (size)
        *size = n;
    if (!bytes) {
        out.clear();
        return false;
    }
    out.assign(reinterpret_cast<const char *>(bytes), size_t(n));
    free(bytes);
    return true;
}

/* plat_refusal_text as a string. */
inline std::string plat_refusal_string(PlatOpenRefusal why, int err)
{
    char buf[160];
    return plat_refusal_text(why, err, buf, sizeof buf);
}

/* plat_refusal_sized as a string. */
inline std::string plat_refusal_sized_string(PlatOpenRefusal why, int err, uint64_t size, uint64_t max,
                                             const char *holder)
{
    char buf[200];
    return plat_refusal_sized(why, err, size, max, holder, buf, sizeof buf);
}
#endif
#endif
