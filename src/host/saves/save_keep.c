#include "host/saves/save_keep.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/hash/hash.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#define KEEP_MAX_BYTES (16L << 20)
/* More "<file>.new-<n>" names than any player keeps: the search ends there. */
#define LOCKED_MAX_NEW 100000

/* The bytes of a regular file of at most 16 MiB (the caller frees them);
 * null when it cannot be read whole. */
static uint8_t *read_whole(const char *path, size_t *size_out)
{
    struct stat st;
    if (stat(path, &st) != 0 || st.st_size < 0 || st.st_size > KEEP_MAX_BYTES)
        return NULL;
    FILE *f = plat_open_regular(path, NULL);
    if (!f)
        return NULL;
    size_t size = (size_t)st.st_size;
    uint8_t *bytes = (uint8_t *)malloc(size ? size : 1);
    size_t got = bytes ? fread(bytes, 1, size, f) : 0;
    int more = bytes && fgetc(f) != EOF;
    fclose(f);
    if (!bytes || got != size || more) {
        free(bytes);
        return NULL;
    }
    *size_out = size;
    return bytes;
}

/* 1 when path is a file holding exactly bytes. */
static int holds(const char *path, const uint8_t *bytes, size_t size)
{
    size_t old_size = 0;
    uint8_t *old = read_whole(path, &old_size);
    int same = old && old_size == size && memcmp(old, bytes, size) == 0;
    free(old);
    return same;
}

SaveKeepResult save_keep_aside(const char *file, const char *label, char *kept, size_t kept_size)
{
    struct stat st;
    if (kept_size)
        kept[0] = 0;
    if (!file || !*file || !label || !kept || !kept_size)
        return kSaveKeep_Failed;
    if (stat(file, &st) != 0)
        return kSaveKeep_NoFile;
    size_t size = 0;
    uint8_t *bytes = read_whole(file, &size);
    if (!bytes)
        return kSaveKeep_Failed;
    int fits = snprintf(kept, kept_size, "%s.%s-%08X", file, label, (unsigned)crc32_buffer(bytes, size)) <
               (int)kept_size;
    int ok = 0;
    if (fits) {
        /* kept by an earlier run: the same bytes, else the name is left alone */
        if (stat(kept, &st) == 0)
            ok = holds(kept, bytes, size);
        else
            ok = plat_replace_file(kept, bytes, size);
    }
    free(bytes);
    if (!ok) {
        kept[0] = 0;
        return kSaveKeep_Failed;
    }
    return kSaveKeep_Kept;
}

SaveDestination save_destination_beside(const char *file, char *out, size_t out_size)
{
    if (!file || !*file || !out || !out_size)
        return kSaveDest_None;
    out[0] = 0;
    /* The name is taken by creating it, empty and exclusively: a second
     * copy of the game saving beside the same locked file at the same
     * moment goes on to the next name instead of replacing this one. */
    for (int n = 1; n <= LOCKED_MAX_NEW; n++) {
        if (snprintf(out, out_size, "%s.new-%d", file, n) >= (int)out_size)
            break;
        int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return kSaveDest_Beside;
        }
        if (errno != EEXIST)
            break;
    }
    out[0] = 0;
    return kSaveDest_None;
}

SaveDestination save_destination(const char *file, char *out, size_t out_size)
{
    if (!file || !*file || !out || !out_size)
        return kSaveDest_None;
    out[0] = 0;
    if (!plat_file_read_only(file))
        return snprintf(out, out_size, "%s", file) < (int)out_size ? kSaveDest_Here : kSaveDest_None;
    return save_destination_beside(file, out, out_size);
}

void save_destination_drop(SaveDestination where, const char *out)
{
    if (where == kSaveDest_Beside && out && *out)
        unlink(out);
}

void save_say_locked(const char *file, const char *written)
{
    fprintf(stderr, "[saves] %s is read-only: it is left as it is, and this save went to %s\n", file, written);
}

const char *save_beside_suffix(const char *written)
{
    const char *slash = written ? strrchr(written, '/') : NULL;
    const char *name = slash ? slash + 1 : written;
    const char *at = NULL;
    for (const char *p = name ? strstr(name, ".new-") : NULL; p; p = strstr(p + 1, ".new-"))
        at = p;
    return at ? at : "";
}

/* n when name is "<base>.new-<n>" (n decimal digits from 1), else 0. */
static long beside_number(const char *name, const char *base)
{
    size_t b = strlen(base);
    if (strncmp(name, base, b) != 0 || strncmp(name + b, ".new-", 5) != 0)
        return 0;
    const char *digits = name + b + 5;
    if (!*digits || *digits == '0' || strlen(digits) > 9)
        return 0;
    for (const char *d = digits; *d; d++)
        if (*d < '0' || *d > '9')
            return 0;
    return strtol(digits, NULL, 10);
}

/* 1 when a was written after b (by their modification times; the greater
 * number when the times tie, as on a coarse clock). */
static int written_after(const struct stat *a, long a_n, const struct stat *b, long b_n)
{
    if (a->st_mtim.tv_sec != b->st_mtim.tv_sec)
        return a->st_mtim.tv_sec > b->st_mtim.tv_sec;
    if (a->st_mtim.tv_nsec != b->st_mtim.tv_nsec)
        return a->st_mtim.tv_nsec > b->st_mtim.tv_nsec;
    return a_n > b_n;
}

int save_newest_of(const char *file, char *out, size_t out_size)
{
    if (out && out_size)
        out[0] = 0;
    if (!file || !*file || !out || !out_size)
        return 0;
    const char *slash = strrchr(file, '/');
    const char *base = slash ? slash + 1 : file;
    char folder[1024];
    if (snprintf(folder, sizeof folder, "%.*s", slash ? (int)(slash - file) : 1, slash ? file : ".") >=
        (int)sizeof folder)
        return 0;
    if (slash == file)
        snprintf(folder, sizeof folder, "/");
    DIR *dir = opendir(folder);
    if (!dir)
        return 0;
    /* The numbers say nothing of the order: a name the user removed is
     * the first free one again, so a later run writes it. */
    long best = 0;
    struct stat best_st;
    memset(&best_st, 0, sizeof best_st);
    char name[1100];
    for (struct dirent *e; (e = readdir(dir)) != NULL;) {
        long n = beside_number(e->d_name, base);
        struct stat st;
        if (n <= 0 || snprintf(name, sizeof name, "%s.new-%ld", file, n) >= (int)sizeof name)
            continue;
        /* A name a run reserved and never wrote (it was stopped) is empty. */
        if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
            continue;
        if (!best || written_after(&st, n, &best_st, best)) {
            best = n;
            best_st = st;
        }
    }
    closedir(dir);
    return best > 0 && snprintf(out, out_size, "%s.new-%ld", file, best) < (int)out_size;
}

int save_newest_beside(const char *file, char *out, size_t out_size)
{
    if (out && out_size)
        out[0] = 0;
    if (!file || !*file || !plat_file_read_only(file))
        return 0;
    return save_newest_of(file, out, out_size);
}

void save_refusal_words(const char *path, PlatOpenRefusal why, int err, char *out, size_t size)
{
    struct stat st;
    if (!size)
        return;
    if (why == kPlatOpen_Folder)
        snprintf(out, size, "it is a folder");
    else if (why == kPlatOpen_Special && path && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
        snprintf(out, size, "it is a FIFO");
    else if (why == kPlatOpen_Special)
        snprintf(out, size, "it is not a regular file (a socket or a device)");
    else
        snprintf(out, size, "%s", strerror(err ? err : EIO));
}

int save_unreadable(const char *path, char *why, size_t why_size)
{
    if (why && why_size)
        why[0] = 0;
    PlatOpenRefusal refusal;
    FILE *f = plat_open_regular(path, &refusal);
    if (f) {
        fclose(f);
        return 0;
    }
    if (refusal == kPlatOpen_Missing)
        return 0;
    int err = errno;
    if (why && why_size)
        save_refusal_words(path, refusal, err, why, why_size);
    return 1;
}
