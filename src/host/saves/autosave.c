#include "host/saves/autosave.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "core/cart/cartridge.h"
#include "core/hash/hash.h"
#include "core/machine/snes_machine.h"
#include "host/crash/host_log.h"
#include "host/saves/savestate.h"
#include "platform/posix/file_replace.h"

enum {
    AUTOSAVE_UNDECIDED = 0, /* the start did not look at the file */
    AUTOSAVE_OURS,          /* missing, or this ROM's: replace it at exit */
    AUTOSAVE_DAMAGED,       /* this ROM's but it did not load: keep a copy */
    AUTOSAVE_FOREIGN,       /* another ROM's, or unknown and not loadable */
};

static int g_autosave_state;

void autosave_reset(void) { g_autosave_state = AUTOSAVE_UNDECIDED; }

void autosave_owner_text(char *out, unsigned size)
{
    if (!size)
        return;
    out[0] = 0;
    const Cartridge *cart = g_snes ? g_snes->cart : NULL;
    if (!cart || !cart->rom || !cart->rom_size)
        return;
    snprintf(out, size, "crc32=%08X size=%u", (unsigned)crc32_buffer(cart->rom, cart->rom_size),
             (unsigned)cart->rom_size);
}

static int exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

/* The owner recorded beside the autosave; 0 when there is none. */
static int read_owner(const char *owner_path, char *out, size_t size)
{
    FILE *f = fopen(owner_path, "rb");
    if (!f)
        return 0;
    size_t n = fread(out, 1, size - 1, f);
    fclose(f);
    out[n] = 0;
    while (n && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' '))
        out[--n] = 0;
    return 1;
}

/* What the file at path is to this ROM, without loading it. */
static int classify(const char *path, const char *owner_path, const char *me, char *owner, size_t owner_size)
{
    if (!exists(path))
        return AUTOSAVE_OURS;
    if (!read_owner(owner_path, owner, owner_size))
        return AUTOSAVE_UNDECIDED; /* written before owners were kept */
    return strcmp(owner, me) == 0 ? AUTOSAVE_OURS : AUTOSAVE_FOREIGN;
}

int autosave_load_at_start(const char *path)
{
    char owner_path[1024], me[64], owner[128];
    if (!path || snprintf(owner_path, sizeof owner_path, "%s.rom", path) >= (int)sizeof owner_path)
        return 0;
    autosave_owner_text(me, sizeof me);
    int kind = classify(path, owner_path, me, owner, sizeof owner);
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
        crash_host_log("autosave: %s did not load", path);
    } else {
        g_autosave_state = AUTOSAVE_FOREIGN;
        crash_host_log("autosave: %s did not load (another ROM's, or damaged); kept, and this run will not "
                       "replace it",
                       path);
    }
    return 0;
}

int autosave_write_at_exit(const char *path)
{
    char owner_path[1024], bak[1024], me[64], owner[128];
    if (!path || snprintf(owner_path, sizeof owner_path, "%s.rom", path) >= (int)sizeof owner_path ||
        snprintf(bak, sizeof bak, "%s.bak", path) >= (int)sizeof bak)
        return 0;
    autosave_owner_text(me, sizeof me);
    int state = g_autosave_state;
    if (state == AUTOSAVE_UNDECIDED) {
        state = classify(path, owner_path, me, owner, sizeof owner);
        if (state == AUTOSAVE_UNDECIDED)
            state = AUTOSAVE_FOREIGN;
    }
    if (state == AUTOSAVE_FOREIGN) {
        crash_host_log("autosave: kept %s of another ROM; this run was not autosaved", path);
        return 1;
    }
    if (state == AUTOSAVE_DAMAGED) {
        if (plat_keep_copy(path, bak))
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
    if (!me[0])
        return 1;
    if (read_owner(owner_path, owner, sizeof owner) && strcmp(owner, me) == 0)
        return 1;
    if (!plat_replace_file(owner_path, me, strlen(me))) {
        crash_host_log("autosave: could not write %s", owner_path);
        return 0;
    }
    g_autosave_state = AUTOSAVE_OURS;
    return 1;
}
