#include "chips/firmware/firmware_file.h"
#include "platform/posix/env_switches.h"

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

static int read_exact(const char *path, uint8_t *out, size_t size, const char *tag, const char *what)
{
    size_t n = 0;
    int c;
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    n = fread(out, 1, size, f);
    c = fgetc(f); /* one byte more means a longer file */
    fclose(f);
    if (n != size || c != EOF) {
        fprintf(stderr, "[%s] %s is not %s\n", tag, path, what);
        return 0;
    }
    return 1;
}

int chip_firmware_read(const char *env_name, const char *const *names, int count, uint8_t *out, size_t size,
                       const char *tag, const char *what)
{
    const char *env = env_name ? plat_env_switch(env_name) : NULL;
    char folder[4096], path[4200];
    int i;
    if (!out || !size) return 0;
    if (env && env[0]) return read_exact(env, out, size, tag, what);
    exe_folder(folder, sizeof folder);
    for (i = 0; names && i < count; i++) {
        snprintf(path, sizeof path, "%s%s", folder, names[i]);
        if (read_exact(path, out, size, tag, what)) return 1;
    }
    return 0;
}
