#include "host/saves/save_newer.h"

#include <stdio.h>
#include <string.h>

#include "host/crash/crash_report.h"
#include "host/osd/osd.h"
#include "host/saves/autosave.h"
#include "host/saves/battery.h"
#include "host/saves/save_keep.h"
#include "host/saves/savestate.h"

/* Numbered slots looked at: those the hotkeys reach. */
#define NEWER_SLOTS 20
#define NEWER_TOAST_MS 8000

void saves_newer_toast_text(char *out, size_t size, const char *what, const char *suffix)
{
    int n = snprintf(out, size, "%s locked: newer %s", what, suffix);
    if (n > OSD_TOAST_FIT)
        snprintf(out, size, "%s: newer %s", what, suffix);
}

/* Says one locked file with a newer one beside it; 1 when there is one. */
static int tell_one(const char *what, const char *file, char *toast, size_t toast_size)
{
    char newer[1200];
    if (!save_newest_beside(file, newer, sizeof newer))
        return 0;
    fprintf(stderr, "[saves] %s is read-only: this run loads it as it is; newer data from an earlier run is in %s\n",
            file, newer);
    crash_note_save("newer beside locked", file, newer);
    saves_newer_toast_text(toast, toast_size, what, save_beside_suffix(newer));
    return 1;
}

int saves_tell_newer_at_start(int battery, int autosave)
{
    char path[1024], toast[OSD_TEXT_MAX + 1] = "", what[24];
    int count = 0;
    /* A battery save that could not be read was said at its load, with
     * the newest one beside it. */
    if (battery && !srm_unread()) {
        srm_path(path, sizeof path);
        count += tell_one("Battery", path, toast, sizeof toast);
    }
    if (autosave) {
        autosave_path(path, sizeof path);
        count += tell_one("Autosave", path, toast, sizeof toast);
    }
    for (int slot = 0; slot < NEWER_SLOTS; slot++) {
        if (slot == SAVESTATE_QUICK_SLOT)
            continue;
        savestate_slot_path(slot, path, sizeof path);
        snprintf(what, sizeof what, "Slot %d", slot + 1);
        count += tell_one(what, path, toast, sizeof toast);
    }
    savestate_slot_path(SAVESTATE_QUICK_SLOT, path, sizeof path);
    count += tell_one("Quick slot", path, toast, sizeof toast);
    if (count > 1)
        snprintf(toast, sizeof toast, "%d locked saves: newer beside", count);
    if (count)
        osd_show_toast(toast, NEWER_TOAST_MS);
    return count;
}
