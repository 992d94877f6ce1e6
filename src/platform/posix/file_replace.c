#include "platform/posix/file_replace.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

FILE *plat_replace_begin(const char *path, char *tmp, size_t tmp_size)
{
    if (!path || !*path || snprintf(tmp, tmp_size, "%s.tmp", path) >= (int)tmp_size)
        return NULL;
    return fopen(tmp, "wb");
}

int plat_replace_finish(FILE *f, const char *tmp, const char *path, int ok)
{
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (ok && rename(tmp, path) != 0)
        ok = 0;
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
    int ok = size == 0 || fwrite(bytes, 1, size, f) == size;
    return plat_replace_finish(f, tmp, path, ok);
}

/* Syncs the folder that holds path so that a rename in it is durable. */
static int sync_parent(const char *path)
{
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
    sync_parent(dst);
    return 1;
}
