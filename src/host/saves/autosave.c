#include "host/saves/autosave.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "core/machine/snes_machine.h"
#include "host/crash/crash_report.h"
#include "host/crash/host_log.h"
#include "host/saves/save_owner.h"
#include "host/saves/savestate.h"
#include "platform/posix/file_replace.h"

enum {
    AUTOSAVE_UNDECIDED = 0, /* the start did not look at the file */
    AUTOSAVE_OURS,          /* missing, or this ROM's: replace it at exit */
    AUTOSAVE_DAMAGED,       /* this ROM's but it did not load: keep a copy */
    AUTOSAVE_FOREIGN,       /* another ROM's */
    AUTOSAVE_UNLOADED,      /* of no known ROM, and it did not load: kept */
};

static int g_autosave_state;
static char g_autosave_path[1024];
/* Why an AUTOSAVE_UNLOADED file did not load, in words. */
static char g_unloaded_why[192];

void autosave_reset(void)
{
    g_autosave_state = AUTOSAVE_UNDECIDED;
    g_autosave_path[0] = 0;
    g_unloaded_why[0] = 0;
}

static int exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

/* "<saves>/autosave-<tag>.sav"; the shared name without a machine. */
static void own_path(char *out, size_t size)
{
    char tag[16];
    save_owner_tag(tag, sizeof tag);
    if (!tag[0] || snprintf(out, size, "%s/autosave-%s.sav", snes_saves_dir(), tag) >= (int)size)
        snprintf(out, size, "%s", AUTOSAVE_SHARED_PATH);
}

/* What the file at path is to this ROM, without loading it. */
static int classify(const char *path, char *owner, size_t owner_size)
{
    if (!exists(path))
        return AUTOSAVE_OURS;
    switch (save_owner_of(path, owner, owner_size)) {
    case kSaveOwner_Mine: return AUTOSAVE_OURS;
    case kSaveOwner_Other: return AUTOSAVE_FOREIGN;
    default: return AUTOSAVE_UNDECIDED; /* written before owners were kept */
    }
}

/* Why the last state load failed, in words for the log. */
static const char *load_error(void)
{
    return savestate_load_error_text(savestate_last_load_error());
}

/* Loads the chosen file when it is this ROM's; sets the state. */
static int load_chosen(const char *path)
{
    char owner[128];
    int kind = classify(path, owner, sizeof owner);
    if (!exists(path)) {
        g_autosave_state = AUTOSAVE_OURS;
        return 0;
    }
    if (kind == AUTOSAVE_FOREIGN) {
        g_autosave_state = AUTOSAVE_FOREIGN;
        crash_host_log("autosave: %s belongs to another ROM (%s); not loaded, and kept", path, owner);
        return 0;
    }
    if (savestate_load_file(path)) {
        g_autosave_state = AUTOSAVE_OURS;
        crash_host_log("autosave: loaded %s", path);
        return 1;
    }
    if (kind == AUTOSAVE_OURS) {
        g_autosave_state = AUTOSAVE_DAMAGED;
        crash_host_log("autosave: %s did not load: %s", path, load_error());
    } else {
        /* Without an owner note only its own words tell whose it is. */
        g_autosave_state = savestate_last_load_error() == SAVESTATE_LOAD_OTHER_ROM ? AUTOSAVE_FOREIGN
                                                                                    : AUTOSAVE_UNLOADED;
        snprintf(g_unloaded_why, sizeof g_unloaded_why, "%s", load_error());
        crash_host_log("autosave: %s did not load: %s; kept, and this run will not replace it", path, load_error());
    }
    return 0;
}

/* The shared file of earlier versions stays the autosave of the ROM that
 * owns it: the one its owner note names or, without a note, the one its
 * state's ROM record names. Without either proof it is only read: it may
 * start this run, but the run's autosave is this ROM's own file and the
 * shared one is never replaced. Returns 1 when the shared file is this
 * ROM's; *loaded is set when it was loaded (owned, or only read). */
static int shared_is_ours(const char *own, int try_load, int *loaded)
{
    char owner[128];
    *loaded = 0;
    if (strcmp(own, AUTOSAVE_SHARED_PATH) == 0 || exists(own) || !exists(AUTOSAVE_SHARED_PATH))
        return 0;
    SaveOwnerKind kind = save_owner_of(AUTOSAVE_SHARED_PATH, owner, sizeof owner);
    if (kind == kSaveOwner_Mine)
        return 1;
    if (kind == kSaveOwner_Other) {
        if (try_load)
            crash_host_log("autosave: %s belongs to another ROM (%s); it is kept, and this ROM's autosave is %s",
                           AUTOSAVE_SHARED_PATH, owner, own);
        return 0;
    }
    if (!try_load)
        return 0;
    if (!savestate_load_file(AUTOSAVE_SHARED_PATH)) {
        crash_host_log("autosave: %s did not load: %s; it is kept, and this ROM's autosave is %s",
                       AUTOSAVE_SHARED_PATH, load_error(), own);
        return 0;
    }
    *loaded = 1;
    if (snes_state_rom_recorded()) {
        crash_host_log("autosave: loaded %s (its state names this ROM; this ROM's from now on)", AUTOSAVE_SHARED_PATH);
        return 1;
    }
    crash_host_log("autosave: loaded %s, written before owners were kept: it is only read and kept as it is, and "
                   "this ROM's autosave is %s",
                   AUTOSAVE_SHARED_PATH, own);
    return 0;
}

int autosave_load_at_start(void)
{
    char own[1024];
    int loaded;
    own_path(own, sizeof own);
    if (shared_is_ours(own, 1, &loaded)) {
        snprintf(g_autosave_path, sizeof g_autosave_path, "%s", AUTOSAVE_SHARED_PATH);
        if (loaded) {
            g_autosave_state = AUTOSAVE_OURS;
            return 1;
        }
        return load_chosen(g_autosave_path);
    }
    snprintf(g_autosave_path, sizeof g_autosave_path, "%s", own);
    if (loaded) {
        g_autosave_state = AUTOSAVE_OURS;
        return 1;
    }
    return load_chosen(g_autosave_path);
}

void autosave_path(char *out, size_t size)
{
    int loaded;
    if (g_autosave_path[0]) {
        snprintf(out, size, "%s", g_autosave_path);
        return;
    }
    own_path(out, size);
    if (shared_is_ours(out, 0, &loaded))
        snprintf(out, size, "%s", AUTOSAVE_SHARED_PATH);
}

int autosave_write_at_exit(void)
{
    char path[1024], bak[1100], owner[128];
    autosave_path(path, sizeof path);
    if (snprintf(bak, sizeof bak, "%s.bak", path) >= (int)sizeof bak)
        return 0;
    int state = g_autosave_state;
    if (state == AUTOSAVE_UNDECIDED) {
        state = classify(path, owner, sizeof owner);
        if (state == AUTOSAVE_UNDECIDED) {
            state = AUTOSAVE_UNLOADED;
            snprintf(g_unloaded_why, sizeof g_unloaded_why, "%s",
                     "it has no owner note naming this ROM and was not loaded by this run");
        }
    }
    if (state == AUTOSAVE_FOREIGN) {
        crash_host_log("autosave: kept %s of another ROM; this run was not autosaved", path);
        return 1;
    }
    if (state == AUTOSAVE_UNLOADED) {
        crash_host_log("autosave: kept %s (%s); this run was not autosaved", path,
                       g_unloaded_why[0] ? g_unloaded_why : "it did not load");
        return 1;
    }
    /* One the player locked keeps its bytes and its owner note; this run's
     * autosave goes beside it, and the next start loads the locked one. */
    if (plat_file_read_only(path)) {
        snes_ensure_save_dirs();
        char written[1100];
        if (savestate_write_kept(path, written, sizeof written) == kSaveDest_None) {
            crash_host_log("autosave: %s is read-only and this run's autosave could not be written beside it", path);
            return 0;
        }
        crash_note_save("autosave", written, NULL);
        return 1;
    }
    if (state == AUTOSAVE_DAMAGED) {
        /* A ".bak" there already (an earlier autosave that did not load, or
         * the previous copy) stays: this one takes the first free name. */
        struct stat st;
        for (int n = 2; n <= 999 && lstat(bak, &st) == 0; n++)
            snprintf(bak, sizeof bak, "%s.bak-%d", path, n);
        if (lstat(bak, &st) != 0 && plat_keep_copy(path, bak))
            crash_host_log("autosave: the one that did not load is kept as %s", bak);
        else {
            crash_host_log("autosave: could not keep %s as %s; not replaced", path, bak);
            return 0;
        }
    }
    snes_ensure_save_dirs();
    if (!savestate_write_file(path)) {
        crash_host_log("autosave: could not write %s", path);
        return 0;
    }
    crash_note_save("autosave", path, NULL);
    if (!save_owner_claim(path)) {
        crash_host_log("autosave: could not write %s.rom", path);
        return 0;
    }
    g_autosave_state = AUTOSAVE_OURS;
    return 1;
}
