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

/* Reads up to size bytes of path into ram; returns the count, -1 when the
 * file cannot be opened. */
static long read_into(const char *path, uint8_t *ram, uint32_t size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return -1;
    size_t got = fread(ram, 1, size, f);
    fclose(f);
    return (long)got;
}

void srm_load(void)
{
    uint32_t size = g_sram_size;
    uint8_t *ram = g_sram;
    if (!ram || size == 0)
        return;
    char path[128], bak[160];
    snprintf(path, sizeof path, "%s/save.srm", snes_saves_dir());
    snprintf(bak, sizeof bak, "%s.bak", path);

    const GameInfo *gi = snes_get_game_info();
    if (gi && gi->title_id && gi->title_id[0] && strcmp(snes_saves_dir(), "saves") == 0 && !file_readable(path) &&
        !file_readable(bak)) {
        char legacy[64];
        snprintf(legacy, sizeof legacy, "saves/%s.srm", gi->title_id);
        if (strcmp(legacy, path) != 0 && file_readable(legacy))
            migrate_legacy(legacy, path);
    }

    /* A save.srm that is missing or cut short while the previous copy is
     * whole: the previous copy is the save (the next write publishes it
     * again, so the only good copy is never replaced by a blank one). */
    long current = file_size(path);
    if (current < (long)size && file_size(bak) >= (long)size) {
        if (read_into(bak, ram, size) == (long)size) {
            if (current < 0)
                fprintf(stderr, "[saves] %s is missing; loaded the previous copy %s\n", path, bak);
            else
                fprintf(stderr, "[saves] %s is cut short (%ld of %u bytes); loaded the previous copy %s\n", path,
                        current, (unsigned)size, bak);
            return;
        }
    }

    long got = read_into(path, ram, size);
    if (got >= 0 && got < (long)size)
        fprintf(stderr, "Error reading %s\n", path);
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
    plat_file_step("write", tmp);
    int ok = size == 0 || fwrite(bytes, 1, (size_t)size, f) == size;
    plat_file_step("flush", tmp);
    ok = fflush(f) == 0 && ok;
    plat_file_step("fsync", tmp);
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "Unable to write %s\n", tmp);
        remove(tmp);
        return 0;
    }

    /* The previous file becomes the .bak by a link (or a copy), so that at
     * every moment a whole save.srm exists; the new file is then renamed
     * over it in one step. A current file of the wrong size (cut short) is
     * not kept over a .bak of the right size: that .bak may be the only
     * good copy. */
    long current = file_size(path);
    int keep_bak = current >= 0 && current != (long)size && file_size(bak) == (long)size;
    if (current >= 0 && !keep_bak && !plat_keep_copy(path, bak)) {
        fprintf(stderr, "Unable to rotate %s to %s\n", path, bak);
        remove(tmp);
        return 0;
    }
    plat_file_step("rename", path);
    if (rename(tmp, path) != 0) {
        fprintf(stderr, "Unable to publish %s\n", path);
        remove(tmp);
        return 0;
    }
    return 1;
}
