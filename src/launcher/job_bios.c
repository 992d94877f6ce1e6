/* Starting the BIOS preparation: its own job when the host compiles BIOS
 * images, else the game's prepare job, and the setup's checks before it. */
#include <string.h>

#include "launcher/bios_choice.h"
#include "launcher/disc_set.h"
#include "launcher/job_internal.h"
#include "launcher/model_internal.h"

/* Starts the BIOS preparation, or turns it down and leaves the model where the player can go on.
   pvs_bios_prepare_start filters the request and passes it to pvs_bios_prepare_job_start, which
   begins the host's own BIOS job when there is a callback for it and the disc prepare job
   otherwise. The model's setup_flow_open, setup_step and job_from_setup carry the way back into
   the setup. */
void pvs_job_refresh_bios(LauncherModel *m)
{
    pvs_bios_refresh_status(m);
}

/* A positive answer from the host's check is stored in toolchain_present, so later calls return
   early without asking again. */
static int toolchain_missing(LauncherModel *m)
{
    if (!m->toolchain_offered || m->toolchain_present)
        return 0;
    if (m->toolchain_check_cb && m->toolchain_check_cb()) {
        m->toolchain_present = 1;
        return 0;
    }
    return 1;
}

void pvs_bios_prepare_job_start(LauncherModel *m)
{
    if (!m || m->job_busy)
        return;
    if (!m->codegen_offered) {
        pvs_bios_switch_undo(m);
        m->job_from_setup = 0;
        return;
    }
    /* Closed before the route is chosen; the refusals below reopen the setup where it is needed. */
    m->setup_flow_open = 0;
    m->bios_switch_popup = 0;
    m->popup_bios_prompt = 0;
    if (m->bios_prepare_cb && m->prefs.bios_path[0]) {
        char input[512];
        pvs_copy_text(input, sizeof input, m->prefs.bios_path);
        pvs_job_begin(m, PVS_JOB_BIOS, input, pvs_job_text_or(m->bios_heading_text, "Prepare this BIOS"),
                      pvs_job_text_or(m->bios_status_text, "Compiling your BIOS for this build…"));
        return;
    }
    if (toolchain_missing(m)) {
        if (m->job_from_setup || m->setup_after_job) {
            m->setup_flow_open = 1;
            m->setup_step = 0;
        }
        m->job_from_setup = 0;
        /* The flag was cleared above, so it is set here only when the missing toolchain has just
           reopened the setup; the undo is then left out. */
        if (!m->setup_flow_open)
            pvs_bios_switch_undo(m);
        return;
    }
    if (!m->file_chosen || !m->file_path[0] || (!m->generate_cb && !m->prepare_cb)) {
        pvs_bios_switch_undo(m);
        m->setup_flow_open = 1;
        m->setup_step = 1;
        m->job_from_setup = 0;
        return;
    }
    pvs_job_remember(m);
    char input[512];
    pvs_copy_text(input, sizeof input, m->file_path);
    pvs_job_begin(m, PVS_JOB_PREPARE, input, "", pvs_job_text_or(m->prepare_status_text, "Preparing disc image…"));
}

static int discs_ready(LauncherModel *m)
{
    if (!m->generate_cb && !m->prepare_cb)
        return 0;
    if (!m->file_chosen || !m->file_path[0] || strcmp(m->file_size_text, "--") == 0 || !m->file_size_text[0])
        return 0;
    /* A set counts only when complete: two found out of three is not ready. */
    if (m->disc_count > 1 && pvs_disc_found_count(m) < m->disc_count)
        return 0;
    if (m->profile && m->profile->disc_based &&
        (m->disc_identity.verdict == 0 || m->disc_identity.verdict == 3))
        return 0;
    return 1;
}

void pvs_bios_prepare_start(LauncherModel *m)
{
    if (!m || !m->codegen_offered || !m->bios_offered || !m->prefs.bios_path[0] || !m->bios_needs_prepare ||
        m->job_busy)
        return;
    /* The host's BIOS callback works without a disc, so the disc checks guard only the other
       route. */
    if (!m->bios_prepare_cb && !discs_ready(m))
        return;
    /* Noted before the call, which closes the setup and later needs to know it was open. */
    if (m->setup_flow_open)
        m->job_from_setup = 1;
    pvs_bios_prepare_job_start(m);
}
