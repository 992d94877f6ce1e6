/* The confirmation popups of the model: skip-launcher, the two FMV job
 * prompts and restore-defaults. */
#include "launcher/model_accessors.h"

/* Opens and closes the confirmation popups through flags in the model. Only switching
   skip-launcher on asks first: the prompt turns an active setting off at once, while an inactive
   one is stored by the confirm step. */
void pvs_skip_launcher_prompt(LauncherModel *m)
{
    if (!m)
        return;
    if (m->prefs.skip_launcher)
        m->prefs.skip_launcher = 0;
    else
        m->popup_skip_launcher = 1;
}

void pvs_skip_launcher_confirm(LauncherModel *m)
{
    if (!m)
        return;
    m->prefs.skip_launcher = 1;
    m->popup_skip_launcher = 0;
}

void pvs_skip_launcher_cancel(LauncherModel *m)
{
    if (m)
        m->popup_skip_launcher = 0;
}

void pvs_pgo_prompt_open(LauncherModel *m)
{
    /* A running job or an absent callback keeps the popup shut, as confirming could start nothing. */
    if (m && !m->job_busy && m->pgo_cb)
        m->popup_pgo = 1;
}

void pvs_pgo_cancel(LauncherModel *m)
{
    if (m)
        m->popup_pgo = 0;
}

void pvs_fmv_timing_cancel(LauncherModel *m)
{
    if (m)
        m->popup_fmv_timing = 0;
}

int pvs_defaults_available(const LauncherModel *m)
{
    return m && m->host_defaults_present;
}

void pvs_restore_defaults_prompt_open(LauncherModel *m)
{
    if (pvs_defaults_available(m))
        m->popup_restore_defaults = 1;
}

void pvs_restore_defaults_cancel(LauncherModel *m)
{
    if (m)
        m->popup_restore_defaults = 0;
}
