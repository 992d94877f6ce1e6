/* The save section's file actions: clearing a battery save and importing
 * one. Both keep the old save as "<save>.bak" first, and neither leaves a
 * half-written save behind. */
#include "launcher/model_accessors.h"
#include "platform/posix/file_replace.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int readable(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

/* "<path>.bak" into out; 0 when it does not fit. */
static int backup_name(const char *path, char *out, size_t size)
{
    int n = snprintf(out, size, "%s.bak", path);
    return n > 0 && (size_t)n < size;
}

int pvs_backup_and_remove_file(const char *save_path)
{
    char backup[4096];
    if (!save_path || !save_path[0] || !readable(save_path) || !backup_name(save_path, backup, sizeof backup))
        return 0;
    /* The save goes only once its copy exists. */
    if (!plat_keep_copy(save_path, backup))
        return 0;
    return unlink(save_path) == 0;
}

/* Streams src into dst through dst's temporary file. */
static int copy_over(const char *src, const char *dst)
{
    FILE *in = fopen(src, "rb");
    if (!in)
        return 0;
    char tmp[4096];
    FILE *out = plat_replace_begin(dst, tmp, sizeof tmp);
    if (!out) {
        fclose(in);
        return 0;
    }
    char chunk[8192];
    int ok = 1;
    size_t n;
    while (ok && (n = fread(chunk, 1, sizeof chunk, in)) > 0)
        ok = fwrite(chunk, 1, n, out) == n;
    if (ferror(in))
        ok = 0;
    fclose(in);
    return plat_replace_finish(out, tmp, dst, ok);
}

int pvs_sram_import(const char *save_path, const char *new_file)
{
    if (!save_path || !save_path[0] || !new_file || !new_file[0])
        return 0;
    if (strcmp(save_path, new_file) == 0)
        return 1;
    if (readable(save_path)) {
        char backup[4096];
        if (!backup_name(save_path, backup, sizeof backup) || !plat_keep_copy(save_path, backup))
            return 0;
    }
    return copy_over(new_file, save_path);
}
