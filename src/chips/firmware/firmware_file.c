#include "chips/firmware/firmware_file.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/file_read.h"

#include <errno.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The folder of the running executable with a trailing slash, or "". */
static void exe_folder(char *out, size_t cap)
{
    ssize_t n = readlink("/proc/self/exe", out, cap - 1);
    char *slash;
    out[0] = 0;
    if (n <= 0) return;
    out[n] = 0;
    slash = strrchr(out, '/');
    if (slash) slash[1] = 0;
    else out[0] = 0;
}

/* Reads path when it is a regular file of exactly size bytes. A FIFO, a
 * folder or a device is refused without waiting; every refusal but a
 * missing file (one the user named counts too) is said. */
static int read_exact(const char *path, uint8_t *out, size_t size, const char *tag, const char *what, int named)
{
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t file_size = 0;
    uint8_t *bytes = plat_read_regular(path, size, &file_size, &why);
    if (!bytes) {
        char words[160];
        if (why == kPlatOpen_TooLarge)
            fprintf(stderr, "[%s] %s is not %s\n", tag, path, what);
        else if (why != kPlatOpen_Missing || named)
            fprintf(stderr, "[%s] %s cannot be used: %s\n", tag, path, plat_refusal_text(why, errno, words, sizeof words));
        return 0;
    }
    int whole = file_size == size;
    if (whole)
        memcpy(out, bytes, size);
    else
        fprintf(stderr, "[%s] %s is not %s\n", tag, path, what);
    free(bytes);
    return whole;
}

int chip_firmware_read(const char *env_name, const char *const *names, int count, uint8_t *out, size_t size,
                       const char *tag, const char *what)
{
    const char *env = env_name ? plat_env_switch(env_name) : NULL;
    char folder[4096], path[4200];
    int i;
    if (!out || !size) return 0;
    if (env && env[0]) return read_exact(env, out, size, tag, what, 1);
    exe_folder(folder, sizeof folder);
    for (i = 0; names && i < count; i++) {
        snprintf(path, sizeof path, "%s%s", folder, names[i]);
        if (read_exact(path, out, size, tag, what, 0)) return 1;
    }
    return 0;
}
