/* The BIOS popups' operations and the checks that decide when they show:
 * the "BIOS not ready to Play" prompt, the "Switch BIOS?" popup, and the
 * setup's reasons for not preparing a BIOS yet. The preparation itself is
 * a background job. */
#include "launcher/bios_choice.h"
#include "launcher/disc_set.h"
#include "launcher/job.h"
#include "launcher/media_internal.h"
#include "launcher/model_internal.h"
#include "launcher/pending_entry_points.h"

#include <string.h>

static void start_prepare_job(LauncherModel *m)
{
    pvs_bios_prepare_job_start(m);
}

void pvs_bios_prompt_open(LauncherModel *m)
{
    if (m)
        m->popup_bios_prompt = 1;
}

void pvs_bios_prompt_close(LauncherModel *m)
{
    if (m)
        m->popup_bios_prompt = 0;
}

void pvs_bios_prompt_prepare(LauncherModel *m)
{
    if (!m || m->job_busy)
        return;
    m->popup_bios_prompt = 0;
    start_prepare_job(m);
}

void pvs_bios_prompt_use_open_bios(LauncherModel *m)
{
    if (!m)
        return;
    m->popup_bios_prompt = 0;
    pvs_bios_select(m, "");
}

void pvs_bios_switch_confirm(LauncherModel *m)
{
    if (!m || m->job_busy)
        return;
    m->bios_switch_popup = 0;
    /* An earlier switch still waiting for its preparation keeps the BIOS
     * from before it: that is the one a failed preparation returns to. */
    if (!m->bios_prev_kept) {
        pvs_copy_text(m->bios_prev_path, sizeof m->bios_prev_path, m->prefs.bios_path);
        m->bios_prev_kept = 1;
    }
    pvs_copy_text(m->prefs.bios_path, sizeof m->prefs.bios_path, m->bios_pending_path);
    pvs_bios_refresh_status(m);
    start_prepare_job(m);
}

void pvs_bios_switch_dismiss(LauncherModel *m)
{
    if (!m)
        return;
    m->bios_switch_popup = 0;
    m->bios_pending_path[0] = '\0';
    if (m->job_from_setup) {
        m->job_from_setup = 0;
        m->setup_flow_open = 1;
    }
    pvs_bios_refresh_status(m);
}

static int file_with_size(const LauncherModel *m)
{
    return m->file_chosen && m->file_path[0] && strcmp(m->file_size_text, "--") != 0;
}

int pvs_play_needs_bios_prompt(const LauncherModel *m)
{
    if (!m || !m->bios_offered || m->job_busy || !file_with_size(m))
        return 0;
    if (pvs_media_disc_console(m) && !pvs_media_disc_accepted(m))
        return 0;
    if (!m->prefs.bios_path[0])
        return 0;
    int names_own_bios = m->bios_name && m->bios_name[0];
    return m->bios_needs_prepare || (!names_own_bios && !m->bios_ok);
}

const char *pvs_generate_blocked_reason(const LauncherModel *m)
{
    if (!m || !m->codegen_offered || !m->bios_offered || !m->prefs.bios_path[0] || !m->bios_needs_prepare)
        return NULL;
    if (m->job_busy)
        return "Wait for the current job to finish";
    if (m->bios_prepare_cb)
        return NULL;
    if (!m->prepare_cb && !m->generate_cb)
        return "Generate is unavailable (project/SDK not found)";
    if (!file_with_size(m))
        return "Select a disc image first";
    if (m->disc_count > 1 && pvs_disc_found_count(m) < m->disc_count)
        return "Locate every disc of the set first";
    if (pvs_media_disc_console(m) && !pvs_media_disc_accepted(m))
        return "Disc image not accepted";
    return NULL;
}

int pvs_prepare_offered(const LauncherModel *m)
{
    return m && m->codegen_offered && !m->output_ready && (m->prepare_cb || m->generate_cb);
}
