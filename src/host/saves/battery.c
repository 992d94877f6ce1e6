#include "host/saves/battery.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cart/cartridge.h"
#include "core/runtime/game_info.h"
#include "host/crash/crash_report.h"
#include "host/saves/save_keep.h"
#include "host/saves/save_owner.h"
#include "host/saves/savestate.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

static int file_readable(const char *path)
{
    FILE *f = plat_open_regular(path, NULL);
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

/* 1 when nothing is at path (a link to nothing counts as nothing: a write
 * through it makes the file it names). */
static int file_missing(const char *path)
{
    PlatOpenRefusal why;
    FILE *f = plat_open_regular(path, &why);
    if (f)
        fclose(f);
    return !f && why == kPlatOpen_Missing;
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
    FILE *in = plat_open_regular(legacy, NULL);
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
 * file is not there, -2 when it is there but cannot be read (why receives
 * the cause). ram changes only when the read went through. */
static long read_into(const char *path, uint8_t *ram, uint32_t size, char *why, size_t why_size)
{
    PlatOpenRefusal refusal;
    FILE *f = plat_open_regular(path, &refusal);
    if (!f) {
        if (refusal == kPlatOpen_Missing)
            return -1;
        save_refusal_words(path, refusal, errno, why, why_size);
        return -2;
    }
    uint8_t *bytes = (uint8_t *)malloc(size);
    errno = 0;
    size_t got = bytes ? fread(bytes, 1, size, f) : 0;
    int err = !bytes ? ENOMEM : ferror(f) ? (errno ? errno : EIO) : 0;
    fclose(f);
    if (!err)
        memcpy(ram, bytes, got);
    free(bytes);
    if (err) {
        save_refusal_words(path, kPlatOpen_Unreadable, err, why, why_size);
        return -2;
    }
    return (long)got;
}

/* The battery save this run could not read at start, and why ("" when
 * none): it is never replaced; the battery save at exit goes beside it. */
static char g_unread[160];
static char g_unread_why[128];

static void refuse_unread(const char *path, const char *why)
{
    char earlier[1100], also[1200] = "";
    snprintf(g_unread, sizeof g_unread, "%s", path);
    snprintf(g_unread_why, sizeof g_unread_why, "%s", why);
    if (save_newest_of(path, earlier, sizeof earlier))
        snprintf(also, sizeof also, ", and an earlier run's is in %s", earlier);
    fprintf(stderr,
            "[saves] %s cannot be read (%s): battery RAM starts blank, and the file is left as it is; this run's "
            "battery save goes beside it at exit%s\n",
            path, why, also);
}

int srm_unread(void)
{
    return g_unread[0] != 0;
}

/* Set when an ownerless save.srm could not be kept aside before this ROM
 * took it: this run leaves it alone and uses its own file instead. */
static int g_shared_unkept;

/* Keeps the bytes of an ownerless file under "<file>.ownerless-<CRC-32>"
 * (save_keep.h) and says where. 1 when kept (or already kept), and when
 * there is no such file. */
static int keep_ownerless(const char *file)
{
    char kept[200];
    SaveKeepResult r = save_keep_aside(file, "ownerless", kept, sizeof kept);
    if (r == kSaveKeep_Kept)
        fprintf(stderr, "[saves] %s has no owner note: before this ROM takes it, its bytes are kept as %s\n", file,
                kept);
    return r != kSaveKeep_Failed;
}

/* An ownerless save.srm and its previous copy, kept aside before the
 * running ROM takes them; when that fails the running ROM leaves them. */
static void keep_ownerless_shared(const char *shared)
{
    char bak[170], why[128];
    snprintf(bak, sizeof bak, "%s.bak", shared);
    if (keep_ownerless(shared) && keep_ownerless(bak))
        return;
    g_shared_unkept = 1;
    if (save_unreadable(shared, why, sizeof why))
        fprintf(stderr, "[saves] %s has no owner note and cannot be read (%s); it is left as it is\n", shared, why);
    else
        fprintf(stderr, "[saves] %s has no owner note and could not be kept aside; it is left as it is\n", shared);
}

/* The battery save of the running ROM (see battery.h); with tell set, the
 * log says why another ROM's save.srm is left alone. */
static void choose_path(char *out, size_t out_size, int tell)
{
    char shared[128], own[160], tag[16], owner[128];
    snprintf(shared, sizeof shared, "%s/save.srm", snes_saves_dir());
    snprintf(out, out_size, "%s", shared);
    save_owner_tag(tag, sizeof tag);
    if (!tag[0])
        return;
    snprintf(own, sizeof own, "%s/save-%s.srm", snes_saves_dir(), tag);
    SaveOwnerKind kind = save_owner_of(shared, owner, sizeof owner);
    if (kind == kSaveOwner_Mine)
        return;
    if (kind == kSaveOwner_Other && tell && save_owner_note_readable(owner)) {
        char shown[160];
        save_owner_escape(owner, shown, sizeof shown);
        fprintf(stderr, "[saves] %s belongs to another ROM (%s); it is kept, and this ROM's battery save is %s\n",
                shared, shown, own);
    } else if (kind != kSaveOwner_Unknown && tell) {
        /* A note that cannot be opened, or does not say which ROM: the
         * save may be another ROM's, so it is neither loaded nor taken. */
        char shown[160], cause[200];
        save_owner_escape(owner, shown, sizeof shown);
        if (kind == kSaveOwner_Unreadable)
            snprintf(cause, sizeof cause, "%s", owner);
        else
            snprintf(cause, sizeof cause, "it holds \"%s\"", shown);
        fprintf(stderr,
                "[saves] %s.rom, the note naming the ROM %s belongs to, cannot be read (%s); the save may be another "
                "ROM's, so it is not loaded and is kept as it is, and this ROM's battery save is %s. If %s is this "
                "ROM's, remove %s.rom and start the game again to take it\n",
                shared, shared, cause, own, shared, shared);
    }
    if (kind != kSaveOwner_Unknown) {
        snprintf(out, out_size, "%s", own);
        return;
    }
    if (file_size(own) >= 0 || g_shared_unkept) {
        snprintf(out, out_size, "%s", own);
        return;
    }
    /* No owner note: a save.srm of earlier versions. It is this ROM's when
     * it or its previous copy has the size of this ROM's battery RAM; a
     * missing one is taken. */
    char bak[160];
    snprintf(bak, sizeof bak, "%s.bak", shared);
    long current = file_size(shared), previous = file_size(bak);
    if ((current < 0 && previous < 0) || current == (long)g_sram_size || previous == (long)g_sram_size)
        return;
    if (tell)
        fprintf(stderr,
                "[saves] %s holds %ld bytes, not this ROM's %u of battery RAM: another ROM's; it is kept, and this "
                "ROM's battery save is %s\n",
                shared, current >= 0 ? current : previous, (unsigned)g_sram_size, own);
    snprintf(out, out_size, "%s", own);
}

void srm_path(char *out, size_t size)
{
    choose_path(out, size, 0);
}

void srm_load(void)
{
    uint32_t size = g_sram_size;
    uint8_t *ram = g_sram;
    if (!ram || size == 0)
        return;
    char path[160], bak[170], shared[128], owner[128], why[128];
    g_shared_unkept = 0;
    g_unread[0] = 0;
    choose_path(path, sizeof path, 1);
    snprintf(shared, sizeof shared, "%s/save.srm", snes_saves_dir());
    if (strcmp(path, shared) == 0 && save_owner_of(shared, owner, sizeof owner) == kSaveOwner_Unknown) {
        keep_ownerless_shared(shared);
        if (g_shared_unkept)
            choose_path(path, sizeof path, 1);
    }
    snprintf(bak, sizeof bak, "%s.bak", path);

    const GameInfo *gi = snes_get_game_info();
    if (gi && gi->title_id && gi->title_id[0] && strcmp(snes_saves_dir(), "saves") == 0 && file_missing(path) &&
        !file_readable(bak) && strcmp(path, shared) == 0) {
        char legacy[64];
        snprintf(legacy, sizeof legacy, "saves/%s.srm", gi->title_id);
        if (strcmp(legacy, path) != 0 && file_readable(legacy))
            migrate_legacy(legacy, path);
    }

    /* A save that is there but cannot be read (no permission, a folder, a
     * FIFO, a loop of links) is neither loaded nor replaced: its bytes are
     * unknown, so nothing may take their place. */
    if (save_unreadable(path, why, sizeof why)) {
        refuse_unread(path, why);
        return;
    }

    /* A save.srm that is missing or cut short while the previous copy is
     * whole: the previous copy is the save (the next write publishes it
     * again, so the only good copy is never replaced by a blank one). */
    long current = file_size(path);
    if (current < (long)size && file_size(bak) >= (long)size) {
        if (read_into(bak, ram, size, why, sizeof why) == (long)size) {
            if (current < 0)
                fprintf(stderr, "[saves] %s is missing; loaded the previous copy %s\n", path, bak);
            else
                fprintf(stderr, "[saves] %s is cut short (%ld of %u bytes); loaded the previous copy %s\n", path,
                        current, (unsigned)size, bak);
            return;
        }
    }

    long got = read_into(path, ram, size, why, sizeof why);
    if (got == -2)
        refuse_unread(path, why);
    else if (got >= 0 && got < (long)size)
        fprintf(stderr,
                "[saves] %s is cut short (%ld of %u bytes) and has no whole previous copy; its %ld bytes are loaded "
                "and the rest of battery RAM starts blank\n",
                path, got, (unsigned)size, got);
    else if (got == (long)size && current > (long)size)
        fprintf(stderr, "[saves] %s holds %ld bytes, more than this ROM's %u of battery RAM; only its first %u are "
                        "loaded\n", path, current, (unsigned)size, (unsigned)size);
}

int32_t srm_save(void)
{
    uint32_t size = g_sram_size;
    uint8_t *ram = g_sram;
    if (!ram || size == 0)
        return 1;
    snes_ensure_save_dirs();
    char path[160];
    choose_path(path, sizeof path, 0);
    /* A save.srm the player locked, or one this run could not read, keeps
     * its bytes, its previous copy and its owner note: this run's battery
     * RAM goes beside it. */
    char dest[200];
    const int unread = g_unread[0] && strcmp(path, g_unread) == 0;
    SaveDestination where =
        unread ? save_destination_beside(path, dest, sizeof dest) : save_destination(path, dest, sizeof dest);
    if (where == kSaveDest_None) {
        fprintf(stderr, "Unable to write %s: no free name beside it\n", path);
        return 0;
    }
    if (where == kSaveDest_Beside) {
        if (!plat_replace_file(dest, ram, size)) {
            fprintf(stderr, "Unable to write %s\n", dest);
            save_destination_drop(where, dest);
            return 0;
        }
        if (unread)
            fprintf(stderr, "[saves] %s could not be read at start (%s): it is left as it is, and this save went to "
                            "%s\n", path, g_unread_why, dest);
        else
            save_say_locked(path, dest);
        crash_note_save("battery save", dest, NULL);
        return 1;
    }
    /* The owner note goes first: a stop between the two leaves this ROM's
     * note on the file it was taking anyway. */
    if (!save_owner_claim(path))
        fprintf(stderr, "Unable to write %s.rom\n", path);
    int32_t ok = srm_write_file(path, ram, size);
    if (ok)
        crash_note_save("battery save", path, NULL);
    return ok;
}

/* Writes the battery RAM into the open temporary file f, keeps the current
 * file as the .bak and renames the temporary file over the target. */
static int32_t publish(FILE *f, const char *tmp, const char *path, const char *bak, const char *target,
                       const uint8_t *bytes, uint64_t size)
{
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
    if (rename(tmp, target) != 0) {
        fprintf(stderr, "Unable to publish %s\n", path);
        remove(tmp);
        return 0;
    }
    plat_sync_parent(target);
    return 1;
}

int32_t srm_write_file(const char *path, const uint8_t *bytes, uint64_t size)
{
    if (!path || !*path || (!bytes && size > 0))
        return 0;
    /* A save.srm that is a link keeps being one: its target is replaced. */
    char bak[1024], tmp[1024], target[1024];
    if (snprintf(bak, sizeof bak, "%s.bak", path) >= (int)sizeof bak ||
        !plat_replace_target(path, target, sizeof target))
        return 0;

    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f) {
        fprintf(stderr, "Unable to write %s\n", tmp);
        return 0;
    }
    /* The temporary file stays this writer's until it is renamed: another
     * copy of the game saving at once waits for it. */
    int held = plat_replace_hold(f);
    int32_t published = publish(f, tmp, path, bak, target, bytes, size);
    if (held >= 0)
        close(held);
    return published;
}
