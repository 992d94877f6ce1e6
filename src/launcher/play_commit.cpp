// PLAY and the frame loop's mod preparation duties: the synchronous commit,
// the asynchronous preparation, its completion and the speculative
// preparation while the user looks at the launcher.
#include "launcher/model_internal.h"
#include "launcher/model_accessors.h"
#include "launcher/mod_files.h"
#include "launcher/pending_entry_points.h"
#include "launcher/play_prepare.h"
#include "launcher/run_entry.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Turns PLAY into either a launch action or a failure text on the Mods page. pvs_play_commit asks
// commit_with_job for an outcome; when that is Wait, a worker is still running and
// pvs_modprep_complete, polled by the frame loop, joins it and sets the launch action later.
// pvs_modprep_speculate goes through the same context, begin and run steps ahead of PLAY, without
// asking for a launch. The three share one ModPrepJob, and its busy flag keeps a second run from
// starting on a record in use.
const char kFailed[] = "The mod operation failed.";
const char kCallbackRaised[] = "The mod preparation callback raised an exception.";
const char kCanceled[] = "Preparation canceled.";

// Copies text into dst, cut to fit and always terminated.
template <size_t N> void put(char (&dst)[N], const char *text)
{
    pvs_copy_text(dst, N, text);
}

// The Mods page shows the failure.
void show_failure(LauncherModel *m, const char *text)
{
    pvs_mods_set_status(m, text);
    if (pvs_set_page)
        pvs_set_page(m, PVS_PAGE_MODS);
    else
        m->page = PVS_PAGE_MODS;
}

bool async_provider(const ModProviderTable *p)
{
    return p && p->flags.prepares_async;
}

bool netplay_page(int page)
{
    return page == 3 || page == 7 || page == 8 || page == 9;
}

// provider_commit for the launch file, guarded; false with error filled.
bool commit_now(ModPrepJob *job, const ModProviderTable *p, const char *path)
{
    // The provider's error callback is called inside the same try, so an exception from it is also
    // turned into a text.
    try {
        if (p->commit(p->context, path))
            return true;
        const char *text = p->error ? p->error(p->context) : nullptr;
        put(job->error, text && text[0] ? text : kFailed);
    } catch (const std::exception &e) {
        put(job->error, e.what() && e.what()[0] ? e.what() : kFailed);
    } catch (...) {
        put(job->error, kCallbackRaised);
    }
    return false;
}

enum class Outcome { Launch, Wait, Fail };

Outcome commit_with_job(ModPrepJob *job, LauncherModel *m, const char *path)
{
    const ModProviderTable *p = m->mod_provider;
    // With no provider or no commit callback there is nothing to commit, so PLAY goes straight to
    // the launch.
    if (!p || !p->commit)
        return Outcome::Launch;
    pvs_mods_rows_changed(); // a commit may change what the provider lists
    // While in_game is set, even an asynchronous provider is committed on the calling thread.
    if (m->in_game || !async_provider(p))
        return commit_now(job, p, path) ? Outcome::Launch : Outcome::Fail;
    if (p->prepare && p->prepare_context) {
        void *ctx = nullptr;
        // The begin step is skipped when no context could be made, and the run needs both.
        if (!pvs_modprep_host_context(job, p, &ctx) || !pvs_modprep_begin(job, p, path, ctx))
            return Outcome::Fail;
        int r = pvs_modprep_run(job, p, path, true);
        return r == 1 ? Outcome::Launch : r == 2 ? Outcome::Wait : Outcome::Fail;
    }
    // pvs_modprep_complete reads this flag to tell a run started by PLAY from one that only
    // prepares.
    job->launch_when_done = true;
    if (pvs_modprep_start(job, p->commit, p->error, p->context, path, p->prepare_with_progress))
        return Outcome::Wait;
    return Outcome::Fail;
}

// PLAY outside the frame loop: the Mods page's own commit.
void commit_outside_loop(LauncherModel *m)
{
    if (pvs_page_mods_commit(m))
        m->action = PVS_MODEL_ACTION_LAUNCH;
}

} // namespace

extern "C" void pvs_play_commit(LauncherModel *m)
{
    if (!m)
        return;
    ModPrepJob *job = pvs_modprep_current();
    if (!job) {
        commit_outside_loop(m);
        return;
    }
    // The record belongs to the current run until pvs_modprep_complete clears busy, so PLAY has no
    // effect before then.
    if (job->busy)
        return;
    // The failure text below prefers error over worker_error, so a leftover error would hide the
    // new cause.
    job->raised = false;
    job->error[0] = '\0';
    const char *path = pvs_selected_file(m);
    switch (commit_with_job(job, m, path ? path : "")) {
    case Outcome::Launch:
        m->mods_status[0] = '\0';
        m->action = PVS_MODEL_ACTION_LAUNCH;
        break;
    case Outcome::Wait:
        break;
    case Outcome::Fail:
        show_failure(m, job->error[0] ? job->error : job->worker_error);
        break;
    }
}

bool pvs_modprep_complete(ModPrepJob *job, LauncherModel *m, bool closing)
{
    if (!job->busy || !job->done)
        return false;
    // Joining comes before busy is cleared: assigning a new thread over a joinable one would
    // terminate the program.
    if (job->worker.joinable())
        job->worker.join();
    job->busy = false;
    if (closing)
        return true;
    // Cancel is tested before ok, so a run that succeeded after the request still does not launch.
    if (job->cancel) {
        put(job->error, kCanceled);
        show_failure(m, job->error);
    } else if (job->ok) {
        m->mods_status[0] = '\0';
        if (job->launch_when_done)
            m->action = PVS_MODEL_ACTION_LAUNCH;
    } else {
        show_failure(m, job->error[0] ? job->error : job->worker_error);
    }
    return true;
}

void pvs_modprep_speculate(ModPrepJob *job, LauncherModel *m, bool ui_idle)
{
    const ModProviderTable *p = m->mod_provider;
    if (job->busy || m->action != PVS_MODEL_ACTION_NONE || !m->file_chosen || m->job_busy || netplay_page(m->page) ||
        !ui_idle || m->in_game)
        return;
    // A provider that offers only commit is left to PLAY; speculation needs the separate prepare
    // step.
    if (!p || !async_provider(p) || !p->commit || !p->prepare || !p->prepare_context)
        return;
    const char *path = pvs_selected_file(m);
    if (!path || !path[0])
        return;
    bool same = job->begun && job->provider == p && job->prepared_path == path;
    // Without this stop, a failed preparation would be repeated every idle frame and keep
    // switching to the Mods page.
    if (same && job->raised)
        return;
    void *ctx = nullptr;
    if (!pvs_modprep_host_context(job, p, &ctx)) {
        pvs_modprep_begin(job, p, path, nullptr);
        job->raised = true;
        show_failure(m, job->error);
        return;
    }
    // The same file with a different context is prepared again.
    if (same && job->prepare_ctx == ctx)
        return;
    if (!pvs_modprep_begin(job, p, path, ctx)) {
        job->raised = true;
        show_failure(m, job->error);
        return;
    }
    // Result 2 needs no action here, since pvs_modprep_complete picks up the armed worker.
    int r = pvs_modprep_run(job, p, path, false);
    if (r == 1) {
        m->mods_status[0] = '\0';
    } else if (r == 3) {
        job->raised = true;
        show_failure(m, job->error);
    }
}
