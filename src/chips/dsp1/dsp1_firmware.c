/* DSP-1 firmware: the 8,192-byte file of the owner's chip (program ROM then
 * data ROM, little-endian words), found by ORVANE_DSP1_ROM or beside the
 * executable. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "chips/dsp1/dsp1_internal.h"

int dsp1_load_firmware(Dsp1State *d, const uint8_t *bytes, size_t size)
{
    unsigned i;
    if (!d || !bytes || size != DSP1_FIRMWARE_SIZE) return 0;
    for (i = 0; i < 2048; i++)
        d->program[i] = (uint32_t)bytes[i * 3] | ((uint32_t)bytes[i * 3 + 1] << 8) | ((uint32_t)bytes[i * 3 + 2] << 16);
    for (i = 0; i < 1024; i++)
        d->data_rom[i] = (uint16_t)(bytes[6144 + i * 2] | (bytes[6144 + i * 2 + 1] << 8));
    d->firmware_loaded = 1;
    return 1;
}

static int load_path(Dsp1State *d, const char *path)
{
    uint8_t buf[DSP1_FIRMWARE_SIZE + 1];
    size_t n;
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    if (n != DSP1_FIRMWARE_SIZE) {
        fprintf(stderr, "[dsp1] %s is not an 8192-byte DSP-1 firmware file\n", path);
        return 0;
    }
    return dsp1_load_firmware(d, buf, n);
}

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

int dsp1_load_firmware_file(Dsp1State *d)
{
    static const char *const names[] = {"dsp1b.rom", "dsp1.rom"};
    const char *env = getenv("ORVANE_DSP1_ROM");
    char folder[4096], path[4200];
    unsigned i;
    if (!d) return 0;
    if (env && env[0]) return load_path(d, env);
    exe_folder(folder, sizeof folder);
    for (i = 0; i < 2; i++) {
        snprintf(path, sizeof path, "%s%s", folder, names[i]);
        if (load_path(d, path)) return 1;
    }
    return 0;
}
