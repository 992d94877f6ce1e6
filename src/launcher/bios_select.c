/* Choosing a BIOS file: a usable file is stored at once, a retail BIOS that
 * the build does not contain yet waits behind the switch popup (or is
 * switched to at once inside the first-run setup), and anything else is
 * refused with the error popup. */
#include "launcher/bios_choice.h"
#include "launcher/bios_internal.h"
#include "launcher/model_internal.h"
#include "launcher/rom_select.h"
#include "platform/posix/exe_paths.h"

#include <string.h>

static const char kNeedsPrepare[] =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";

/* The absolute form of a non-empty path, cut to the model's 511 characters;
 * the path as given when it has no absolute form. */
static void full_path(const char *path, char out[512])
{
    out[0] = '\0';
    if (!path || !path[0])
        return;
    char full[4096];
    if (desktop_absolute_path(path, full, sizeof full))
        pvs_copy_text(out, 512, full);
    else
        pvs_copy_text(out, 512, path);
}

void pvs_bios_set_path(LauncherModel *m, const char *path)
{
    if (!m)
        return;
    char stored[512];
    full_path(path, stored);
    pvs_copy_text(m->prefs.bios_path, sizeof m->prefs.bios_path, stored);
    m->bios_prev_kept = 0;
    m->bios_prev_path[0] = '\0';
    m->bios_pending_path[0] = '\0';
    pvs_bios_refresh_status(m);
    pvs_remember_paths(m);
}

/* Inside the first-run setup a retail BIOS is switched to at once; the
 * BIOS chosen before it is kept for the undo when the preparation fails. */
static void switch_inside_setup(LauncherModel *m, const char *path)
{
    char text[sizeof m->bios_status];
    pvs_copy_text(text, sizeof text, m->bios_status);
    if (!m->bios_prev_kept) {
        pvs_copy_text(m->bios_prev_path, sizeof m->bios_prev_path, m->prefs.bios_path);
        m->bios_prev_kept = 1;
    }
    pvs_copy_text(m->prefs.bios_path, sizeof m->prefs.bios_path, path);
    pvs_bios_refresh_status(m);
    if (!m->bios_status[0])
        pvs_copy_text(m->bios_status, sizeof m->bios_status, text);
}

static void keep_pending(LauncherModel *m, const char *path, const BiosProbeResult *r)
{
    pvs_copy_text(m->bios_pending_path, sizeof m->bios_pending_path, path);
    pvs_copy_text(m->bios_status, sizeof m->bios_status, r->message[0] ? r->message : kNeedsPrepare);
    if (m->setup_flow_open)
        switch_inside_setup(m, path);
    else
        m->bios_switch_popup = 1;
}

void pvs_bios_select(LauncherModel *m, const char *path)
{
    if (!m)
        return;
    char chosen[512];
    full_path(path, chosen);
    /* Paths are compared exactly: on this system two names that differ
     * only in letter case are two files. */
    if (strcmp(chosen, m->prefs.bios_path) == 0)
        return;
    BiosProbeResult r;
    int probe = pvs_bios_probe_path(m, chosen, &r);
    if (probe == PVS_BIOS_NO_PROBE || !chosen[0]) {
        pvs_bios_set_path(m, chosen);
        return;
    }
    if (probe == PVS_BIOS_PROBE_FAILED) {
        memset(&r, 0, sizeof r);
        r.needs_prepare = 1;
        pvs_copy_text(r.message, sizeof r.message, "BIOS verification failed.");
    }
    if (!r.usable && !r.needs_prepare) {
        pvs_copy_text(m->bios_status, sizeof m->bios_status,
                      r.message[0] ? r.message : "That file is not a usable BIOS.");
        m->bios_error_popup = 1;
        return;
    }
    if (r.needs_prepare) {
        keep_pending(m, chosen, &r);
        return;
    }
    pvs_bios_set_path(m, chosen);
}
