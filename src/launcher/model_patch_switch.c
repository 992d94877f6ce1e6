/* The ROM patch switch of the game section and the MSU-1 patch mark; the
 * patching itself happens when PLAY is pressed. */
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"

/* Keeps the patch path, its on/off switch and the remembered patched ROM in step. A new path, a
   flip of the switch or a clear empties the patched ROM's path and hash in the model, so a result
   made under an earlier choice is not taken for the current one. */
static void forget_patched_rom(LauncherModel *m)
{
    m->patched_rom_path[0] = '\0';
    m->patched_sha1_hex[0] = '\0';
}

void pvs_patch_set_path(LauncherModel *m, const char *path)
{
    if (!m || !m->patch_offered)
        return;
    pvs_copy_text(m->prefs.patch_path, sizeof m->prefs.patch_path, path);
    /* Choosing a file also switches patching on; an empty path switches it off. */
    m->prefs.patch_enabled = m->prefs.patch_path[0] != '\0';
    forget_patched_rom(m);
    m->patch_message[0] = '\0';
}

void pvs_patch_toggle(LauncherModel *m)
{
    if (!m || !m->patch_offered)
        return;
    if (m->prefs.patch_path[0]) {
        forget_patched_rom(m);
        m->prefs.patch_enabled = !m->prefs.patch_enabled;
    } else {
        m->prefs.patch_enabled = 0;
        pvs_copy_text(m->patch_message, sizeof m->patch_message, "Select a patch file first.");
    }
}

void pvs_patch_clear(LauncherModel *m)
{
    /* No check of patch_offered here: stored patch preferences can be emptied even when the host
       offers no patching. */
    if (!m)
        return;
    LauncherPrefs *p = &m->prefs;
    p->patch_enabled = 0;
    p->patch_path[0] = '\0';
    p->launch_source_path[0] = '\0';
    p->patched_sha1[0] = '\0';
    p->patched_crc32[0] = '\0';
    forget_patched_rom(m);
    m->patch_message[0] = '\0';
}

void pvs_msu1_patch_done(LauncherModel *m)
{
    if (m && m->msu1_patch_pending) {
        m->msu1_patch_pending = 0;
        m->msu1_patch_done = 1;
    }
}
