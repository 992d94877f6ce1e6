#include "host/saves/battery.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cart/cartridge.h"
#include "core/runtime/game_info.h"
#include "host/saves/savestate.h"
#include "platform/posix/file_replace.h"

static int file_readable(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

static long file_size(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    return (long)st.st_size;
}

/* Copies the older per-title file to the new name through a temporary file,
 * so a failed or partial copy never becomes the save. */
static void migrate_legacy(const char *legacy, const char *path)
{
    FILE *in = fopen(legacy, "rb");
    if (!in)
        return;
    snes_ensure_save_dirs();
    char tmp[160];
    FILE *out = plat_replace_begin(path, tmp, sizeof tmp);
    if (!out) {
        fclose(in);
        return;
    }
    uint8_t block[4096];
    size_t n;
    int ok = 1;
    while ((n = fread(block, 1, sizeof block, in)) > 0) {
        if (fwrite(block, 1, n, out) != n) {
            ok = 0;
            break;
        }
    }
    if (ferror(in))
        ok = 0;
    fclose(in);
    if (plat_replace_finish(out, tmp, path, ok))
        fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, path);
    else
        fprintf(stderr, "Unable to write %s\n", tmp);
}

void srm_load(void)
{
    uint32_t size = g_sram_size;
    uint8_t *ram = g_sram;
    if (!ram || size == 0)
        return;
    char path[128];
    snprintf(path, sizeof path, "%s/save.srm", snes_saves_dir());

    const GameInfo *gi = snes_get_game_info();
    if (gi && gi->title_id && gi->title_id[0] && strcmp(snes_saves_dir(), "saves") == 0 && !file_readable(path)) {
        char legacy[64];
        snprintf(legacy, sizeof legacy, "saves/%s.srm", gi->title_id);
        if (strcmp(legacy, path) != 0 && file_readable(legacy))
            migrate_legacy(legacy, path);
    }

    FILE *f = fopen(path, "rb");
    if (!f)
        return;
    size_t got = fread(ram, 1, size, f);
    if (got < size)
        fprintf(stderr, "Error reading %s\n", path);
    fclose(f);
}

int32_t srm_save(void)
{
    uint32_t size = g_sram_size;
    uint8_t *ram = g_sram;
    if (!ram || size == 0)
        return 1;
    snes_ensure_save_dirs();
    char path[128];
    snprintf(path, sizeof path, "%s/save.srm", snes_saves_dir());
    return srm_write_file(path, ram, size);
}

int32_t srm_write_file(const char *path, const uint8_t *bytes, uint64_t size)
{
    if (!path || !*path || (!bytes && size > 0))
        return 0;
    char bak[1024], tmp[1024];
    if (snprintf(bak, sizeof bak, "%s.bak", path) >= (int)sizeof bak)
        return 0;

    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f) {
        fprintf(stderr, "Unable to write %s\n", tmp);
        return 0;
    }
    int ok = size == 0 || fwrite(bytes, 1, (size_t)size, f) == size;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "Unable to write %s\n", tmp);
        remove(tmp);
        return 0;
    }

    /* A current file of the wrong size (cut short) is not rotated over a
     * .bak of the right size: that .bak may be the only good copy. */
    int have_current = file_readable(path);
    int keep_bak = have_current && file_size(path) != (long)size && file_size(bak) == (long)size;
    if (!keep_bak) {
        remove(bak);
        if (have_current && rename(path, bak) != 0) {
            fprintf(stderr, "Unable to rotate %s to %s\n", path, bak);
            remove(tmp);
            return 0;
        }
    }
    if (rename(tmp, path) != 0) {
        fprintf(stderr, "Unable to publish %s\n", path);
        if (!keep_bak)
            rename(bak, path);
        remove(tmp);
        return 0;
    }
    return 1;
}
