#include "platform/posix/file_replace.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* The step at which to stop, read once: 0 means never. */
static long file_step_target(void)
{
    static long target = -1;
    if (target < 0) {
        const char *v = getenv("ORVANE_FILE_STEP_KILL");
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

FILE *plat_replace_begin(const char *path, char *tmp, size_t tmp_size)
{
    if (!path || !*path || snprintf(tmp, tmp_size, "%s.tmp", path) >= (int)tmp_size)
        return NULL;
    return fopen(tmp, "wb");
}

int plat_replace_finish(FILE *f, const char *tmp, const char *path, int ok)
{
    plat_file_step("flush", tmp);
    ok = fflush(f) == 0 && ok;
    plat_file_step("fsync", tmp);
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (ok) {
        plat_file_step("rename", path);
        if (rename(tmp, path) != 0)
            ok = 0;
        else
            plat_sync_parent(path);
    }
    if (!ok)
        remove(tmp);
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
    FILE *in = fopen(path, "rb");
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
    if (link(path, copy) == 0)
        return 1;
    /* File systems without hard links get a copy. */
    return copy_through_replace(path, copy);
}

int plat_move_replace(const char *src, const char *dst)
{
    if (!src || !dst || !*src || !*dst)
        return 0;
    int fd = open(src, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int ok = fsync(fd) == 0;
    close(fd);
    if (!ok || rename(src, dst) != 0)
        return 0;
    plat_sync_parent(dst);
    return 1;
}
