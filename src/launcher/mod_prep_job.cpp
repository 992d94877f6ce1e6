// The mod preparation record: its guarded provider calls, the worker thread
// and its progress reports.
#include "launcher/model_internal.h"
#include "launcher/play_prepare.h"
#include "platform/posix/crash_layer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Runs one mod operation for the launcher on a worker thread and carries its outcome back in a
// shared ModPrepJob. Control goes from pvs_modprep_begin, which records the request, to
// pvs_modprep_run, which asks the provider to prepare and hands the commit to pvs_modprep_start.
// That only arms the job; pvs_modprep_spawn_worker creates the thread later. Provider exceptions
// are caught on both sides and turned into text in error or worker_error. The job's lock guards
// the progress fraction and text, and cancel is a flag the provider learns of through the progress
// callback's return value.
ModPrepJob *g_current = nullptr;

const char kFailed[] = "The mod operation failed.";
const char kCallbackRaised[] = "The mod preparation callback raised an exception.";
const char kWorkerRaised[] = "The mod operation raised an exception.";

// Copies text into dst, cut to fit and always terminated.
template <size_t N> void put(char (&dst)[N], const char *text)
{
    pvs_copy_text(dst, N, text);
}

// The text of a standard exception, or the default when it has none.
template <size_t N> void put_exception(char (&dst)[N], const std::exception &e)
{
    const char *what = e.what();
    put(dst, what && what[0] ? what : kFailed);
}

// The provider's error text, copied at once (it is valid only until the
// next provider call), or the default when there is none.
template <size_t N> void put_provider_error(char (&dst)[N], ModErrorOp error_op, void *ctx)
{
    const char *text = error_op ? error_op(ctx) : nullptr;
    put(dst, text && text[0] ? text : kFailed);
}

} // namespace

ModPrepJob *pvs_modprep_current()
{
    return g_current;
}

void pvs_modprep_set_current(ModPrepJob *job)
{
    g_current = job;
}

bool pvs_modprep_host_context(ModPrepJob *job, const ModProviderTable *provider, void **out)
{
    try {
        *out = provider->prepare_context(provider->context);
        return true;
    } catch (const std::exception &e) {
        put_exception(job->error, e);
    } catch (...) {
        put(job->error, kCallbackRaised);
    }
    job->raised = true;
    return false;
}

bool pvs_modprep_begin(ModPrepJob *job, const ModProviderTable *provider, const char *rom_path, void *prepare_ctx)
{
    try {
        job->provider = provider;
        job->prepared_path = rom_path ? rom_path : "";
        job->prepare_ctx = prepare_ctx;
        // Set after the path copy, which can throw, so a failed copy does not mark the job as
        // begun.
        job->begun = true;
        job->raised = false;
        return true;
    } catch (const std::exception &e) {
        put_exception(job->error, e);
    } catch (...) {
        put(job->error, kFailed);
    }
    return false;
}

// Returns 1 when prepare itself answers 1 and no worker is needed, 2 when the commit was armed,
// and 3 on failure with the text in job->error. An exception also sets raised, which tells it
// apart from an ordinary provider error.
int pvs_modprep_run(ModPrepJob *job, const ModProviderTable *provider, const char *rom_path, bool launch)
{
    job->error[0] = '\0';
    try {
        int r = provider->prepare(provider->context, rom_path);
        if (r == 1)
            return 1;
        if (r != 0) {
            put_provider_error(job->error, provider->error, provider->context);
            return 3;
        }
        job->launch_when_done = launch;
        if (pvs_modprep_start(job, provider->commit, provider->error, provider->context, rom_path,
                              provider->prepare_with_progress))
            return 2;
        // A refused start names no reason of its own.
        if (!job->error[0])
            put(job->error, job->worker_error[0] ? job->worker_error : kFailed);
        return 3;
    } catch (const std::exception &e) {
        put_exception(job->error, e);
    } catch (...) {
        put(job->error, kCallbackRaised);
    }
    job->raised = true;
    return 3;
}

bool pvs_modprep_start(ModPrepJob *job, ModCommitOp commit_op, ModErrorOp error_op, void *provider_ctx,
                       const char *rom_path, ModProgressOp progress_op)
{
    // A commit operation is required even when a progress operation is given and would be run
    // instead.
    if (job->busy || !commit_op)
        return false;
    try {
        job->commit_op = commit_op;
        job->error_op = error_op;
        job->progress_op = progress_op;
        job->provider_ctx = provider_ctx;
        job->rom_path = rom_path ? rom_path : "";
    } catch (const std::exception &e) {
        put_exception(job->worker_error, e);
        return false;
    } catch (...) {
        put(job->worker_error, kFailed);
        return false;
    }
    job->cancel = false;
    {
        std::lock_guard<std::mutex> hold(job->lock);
        job->progress = -1.0f;
        job->progress_text[0] = '\0';
    }
    // Cleared once the copies have succeeded, because pvs_modprep_run reads this text to explain a
    // refused start.
    job->worker_error[0] = '\0';
    job->ok = false;
    job->done = false;
    job->busy = true;
    job->start_requested = true;
    return true;
}

void pvs_modprep_spawn_worker(ModPrepJob *job)
{
    if (!job->start_requested)
        return;
    job->start_requested = false;
    try {
        job->worker = std::thread(pvs_modprep_worker_body, job);
    } catch (const std::exception &e) {
        put_exception(job->worker_error, e);
        // No worker will run, so the job is finished here; ok is still false from
        // pvs_modprep_start.
        job->done = true;
    }
}

void pvs_modprep_worker_body(ModPrepJob *job)
{
    plat_crash_thread_enter();
    // An exception leaving a thread's function would terminate the process, so every kind is
    // caught here.
    try {
        int r = job->progress_op ? job->progress_op(job->provider_ctx, job->rom_path.c_str(), pvs_modprep_progress, job)
                                 : job->commit_op(job->provider_ctx, job->rom_path.c_str());
        // Nonzero means success here, unlike prepare, where 0 is the answer that leads on to the
        // commit.
        job->ok = r != 0;
        if (r == 0)
            put_provider_error(job->worker_error, job->error_op, job->provider_ctx);
    } catch (const std::exception &e) {
        job->ok = false;
        put_exception(job->worker_error, e);
    } catch (...) {
        job->ok = false;
        put(job->worker_error, kWorkerRaised);
    }
    job->done = true;
}

extern "C" int pvs_modprep_progress(void *opaque, float fraction, const char *text)
{
    auto *job = static_cast<ModPrepJob *>(opaque);
    if (!job || job->cancel)
        return 0;
    std::lock_guard<std::mutex> hold(job->lock);
    // -1 stands for no usable fraction: 0.5 is kept, while 1.5, -0.2 and NaN become -1. NaN needs
    // its own test because both comparisons are false for it.
    job->progress = (std::isnan(fraction) || fraction < 0.0f || fraction > 1.0f) ? -1.0f : fraction;
    put(job->progress_text, text);
    // Read again, since a cancel may arrive while this call waits for the lock.
    return job->cancel ? 0 : 1;
}

void pvs_modprep_destroy(ModPrepJob *job)
{
    if (!job)
        return;
    // Only the progress operation gets a callback that can report the cancel; a plain commit is
    // waited for until it ends.
    if (job->progress_op)
        job->cancel = true;
    // A thread cannot join itself, and joining a thread that is not joinable throws.
    if (job->worker.joinable() && job->worker.get_id() != std::this_thread::get_id())
        job->worker.join();
    job->rom_path.clear();
    job->rom_path.shrink_to_fit();
    job->prepared_path.clear();
}

extern "C" bool pvs_modprep_view(PvsModPrepView *out)
{
    ModPrepJob *job = g_current;
    if (!out || !job)
        return false;
    std::memset(out, 0, sizeof *out);
    out->busy = job->busy;
    out->worker_running = job->worker.joinable();
    out->cancellable = job->progress_op != nullptr;
    out->cancel_requested = job->cancel;
    out->close_after = job->close_after;
    // Held for both copies so the fraction and the text come from the same report.
    std::lock_guard<std::mutex> hold(job->lock);
    out->progress = job->progress;
    std::memcpy(out->progress_text, job->progress_text, sizeof out->progress_text);
    return true;
}

extern "C" void pvs_modprep_request_cancel(void)
{
    if (g_current && g_current->busy)
        g_current->cancel = true;
}
