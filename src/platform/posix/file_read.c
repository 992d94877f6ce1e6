/*
 * Opens and reads files in layers: plat_open_regular settles what kind of file a name leads to,
 * plat_open_bounded adds a size limit, and plat_read_regular takes the whole content into memory.
 * Kind and size come from the open descriptor, so a name that changes hands after the open cannot
 * alter the answer. A refusal travels back as a reason in *why with errno beside it, and the text
 * functions turn that pair into words.
 */
#include "platform/posix/file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Leaves errno alone, so callers set it before returning through here. */
static FILE *refuse(PlatOpenRefusal *why, PlatOpenRefusal reason)
{
    if (why)
        *why = reason;
    return NULL;
}

FILE *plat_open_regular(const char *path, PlatOpenRefusal *why)
{
    if (!path || !*path) {
        errno = ENOENT;
        return refuse(why, kPlatOpen_Missing);
    }
    /* O_NONBLOCK: a FIFO without a writer opens at once instead of
     * waiting; O_NOCTTY: a terminal never becomes ours. */
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    /* ENOTDIR counts as missing too: when a is a regular file, nothing can exist at a/b. */
    if (fd < 0)
        return refuse(why, errno == ENOENT || errno == ENOTDIR ? kPlatOpen_Missing : kPlatOpen_Unreadable);
    struct stat st;
    PlatOpenRefusal reason = kPlatOpen_Ok;
    if (fstat(fd, &st) != 0)
        reason = kPlatOpen_Unreadable;
    else if (S_ISDIR(st.st_mode))
        reason = kPlatOpen_Folder;
    else if (!S_ISREG(st.st_mode))
        reason = kPlatOpen_Special;
    else {
        /* Not waiting was needed for the open alone; the flag is cleared and the others kept, so
           the stream reads in the ordinary way. */
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            reason = kPlatOpen_Unreadable;
    }
    /* On success the stream owns fd and fclose closes it; on null fd is still ours and is closed
       below. */
    FILE *f = reason == kPlatOpen_Ok ? fdopen(fd, "rb") : NULL;
    if (!f) {
        int err = errno;
        close(fd);
        /* For a folder or a special file no call has failed, so errno is chosen here; otherwise
           the failed call's value, saved before close, is put back. */
        errno = reason == kPlatOpen_Folder ? EISDIR : reason == kPlatOpen_Special ? EINVAL : err;
        return refuse(why, reason == kPlatOpen_Ok ? kPlatOpen_Unreadable : reason);
    }
    if (why)
        *why = kPlatOpen_Ok;
    return f;
}

FILE *plat_open_bounded(const char *path, uint64_t max, uint64_t *size, PlatOpenRefusal *why)
{
    if (size)
        *size = 0;
    FILE *f = plat_open_regular(path, why);
    if (!f)
        return NULL;
    struct stat st;
    if (fstat(fileno(f), &st) != 0) {
        int err = errno;
        fclose(f);
        errno = err;
        return refuse(why, kPlatOpen_Unreadable);
    }
    /* Stored before the bound is tested, so a refusal as too large still tells the size. */
    if (size)
        *size = (uint64_t)st.st_size;
    if ((uint64_t)st.st_size > max) {
        fclose(f);
        errno = EFBIG;
        return refuse(why, kPlatOpen_TooLarge);
    }
    return f;
}

uint8_t *plat_read_regular(const char *path, uint64_t max, uint64_t *size, PlatOpenRefusal *why)
{
    uint64_t seen = 0;
    if (size)
        *size = 0;
    FILE *f = plat_open_bounded(path, max, &seen, why);
    if (!f) {
        if (size && why && *why == kPlatOpen_TooLarge)
            *size = seen;
        return NULL;
    }
    /* The size examined is only where reading starts: the file may be cut
     * or grow meanwhile, so the bytes are read until the end, never past
     * max + 1. */
    size_t cap = (size_t)seen + 1, have = 0;
    uint8_t *bytes = (uint8_t *)malloc(cap + 1);
    PlatOpenRefusal reason = bytes ? kPlatOpen_Ok : kPlatOpen_Unreadable;
    int err = bytes ? 0 : ENOMEM;
    while (reason == kPlatOpen_Ok) {
        if (have == cap) {
            if ((uint64_t)have > max) {
                reason = kPlatOpen_TooLarge;
                err = EFBIG;
                break;
            }
            size_t grown_cap = cap + cap / 2 + 4096;
            /* One byte past max is enough to prove the file too large. With max 100 and cap 11,
               the growth to 4112 is cut to 101, and filling that ends in the refusal above. The
               first test keeps max + 1 from wrapping. */
            if (max < SIZE_MAX - 1 && (uint64_t)grown_cap > max + 1)
                grown_cap = (size_t)max + 1;
            /* Kept in a second pointer because a failed realloc leaves the old block allocated, to
               be freed below. */
            uint8_t *grown = (uint8_t *)realloc(bytes, grown_cap + 1);
            if (!grown) {
                reason = kPlatOpen_Unreadable;
                err = ENOMEM;
                break;
            }
            bytes = grown;
            cap = grown_cap;
        }
        size_t n = fread(bytes + have, 1, cap - have, f);
        have += n;
        if (n == 0) {
            if (ferror(f)) {
                reason = kPlatOpen_Unreadable;
                err = errno ? errno : EIO;
            }
            break;
        }
    }
    if (reason == kPlatOpen_Ok && (uint64_t)have > max) {
        reason = kPlatOpen_TooLarge;
        err = EFBIG;
    }
    fclose(f);
    if (reason != kPlatOpen_Ok) {
        free(bytes);
        if (size && reason == kPlatOpen_TooLarge)
            *size = have > seen ? (uint64_t)have : seen;
        if (why)
            *why = reason;
        /* Set last, as fclose and free may change errno. */
        errno = err;
        return NULL;
    }
    bytes[have] = 0;
    if (size)
        *size = have;
    if (why)
        *why = kPlatOpen_Ok;
    return bytes;
}

int plat_file_opens(const char *path)
{
    FILE *f = plat_open_regular(path, NULL);
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

const char *plat_refusal_text(PlatOpenRefusal why, int err, char *buf, size_t size)
{
    if (!buf || !size)
        return "";
    switch (why) {
    case kPlatOpen_Ok: snprintf(buf, size, "it was read"); break;
    case kPlatOpen_Missing: snprintf(buf, size, "no such file"); break;
    case kPlatOpen_Folder: snprintf(buf, size, "it is a folder"); break;
    case kPlatOpen_Special: snprintf(buf, size, "it is not a regular file (a pipe, socket or device)"); break;
    case kPlatOpen_TooLarge: snprintf(buf, size, "it is too large"); break;
    default: {
        /* strerror_r (GNU form: it returns the text) allocates nothing and
         * keeps no state between threads. */
        char words[128];
        /* A zero err is worded as EIO, so a refusal never reads as a success. */
        snprintf(buf, size, "it cannot be read (%s)", strerror_r(err ? err : EIO, words, sizeof words));
        break;
    }
    }
    return buf;
}

const char *plat_refusal_sized(PlatOpenRefusal why, int err, uint64_t size, uint64_t max, const char *holder,
                               char *buf, size_t buf_size)
{
    if (why != kPlatOpen_TooLarge)
        return plat_refusal_text(why, err, buf, buf_size);
    if (!buf || !buf_size)
        return "";
    /* With size 300, max 256 and holder "a script holds" this gives "it is 300 bytes, more than a
       script holds (at most 256)". */
    snprintf(buf, buf_size, "it is %llu bytes, more than %s (at most %llu)", (unsigned long long)size, holder,
             (unsigned long long)max);
    return buf;
}
