/* The two memory-card slots: their card files, their switches, blank cards
 * created on request, and the block map the save section draws. */
#include "launcher/memcard_image.h"
#include "launcher/model_internal.h"
#include "launcher/rom_select.h"
#include "launcher/save_media.h"

static int valid_slot(const LauncherModel *m, int slot)
{
    return m && slot >= 0 && slot <= 1;
}

int pvs_memcard_create(LauncherModel *m, int slot, const char *path)
{
    if (!valid_slot(m, slot) || !path || !path[0])
        return 0;
    if (pvs_memcard_write_blank(path) != 0)
        return 0;
    pvs_copy_text(m->prefs.memcard_path[slot], sizeof m->prefs.memcard_path[slot], path);
    m->memcard_just_created[slot] = 0;
    pvs_memcard_probe(m, slot);
    m->memcard_just_created[slot] = 1;
    return 1;
}

void pvs_memcard_path_set(LauncherModel *m, int slot, const char *path)
{
    if (!valid_slot(m, slot))
        return;
    pvs_copy_text(m->prefs.memcard_path[slot], sizeof m->prefs.memcard_path[slot], path);
    m->memcard_just_created[slot] = 0;
    pvs_memcard_probe(m, slot);
}

void pvs_memcard_enable_toggle(LauncherModel *m, int slot)
{
    if (valid_slot(m, slot))
        m->prefs.memcard_enabled[slot] = !m->prefs.memcard_enabled[slot];
}

int pvs_memcard_flags(const LauncherModel *m, int slot)
{
    if (!valid_slot(m, slot))
        return 0;
    if (m->memcard_probed[slot])
        return m->memcard_blocks[slot];
    if (m->memcard_just_created[slot] || m->memcard_probe)
        return 0;
    const ConsoleProfile *p = m->profile;
    if (p && p->memcard_probe) {
        int flags = p->memcard_probe(m->prefs.memcard_path[slot], slot);
        if (flags >= 0)
            return flags & 0x7FFF;
    }
    /* Nothing can read the card: a sample map so the slot is not blank. */
    return slot == 0 ? 37 : 9;
}
