#include "platform/posix/env_switches.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/file_read.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* The step at which to stop, read once: 0 means never. */
static long file_step_target(void)
{
    static long target = -1;
    if (target < 0) {
        const char *v = plat_env_switch("ORVANE_FILE_STEP_KILL");
        target = (v && v[0]) ? strtol(v, NULL, 10) : 0;
        if (target < 0)
            target = 0;
    }
    return target;
}

void plat_file_step(const char *what, const char *path)
{
    static long count;
    long target = file_step_target();
    if (!target)
        return;
    if (++count != target)
        return;
    fprintf(stderr, "[file-step] %ld %s %s: killed here\n", count, what, path ? path : "");
    fflush(stderr);
    kill(getpid(), SIGKILL);
    _exit(137);
}

int plat_sync_parent(const char *path)
{
    if (!path || !*path)
        return 0;
    plat_file_step("dirsync", path);
    char dir[4096];
    const char *slash = strrchr(path, '/');
    if (!slash)
        snprintf(dir, sizeof dir, ".");
    else if (slash == path)
        snprintf(dir, sizeof dir, "/");
    else if (snprintf(dir, sizeof dir, "%.*s", (int)(slash - path), path) >= (int)sizeof dir)
        return 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

/* Longest chain of links followed, as the kernel's own limit. */
#define REPLACE_MAX_LINKS 40

int plat_replace_target(const char *path, char *target, size_t size)
{
    if (!path || !*path || !target || !size || snprintf(target, size, "%s", path) >= (int)size) {
        errno = ENAMETOOLONG;
        return 0;
    }
    for (int hops = 0; hops < REPLACE_MAX_LINKS; hops++) {
        struct stat st;
        if (lstat(target, &st) != 0 || !S_ISLNK(st.st_mode))
            return 1; /* a file, or a name still to be made */
        char link[4096];
        ssize_t n = readlink(target, link, sizeof link - 1);
        if (n < 0)
            return 0;
        if ((size_t)n >= sizeof link - 1) {
            errno = ENAMETOOLONG;
            return 0;
        }
        link[n] = 0;
        /* A relative link is taken from the folder that holds it. */
        const char *slash = strrchr(target, '/');
        int folder = link[0] == '/' || !slash ? 0 : (int)(slash - target) + 1;
        char next[4096];
        if (snprintf(next, sizeof next, "%.*s%s", folder, target, link) >= (int)sizeof next ||
            snprintf(target, size, "%s", next) >= (int)size) {
            errno = ENAMETOOLONG;
            return 0;
        }
    }
    errno = ELOOP;
    return 0;
}

int plat_file_read_only(const char *path)
{
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0)
        return 0;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return 1;
    return access(path, W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

/* How long a writer waits for another live writer of the same file to
 * finish with the temporary name: far longer than any write of ours takes,
 * even on a busy disk, yet a writer that is stopped (a debugger, SIGSTOP)
 * never holds the others forever. */
#define REPLACE_WAIT_MS 30000

static int same_inode(const struct stat *a, const struct stat *b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

/* Takes the lock of fd, waiting while another writer holds it (wait set)
 * or not at all. 0 on success; errno EWOULDBLOCK when it stayed held. */
static int take_lock(int fd, int wait)
{
    for (int waited = 0;; waited++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || !wait || waited >= REPLACE_WAIT_MS / 5) {
            if (errno == EAGAIN)
                errno = EWOULDBLOCK;
            return -1;
        }
        struct timespec ts = {0, 5 * 1000 * 1000};
        nanosleep(&ts, NULL);
    }
}

/* 1 when the name tmp still leads to the file open at fd (its only name). */
static int name_is(const char *tmp, int fd)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(tmp, &named) == 0 && same_inode(&held, &named) && held.st_nlink == 1;
}

/* Opens the regular file at tmp without following a link; read access is
 * enough for its lock, write access stands in when the file's mode allows
 * only that. */
static int open_existing(const char *tmp)
{
    int fd = open(tmp, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = open(tmp, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

int plat_replace_claim(const char *tmp, int wait)
{
    struct stat st;
    if (!tmp || !*tmp || lstat(tmp, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        errno = EINVAL; /* not a writer's temporary file */
        return -1;
    }
    int fd = open_existing(tmp);
    if (fd < 0)
        return -1;
    if (take_lock(fd, wait) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (!name_is(tmp, fd)) {
        /* Published or removed by its writer meanwhile. */
        close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

/* Makes way at tmp for a new temporary file: a link, a hard link or a
 * file this user cannot open there is unlinked as a name (what it points
 * to, or its other names, keep their bytes); a leftover of a writer that
 * stopped is unlinked once its lock is taken; a live writer's is waited
 * for. What is a writer's temporary file is plat_replace_claim's to say.
 * 0 when the creation may be tried again, -1 (errno set) when not. */
static int make_way(const char *tmp)
{
    struct stat st;
    if (lstat(tmp, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    int fd = -1;
    if (S_ISREG(st.st_mode)) {
        fd = plat_replace_claim(tmp, 1);
        if (fd < 0) {
            if (errno == EWOULDBLOCK) {
                errno = EBUSY; /* a live writer kept it all the while */
                return -1;
            }
            if (errno == ENOENT)
                return 0; /* its writer published it: try again */
            /* EINVAL: not a writer's file (it has other names) */
            if (errno != EACCES && errno != EPERM && errno != EINVAL)
                return -1;
        }
    }
    plat_file_step("unlink", tmp);
    int r = unlink(tmp);
    if (fd >= 0)
        close(fd);
    return r == 0 || errno == ENOENT ? 0 : -1;
}

/* Attempts when the name keeps changing hands: each one means another
 * writer of the same file finished or made way just then. */
#define REPLACE_ATTEMPTS 1000

/* Creates tmp new, never through anything at the name, and takes its lock,
 * which the writer holds until the file is renamed into place or removed:
 * no other writer of the same file ever unlinks or publishes it meanwhile,
 * and readers that take a whole leftover take only one whose writer is
 * gone (plat_replace_claim). */
static int create_new(const char *tmp, mode_t mode)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < REPLACE_ATTEMPTS; attempt++) {
        int fd = open(tmp, flags, mode);
        if (fd < 0) {
            if (errno != EEXIST || make_way(tmp) != 0)
                return -1;
            continue;
        }
        /* Another writer may have taken it for a leftover between the
         * creation and the lock: then it is no longer at the name. */
        if (take_lock(fd, 1) == 0 && name_is(tmp, fd))
            return fd;
        close(fd);
    }
    errno = EBUSY;
    return -1;
}

FILE *plat_replace_begin(const char *path, char *tmp, size_t tmp_size)
{
    if (!tmp || !tmp_size)
        return NULL;
    tmp[0] = 0;
    char target[4096];
    if (!path || !*path || snprintf(tmp, tmp_size, "%s.tmp", path) >= (int)tmp_size ||
        !plat_replace_target(path, target, sizeof target) ||
        snprintf(tmp, tmp_size, "%s.tmp", target) >= (int)tmp_size)
        return NULL;
    struct stat st;
    const int kept_mode = stat(target, &st) == 0;
    int fd = create_new(tmp, kept_mode ? (st.st_mode & 0777) : 0666);
    if (fd < 0)
        return NULL;
    /* The mode asked for at creation passed through the umask. */
    if (kept_mode)
        (void)fchmod(fd, st.st_mode & 0777);
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        int err = errno;
        unlink(tmp);
        close(fd);
        errno = err;
    }
    return f;
}

/* The target a temporary file of plat_replace_begin belongs to: its name
 * without ".tmp". */
static int target_of(const char *tmp, char *target, size_t size)
{
    size_t n = tmp ? strlen(tmp) : 0;
    if (n <= 4 || strcmp(tmp + n - 4, ".tmp") != 0 || n - 4 >= size)
        return 0;
    memcpy(target, tmp, n - 4);
    target[n - 4] = 0;
    return 1;
}

int plat_replace_hold(FILE *f)
{
    return f ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 0) : -1;
}

int plat_replace_finish(FILE *f, const char *tmp, const char *path, int ok)
{
    (void)path; /* the target was settled when tmp was made */
    char target[4096];
    ok = target_of(tmp, target, sizeof target) && ok;
    plat_file_step("flush", tmp);
    ok = fflush(f) == 0 && ok;
    plat_file_step("fsync", tmp);
    ok = fsync(fileno(f)) == 0 && ok;
    /* The lock outlives the stream until the name is settled. */
    int held = plat_replace_hold(f);
    ok = fclose(f) == 0 && ok;
    if (ok) {
        plat_file_step("rename", target);
        if (rename(tmp, target) != 0)
            ok = 0;
        else
            plat_sync_parent(target);
    }
    if (!ok)
        remove(tmp);
    if (held >= 0)
        close(held);
    return ok;
}

int plat_replace_file(const char *path, const void *bytes, size_t size)
{
    char tmp[4096];
    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f)
        return 0;
    plat_file_step("write", tmp);
    int ok = size == 0 || fwrite(bytes, 1, size, f) == size;
    return plat_replace_finish(f, tmp, path, ok);
}

/* Copies path to copy through copy's temporary file. */
static int copy_through_replace(const char *path, const char *copy)
{
    /* Only a regular file is copied; a FIFO put at path is never waited on. */
    FILE *in = plat_open_regular(path, NULL);
    if (!in)
        return 0;
    char tmp[4096];
    FILE *out = plat_replace_begin(copy, tmp, sizeof tmp);
    if (!out) {
        fclose(in);
        return 0;
    }
    char block[4096];
    size_t n;
    int ok = 1;
    while (ok && (n = fread(block, 1, sizeof block, in)) > 0) {
        plat_file_step("write", tmp);
        ok = fwrite(block, 1, n, out) == n;
    }
    if (ferror(in))
        ok = 0;
    fclose(in);
    return plat_replace_finish(out, tmp, copy, ok);
}

int plat_keep_copy(const char *path, const char *copy)
{
    if (!path || !*path || !copy || !*copy)
        return 0;
    /* A link to the same bytes: path is never touched, so a good copy
     * exists at every moment. */
    plat_file_step("unlink", copy);
    if (unlink(copy) != 0 && errno != ENOENT)
        return copy_through_replace(path, copy);
    plat_file_step("link", copy);
    if (linkat(AT_FDCWD, path, AT_FDCWD, copy, AT_SYMLINK_FOLLOW) == 0)
        return 1;
    /* File systems without hard links get a copy. */
    return copy_through_replace(path, copy);
}

int plat_move_replace(const char *src, const char *dst)
{
    if (!src || !dst || !*src || !*dst)
        return 0;
    int fd = open(src, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    int ok = fsync(fd) == 0;
    close(fd);
    if (!ok || rename(src, dst) != 0)
        return 0;
    plat_sync_parent(dst);
    return 1;
}
