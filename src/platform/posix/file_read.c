#include "platform/posix/file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            reason = kPlatOpen_Unreadable;
    }
    FILE *f = reason == kPlatOpen_Ok ? fdopen(fd, "rb") : NULL;
    if (!f) {
        int err = errno;
        close(fd);
        errno = reason == kPlatOpen_Folder ? EISDIR : reason == kPlatOpen_Special ? EINVAL : err;
        return refuse(why, reason == kPlatOpen_Ok ? kPlatOpen_Unreadable : reason);
    }
    if (why)
        *why = kPlatOpen_Ok;
    return f;
}
