/* The BIOS state: asking the host's probe about a BIOS file, turning its
 * answer into the model's flags and status text, and the checks and texts
 * the pages read from that state. */
#include "launcher/bios_choice.h"
#include "launcher/bios_internal.h"
#include "launcher/media_internal.h"
#include "launcher/model_internal.h"

#include <string.h>

/* Holds the launcher's cached answer about the current BIOS. A refresh clears the old flags and
   text, puts the stored path to the host's probe, and hands the reply to one of two helpers,
   depending on whether a path is set. The checks further down read only those cached flags and
   never probe again, so a change to the stored path, or to the game file the probe may be given,
   shows only after another refresh. The probe call also serves BIOS selection, which asks about a
   path before storing it. */
static const char kVerifyFailed[] = "BIOS verification failed.";

int pvs_bios_probe_path(const LauncherModel *m, const char *bios_path, BiosProbeResult *out)
{
    memset(out, 0, sizeof *out);
    const char *path = bios_path ? bios_path : "";
    int answered;
    if (m->bios_check_ex) {
        /* A path left in the model without a chosen file is not passed on; the host gets an empty
           text instead. */
        const char *game = m->file_chosen ? m->file_path : "";
        answered = m->bios_check_ex(m->bios_check_ctx, path, game, out);
    } else if (m->bios_probe) {
        answered = m->bios_probe(path, out);
    } else {
        return PVS_BIOS_NO_PROBE;
    }
    /* The host's text may lack its terminator. */
    out->message[sizeof out->message - 1] = '\0';
    /* After a failure out may hold whatever the host wrote before giving up, so callers must look
       at this result before reading any field. */
    return answered ? PVS_BIOS_ANSWERED : PVS_BIOS_PROBE_FAILED;
}

static int names_own_bios(const LauncherModel *m)
{
    return m->bios_name && m->bios_name[0];
}

/* No BIOS chosen: the built-in one, or what the probe says of it. */
static void refresh_without_path(LauncherModel *m, int probe, const BiosProbeResult *r)
{
    if (probe == PVS_BIOS_NO_PROBE) {
        m->bios_ok = 1;
        return;
    }
    if (probe == PVS_BIOS_PROBE_FAILED) {
        pvs_copy_text(m->bios_status, sizeof m->bios_status, kVerifyFailed);
        return;
    }
    /* needs_prepare is not taken over here: with no path chosen the flag stays 0 from the refresh. */
    m->bios_not_needed = r->no_bios_needed != 0;
    m->bios_ok = r->no_bios_needed || r->usable;
    m->bios_warning = r->warning != 0;
    /* The host's message wins; without one, a BIOS that is not ok leaves the status empty. */
    if (r->message[0])
        pvs_copy_text(m->bios_status, sizeof m->bios_status, r->message);
    else if (m->bios_ok && !names_own_bios(m))
        pvs_copy_text(m->bios_status, sizeof m->bios_status, "Using OpenBIOS.");
}

static void refresh_with_path(LauncherModel *m, int probe, const BiosProbeResult *r)
{
    if (probe == PVS_BIOS_NO_PROBE) {
        /* With no probe to ask, a file that opens counts as good, whatever it contains. */
        if (pvs_media_file_opens(m->prefs.bios_path))
            m->bios_ok = 1;
        else
            pvs_copy_text(m->bios_status, sizeof m->bios_status, "BIOS file not found.");
        return;
    }
    if (probe == PVS_BIOS_PROBE_FAILED) {
        pvs_copy_text(m->bios_status, sizeof m->bios_status, kVerifyFailed);
        return;
    }
    m->bios_not_needed = r->no_bios_needed != 0;
    m->bios_ok = r->no_bios_needed || r->usable;
    m->bios_warning = r->warning != 0;
    m->bios_needs_prepare = r->needs_prepare != 0;
    /* An empty message leaves the status empty, which the switch inside the setup relies on to
       restore its own text. */
    pvs_copy_text(m->bios_status, sizeof m->bios_status, r->message);
}

void pvs_bios_refresh_status(LauncherModel *m)
{
    if (!m)
        return;
    /* Cleared before probing because the helpers return early: after a failed probe bios_ok is
       still 0, so the BIOS counts as missing. */
    m->bios_status[0] = '\0';
    m->bios_ok = 0;
    m->bios_warning = 0;
    m->bios_needs_prepare = 0;
    m->bios_not_needed = 0;
    if (!m->bios_offered) {
        m->bios_ok = 1;
        return;
    }
    BiosProbeResult r;
    int probe = pvs_bios_probe_path(m, m->prefs.bios_path, &r);
    if (m->prefs.bios_path[0])
        refresh_with_path(m, probe, &r);
    else
        refresh_without_path(m, probe, &r);
}

int pvs_bios_section_visible(const LauncherModel *m)
{
    return m && m->bios_offered && !m->bios_not_needed;
}

int pvs_bios_missing(const LauncherModel *m)
{
    return m && m->bios_offered && !m->bios_not_needed && !m->bios_ok;
}

int pvs_bios_needs_preparation(const LauncherModel *m)
{
    if (!m || !m->codegen_offered || !m->bios_offered || !m->prefs.bios_path[0])
        return 0;
    return m->bios_needs_prepare;
}

int pvs_bios_prepare_available(const LauncherModel *m)
{
    return m && m->codegen_offered && m->bios_prepare_cb;
}

static const char *host_text(const char *text, const char *fallback)
{
    return text && text[0] ? text : fallback;
}

const char *pvs_bios_prepare_button_label(const LauncherModel *m)
{
    return host_text(m ? m->bios_prepare_button_label : NULL, "Prepare BIOS");
}

const char *pvs_bios_prepare_title(const LauncherModel *m)
{
    return host_text(m ? m->bios_heading_text : NULL, "Prepare this BIOS");
}

const char *pvs_bios_prepare_help(const LauncherModel *m)
{
    return host_text(m ? m->bios_prepare_help_text : NULL,
                     "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image "
                     "on this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}
