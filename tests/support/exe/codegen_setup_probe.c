/* The setup build with a stand-in for the first-run setup's "Generate &
 * rebuild" button: linked with --wrap=pvs_page_setup_flow, the setup page's
 * draw polls the background job each frame and presses the button once,
 * as soon as a game file is chosen. The setup page of the library, when
 * there is one, still draws first. When the job it started fails, the
 * failure text the page shows goes to standard error as
 * "[codegen-probe] job failed: <text>" and the launcher closes. */
#include "launcher/job.h"
#include "launcher/launcher_model.h"
#include "launcher/run_entry.h"

#include <stdio.h>

struct LauncherTheme;

void __real_pvs_page_setup_flow(LauncherModel *m, const struct LauncherTheme *theme) __attribute__((weak));
void __wrap_pvs_page_setup_flow(LauncherModel *m, const struct LauncherTheme *theme);

void __wrap_pvs_page_setup_flow(LauncherModel *m, const struct LauncherTheme *theme)
{
    static int pressed, reported;
    if (__real_pvs_page_setup_flow)
        __real_pvs_page_setup_flow(m, theme);
    else if (m->codegen_offered && (m->setup_flow_open || m->job_busy))
        pvs_job_poll(m);
    if (pressed && !reported && !m->job_busy && m->job_message[0]) {
        reported = 1;
        fprintf(stderr, "[codegen-probe] job failed: %s\n", m->job_message);
        fflush(stderr);
        m->action = PVS_MODEL_ACTION_QUIT;
    }
    if (!pressed && !m->job_busy && m->file_chosen && m->file_path[0] && m->generate_cb) {
        pressed = 1;
        pvs_prepare_start(m, m->file_path);
    }
}
