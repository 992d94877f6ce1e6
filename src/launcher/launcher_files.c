/* Whole-file reads, binary copies and the executable's folder. */
#include "launcher/rom_select.h"
#include "launcher/rom_select_internal.h"

#include "platform/posix/exe_paths.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

/* Reads whole files into memory, copies files and finds the folder of the executable. Reading and
   copying open the source through the same bounded opener and check the size against
   PVS_READ_FILE_MAX again themselves. A copy goes to a temporary name first, and
   plat_replace_finish gets the outcome. */
int64_t pvs_file_length(FILE *f)
{
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return -1;
    return (int64_t)st.st_size;
}

/* On success the caller owns *data and frees it; on failure neither output is written. */
int pvs_read_file(const char *path, uint8_t **data, size_t *size)
{
    if (!path || !path[0] || !data || !size)
        return 0;
    /* Never waits on a FIFO; larger files are not read. */
    FILE *f = plat_open_bounded(path, PVS_READ_FILE_MAX, NULL, NULL);
    if (!f)
        return 0;
    int64_t length = pvs_file_length(f);
    uint8_t *buffer = NULL;
    int ok = length >= 0 && (uint64_t)length <= PVS_READ_FILE_MAX && fseeko(f, 0, SEEK_SET) == 0;
    if (ok) {
        /* An empty file still asks for one byte, because malloc(0) may return null and would look
           like a failure. */
        buffer = (uint8_t *)malloc(length ? (size_t)length : 1);
        ok = buffer && fread(buffer, 1, (size_t)length, f) == (size_t)length;
    }
    fclose(f);
    if (!ok) {
        free(buffer);
        return 0;
    }
    *data = buffer;
    *size = (size_t)length;
    return 1;
}

int pvs_copy_file(const char *src, const char *dst)
{
    if (!src || !dst || !src[0] || !dst[0])
        return 0;
    FILE *in = plat_open_bounded(src, PVS_READ_FILE_MAX, NULL, NULL);
    if (!in)
        return 0;
    char tmp[PATH_MAX + 8];
    FILE *out = plat_replace_begin(dst, tmp, sizeof tmp);
    if (!out) {
        fclose(in);
        return 0;
    }
    char piece[8192];
    int ok = 1;
    size_t n;
    uint64_t copied = 0;
    while (ok && (n = fread(piece, 1, sizeof piece, in)) > 0) {
        copied += n;
        /* The total is tested before the write, so no piece that crosses the limit is written. */
        ok = copied <= PVS_READ_FILE_MAX && fwrite(piece, 1, n, out) == n;
    }
    /* fread returns 0 both at the end and on an error; only ferror tells a complete source from a
       broken one. */
    ok = ok && !ferror(in);
    fclose(in);
    return plat_replace_finish(out, tmp, dst, ok);
}

int pvs_exe_dir(char *out, size_t size)
{
    if (!out || size <= 1)
        return 0;
    char module[PATH_MAX];
    if (!desktop_module_path(module, sizeof module))
        return 0;
    const char *sep = strrchr(module, '\\');
    if (!sep)
        sep = strrchr(module, '/');
    if (!sep)
        return 0;
    /* For /opt/game/run the last separator is at index 9, so nine characters are copied:
       /opt/game. */
    size_t n = (size_t)(sep - module);
    if (n == 0)
        n = 1; /* the root folder keeps its separator */
    /* A length equal to size would leave no room for the terminating zero. */
    if (n >= size)
        return 0;
    memcpy(out, module, n);
    out[n] = '\0';
    return 1;
}
