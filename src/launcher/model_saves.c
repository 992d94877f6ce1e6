/* The save section's file actions: clearing a battery save and importing
 * one. Both keep the old save as "<save>.bak" first, and neither leaves a
 * half-written save behind. An import also keeps the save it replaces (and
 * that save's previous copy) where no later save rotates them away, and
 * names the ROM it is for in the save's owner note. */
#include "launcher/model_accessors.h"
#include "host/saves/save_keep.h"
#include "host/saves/save_owner.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

/* The largest save an import copies. */
#define SAVE_IMPORT_MAX_BYTES ((uint64_t)16 << 20)

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* A regular file that opens (a FIFO or a device is never waited on). */
static int readable(const char *path) { return plat_file_opens(path); }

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
    /* A battery save is kilobytes: a file past the bound is no save. */
    FILE *in = plat_open_bounded(src, SAVE_IMPORT_MAX_BYTES, NULL, NULL);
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
    uint64_t copied = 0;
    while (ok && (n = fread(chunk, 1, sizeof chunk, in)) > 0) {
        copied += n;
        ok = copied <= SAVE_IMPORT_MAX_BYTES && fwrite(chunk, 1, n, out) == n;
    }
    if (ferror(in))
        ok = 0;
    fclose(in);
    return plat_replace_finish(out, tmp, dst, ok);
}

/* Keeps the bytes of the save an import is about to replace, and of its
 * previous copy, as "<file>.replaced-<CRC-32>" (save_keep.h) and says
 * where. 0 when either cannot be kept: the import is then not made. */
static int keep_replaced(const char *save_path)
{
    char bak[4096], kept[4200];
    if (!backup_name(save_path, bak, sizeof bak))
        return 0;
    const char *const files[2] = {save_path, bak};
    for (int i = 0; i < 2; i++) {
        SaveKeepResult r = save_keep_aside(files[i], "replaced", kept, sizeof kept);
        if (r == kSaveKeep_Failed) {
            fprintf(stderr, "[launcher] %s could not be kept aside; the battery save is not imported\n", files[i]);
            return 0;
        }
        if (r == kSaveKeep_Kept)
            fprintf(stderr, "[launcher] before the import replaces %s, its bytes are kept as %s\n", files[i], kept);
    }
    return 1;
}

int pvs_sram_import(const char *save_path, const char *new_file, const char *rom_path)
{
    if (!save_path || !save_path[0] || !new_file || !new_file[0])
        return 0;
    if (strcmp(save_path, new_file) == 0)
        return 1;
    if (!readable(new_file))
        return 0;
    /* The ROM the import is for; without one that can be read the save is
     * left without an owner, for the first ROM it fits to take. */
    char owner[128] = "", was[128] = "";
    if (rom_path && rom_path[0])
        save_owner_text_of_rom_file(rom_path, owner, sizeof owner);
    int had_note = save_owner_read(save_path, was, sizeof was) > 0;
    if (!keep_replaced(save_path))
        return 0;
    if (readable(save_path)) {
        char backup[4096];
        if (!backup_name(save_path, backup, sizeof backup) || !plat_keep_copy(save_path, backup))
            return 0;
    }
    /* The owner note goes first, as the game writes it: a stop between the
     * two leaves the note of the ROM the import is for. */
    if (!save_owner_set(save_path, owner))
        return 0;
    if (copy_over(new_file, save_path))
        return 1;
    save_owner_set(save_path, had_note ? was : "");
    return 0;
}
