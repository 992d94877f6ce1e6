/* The background job: one record shared by the UI thread and one job thread
 * under one lock. The thread runs the host callback of the record's kind; the
 * per-frame poll copies progress into the model and turns the finished job
 * into status texts, selected files and follow-up actions. */
#include "launcher/job.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "launcher/job_internal.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/rom_select.h"
#include "platform/posix/crash_layer.h"

/* The callbacks of the running job, copied from the model by the starter
 * before the thread starts, so the thread never reads the model. */
typedef struct JobCallbacks {
    /* The one callback here called without a progress function. run_prepare uses it when
       generate_cb is null, and a job running it does not count as cancellable. */
    LauncherPrepareFn prepare_cb;
    LauncherGenerateFn generate_cb;
    LauncherJobFn rebuild_cb;
    LauncherToolchainInstallFn toolchain_install_cb;
    LauncherJobFn pgo_cb;
    LauncherJobFn fmv_timing_cb;
    LauncherBiosPrepareFn bios_prepare_cb;
} JobCallbacks;

/* Passed to the job thread and reused by job after job. A job's model field names the launcher
   model that owns it and becomes null once the result is taken, the model is released or the
   thread fails to start. */
static LauncherJob g_job;
/* Written by job_fill after the previous thread has been joined, so the running thread and
   pvs_job_cancellable see the set the job started with even if the model's callbacks change later. */
static JobCallbacks g_callbacks;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_t g_thread;
/* Set while g_thread holds a handle that has not been joined. A pthread handle may be joined just
   once, so join_previous clears this together with the join. */
static int g_thread_live;
static int g_fail_thread_start;
/* Raised by pvs_job_cancel and lowered by the next job_fill. It keeps its value after the job
   ends, so a cancel can still be asked about then. */
static int g_cancel; /* under g_lock */

/* Hands out the shared record without taking the lock. The output path and message belong to the
   thread until finished is set. */
LauncherJob *pvs_job_record(void)
{
    return &g_job;
}

void pvs_job_fail_thread_start(int fail)
{
    g_fail_thread_start = fail;
}

/* Called by the callbacks on the job thread. It leaves the report in the record and raises dirty
   for the poll to pick up, so of two reports between polls just the later fraction is shown. Null
   or empty text keeps the previous text. The result is 0 once a cancel was requested, otherwise 1. */
int pvs_job_progress(void *job, float fraction, const char *text)
{
    LauncherJob *j = (LauncherJob *)job;
    if (!j)
        return 1;
    pthread_mutex_lock(&g_lock);
    j->progress = fraction;
    if (text && text[0])
        pvs_copy_text(j->progress_text, sizeof j->progress_text, text);
    j->dirty = 1;
    /* The cancel flag belongs to the shared record, so a report made for a different record is
       told to go on. */
    int go_on = !(j == &g_job && g_cancel);
    pthread_mutex_unlock(&g_lock);
    return go_on;
}

/* Prefers the generate callback, which can report progress and be stopped, over the plain prepare
   one. With neither set the job fails with a message. */
static int run_prepare(LauncherJob *j, const JobCallbacks *cb)
{
    if (cb->generate_cb)
        return cb->generate_cb(j->input_path, j->output_path, (int)sizeof j->output_path, j->message,
                               (int)sizeof j->message, pvs_job_progress, j);
    if (cb->prepare_cb)
        return cb->prepare_cb(j->input_path, j->output_path, (int)sizeof j->output_path, j->message,
                              (int)sizeof j->message);
    pvs_copy_text(j->message, sizeof j->message, "No prepare callback.");
    return 0;
}

static int run_progress_form(LauncherJob *j, LauncherJobFn fn, const char *missing)
{
    if (!fn) {
        pvs_copy_text(j->message, sizeof j->message, missing);
        return 0;
    }
    return fn(j->input_path, j->output_path, (int)sizeof j->output_path, j->message, (int)sizeof j->message,
              pvs_job_progress, j);
}

/* Returns the callback's own result, nonzero for success. A missing callback leaves its reason in
   the message and returns 0, so it reaches the user by the same path as a failed job. Unknown
   kinds run as a prepare. */
static int run_kind(LauncherJob *j, const JobCallbacks *cb)
{
    switch (j->kind) {
    case PVS_JOB_REBUILD:
        return run_progress_form(j, cb->rebuild_cb, "No rebuild callback.");
    case PVS_JOB_TOOLCHAIN:
        if (!cb->toolchain_install_cb) {
            pvs_copy_text(j->message, sizeof j->message, "No toolchain ensure callback.");
            return 0;
        }
        /* An empty zip path becomes NULL. The starter fills the path for mode 0 and leaves it
           empty for the download modes. */
        return cb->toolchain_install_cb(j->mode, j->toolchain_zip[0] ? j->toolchain_zip : NULL, j->message,
                                        (int)sizeof j->message, pvs_job_progress, j);
    case PVS_JOB_PGO:
        return run_progress_form(j, cb->pgo_cb, "No PGO optimize callback.");
    case PVS_JOB_FMV_TIMING:
        return run_progress_form(j, cb->fmv_timing_cb, "No FMV timing optimize callback.");
    case PVS_JOB_BIOS:
        if (!cb->bios_prepare_cb) {
            pvs_copy_text(j->message, sizeof j->message, "No BIOS prepare callback.");
            return 0;
        }
        return cb->bios_prepare_cb(j->input_path, j->message, (int)sizeof j->message, pvs_job_progress, j);
    default:
        return run_prepare(j, cb);
    }
}

/* Runs the job to its end on the calling thread. The callback runs without the lock, since its
   progress reports take the same lock and would otherwise deadlock. */
void pvs_job_thread(LauncherJob *job)
{
    if (!job)
        return;
    job->ok = 0;
    job->output_path[0] = '\0';
    job->message[0] = '\0';
    JobCallbacks cb = g_callbacks;
    int ok = run_kind(job, &cb) != 0;
    /* The callbacks fill these buffers themselves, so the last byte is forced to zero before the
       texts are copied as strings. */
    job->output_path[sizeof job->output_path - 1] = '\0';
    job->message[sizeof job->message - 1] = '\0';
    /* The install callback has no output parameter, so a success gets a fixed word to leave the
       output path non-empty. */
    if (job->kind == PVS_JOB_TOOLCHAIN && ok)
        pvs_copy_text(job->output_path, sizeof job->output_path, "ok");
    /* finished is set last and under the lock. A poll that sees it therefore also sees the final
       ok, output path and message. */
    pthread_mutex_lock(&g_lock);
    job->ok = ok;
    job->finished = 1;
    pthread_mutex_unlock(&g_lock);
}

static void *thread_main(void *arg)
{
    plat_crash_thread_enter();
    pvs_job_thread((LauncherJob *)arg);
    return NULL;
}

/* Blocks until the thread's callback has returned. Must be called without g_lock, because the
   thread needs that lock to report progress and to finish. */
static void join_previous(void)
{
    if (g_thread_live) {
        pthread_join(g_thread, NULL);
        g_thread_live = 0;
    }
}

/* Expects a record already filled by job_fill. When the thread cannot be started, the busy flag,
   the title and the record's owner are taken back, so the poll does not wait for a job that never
   ran. */
bool pvs_job_start_thread(LauncherModel *m)
{
    join_previous();
    int rc = g_fail_thread_start ? -1 : pthread_create(&g_thread, NULL, thread_main, &g_job);
    if (rc != 0) {
        pthread_mutex_lock(&g_lock);
        g_job.model = NULL;
        pthread_mutex_unlock(&g_lock);
        m->job_busy = 0;
        pvs_copy_text(m->job_message, sizeof m->job_message, "Failed to start prepare thread.");
        m->job_title[0] = '\0';
        return false;
    }
    g_thread_live = 1;
    return true;
}

/* Detaches a model from its job, waiting for the thread to end first. It raises no cancel itself,
   so the wait lasts as long as the callback runs. The unread result is dropped, and a model that
   does not own the job is left alone. */
void pvs_job_release_model(LauncherModel *m)
{
    pthread_mutex_lock(&g_lock);
    int mine = m && g_job.model == m;
    pthread_mutex_unlock(&g_lock);
    if (!mine)
        return;
    join_previous();
    pthread_mutex_lock(&g_lock);
    g_job.model = NULL;
    pthread_mutex_unlock(&g_lock);
    m->job_busy = 0;
}

/* Merely raises the flag: the callback learns of it from its next progress report, and the model
   stays busy until the poll collects the result. A job that has already finished keeps its result. */
void pvs_job_cancel(LauncherModel *m)
{
    pthread_mutex_lock(&g_lock);
    if (m && g_job.model == m && !g_job.finished)
        g_cancel = 1;
    pthread_mutex_unlock(&g_lock);
}

bool pvs_job_cancellable(const LauncherModel *m)
{
    pthread_mutex_lock(&g_lock);
    /* Every callback but the plain prepare one is handed the progress
     * function, whose 0 asks it to stop. */
    bool yes = m && m->job_busy && g_job.model == m &&
               (g_job.kind != PVS_JOB_PREPARE || g_callbacks.generate_cb != NULL);
    pthread_mutex_unlock(&g_lock);
    return yes;
}

bool pvs_job_cancel_requested(const void *job)
{
    if (job != &g_job)
        return false;
    pthread_mutex_lock(&g_lock);
    bool yes = g_cancel != 0;
    pthread_mutex_unlock(&g_lock);
    return yes;
}

/* Common start: fills the record and the model's job fields; the caller
 * adds what its kind needs, then starts the thread. */
static void job_fill(LauncherModel *m, int kind, const char *input, const char *heading, const char *status)
{
    /* The old thread must be gone before the record is cleared, since it writes to the same
       memory. */
    join_previous();
    pthread_mutex_lock(&g_lock);
    memset(&g_job, 0, sizeof g_job);
    g_cancel = 0;
    pthread_mutex_unlock(&g_lock);
    g_job.model = m;
    g_job.kind = kind;
    /* A negative fraction means none is known. The poll copies fractions from 0 up, so the model
       stays at -1 until the callback reports a real one. */
    g_job.progress = -1.0f;
    pvs_copy_text(g_job.input_path, sizeof g_job.input_path, input ? input : "");
    g_callbacks = (JobCallbacks){m->prepare_cb, m->generate_cb,   m->rebuild_cb,     m->toolchain_install_cb,
                                 m->pgo_cb,     m->fmv_timing_cb, m->bios_prepare_cb};
    m->job_busy = 1;
    m->job_pulse = 0.0f;
    m->job_fraction = -1.0f;
    m->job_message[0] = '\0';
    /* NULL keeps the heading already shown, as a rebuild does, while an empty string clears it, as
       a prepare does. */
    if (heading)
        pvs_copy_text(m->job_heading, sizeof m->job_heading, heading);
    pvs_copy_text(m->job_title, sizeof m->job_title, status ? status : "");
}

bool pvs_job_begin(LauncherModel *m, int kind, const char *input, const char *heading, const char *status)
{
    job_fill(m, kind, input, heading, status);
    return pvs_job_start_thread(m);
}

const char *pvs_job_text_or(const char *text, const char *fallback)
{
    return text && text[0] ? text : fallback;
}

void pvs_job_remember(LauncherModel *m)
{
    pvs_remember_paths(m);
}


/* Makes a BIOS switch final by dropping the kept previous path. Does nothing when no switch is
   pending, so it may be called after any successful job. */
void pvs_job_forget_prev_bios(LauncherModel *m)
{
    if (!m->bios_prev_kept)
        return;
    m->bios_prev_kept = 0;
    m->bios_prev_path[0] = '\0';
    m->bios_pending_path[0] = '\0';
    pvs_job_remember(m);
}

/* The counterpart of pvs_job_forget_prev_bios: puts the previous BIOS path back after a failed
   job. Clearing bios_prev_kept makes a second call do nothing. */
void pvs_bios_switch_undo(LauncherModel *m)
{
    if (!m || !m->bios_prev_kept)
        return;
    pvs_copy_text(m->prefs.bios_path, sizeof m->prefs.bios_path, m->bios_prev_path);
    m->bios_prev_kept = 0;
    m->bios_prev_path[0] = '\0';
    m->bios_pending_path[0] = '\0';
    pvs_job_refresh_bios(m);
    pvs_job_remember(m);
}

void pvs_prepare_start(LauncherModel *m, const char *path)
{
    if (!m || m->job_busy || (!m->generate_cb && !m->prepare_cb) || !path || !path[0])
        return;
    /* The acceptance test below looks at the model's selected file, so the requested path has to
       be selected first. */
    if (!m->file_chosen || strcmp(m->file_path, path) != 0)
        pvs_select_file(m, path);
    /* Only the dump the game is built from goes to the preparation. */
    if (!pvs_rom_accepted(m)) {
        char text[sizeof m->job_message];
        snprintf(text, sizeof text, "Select a verified %s first.",
                 m->media_word && m->media_word[0] ? m->media_word : "ROM");
        pvs_copy_text(m->job_message, sizeof m->job_message, text);
        return;
    }
    pvs_job_remember(m);
    char input[512];
    pvs_copy_text(input, sizeof input, path);
    pvs_job_begin(m, PVS_JOB_PREPARE, input, "", pvs_job_text_or(m->prepare_status_text, "Preparing disc image…"));
}

/* Does not look at job_busy. finish_prepare calls it from inside the poll, after the flag has been
   cleared. A missing callback is reported by the job itself. */
void pvs_rebuild_start(LauncherModel *m)
{
    if (!m)
        return;
    pvs_job_begin(m, PVS_JOB_REBUILD, m->file_path, NULL, pvs_job_text_or(m->building_text, "Building game…"));
}

void pvs_pgo_start(LauncherModel *m)
{
    if (!m || m->job_busy || !m->pgo_cb)
        return;
    /* The popup is closed before the file test, so it goes away even when the answer is just a
       message asking for a disc image. */
    m->popup_pgo = 0;
    if (!m->file_chosen || !m->file_path[0]) {
        pvs_copy_text(m->job_message, sizeof m->job_message, "Select a disc image before optimizing FMV.");
        return;
    }
    pvs_job_begin(m, PVS_JOB_PGO, m->file_path, "Optimize FMV Playback",
              pvs_job_text_or(m->pgo_status_text, "Optimizing FMV (instrument → train → rebuild)…"));
}

void pvs_fmv_timing_start(LauncherModel *m)
{
    if (!m || m->job_busy || !m->fmv_timing_cb)
        return;
    m->popup_fmv_timing = 0;
    if (!m->file_chosen || !m->file_path[0]) {
        pvs_copy_text(m->job_message, sizeof m->job_message, "Select a disc image before applying FMV timing.");
        return;
    }
    pvs_job_begin(m, PVS_JOB_FMV_TIMING, m->file_path, "Apply FMV Timing Opt",
              pvs_job_text_or(m->fmv_status_text, "Regenerating sources and rebuilding…"));
}

/* Asks the host's check callback only when the model does not already know of a toolchain. */
static int toolchain_found(LauncherModel *m)
{
    return m->toolchain_present || (m->toolchain_check_cb && m->toolchain_check_cb());
}

/* Moves setup on at once when no toolchain is offered or one is found with no update wanted;
   otherwise starts an install. Mode 0 installs from the chosen zip, 1 downloads, 2 downloads an
   update. With an update available, keep-current off and automatic download on, update is 1 and
   mode becomes 2; with automatic download off and a zip chosen, mode is 0. */
void pvs_toolchain_install(LauncherModel *m)
{
    if (!m || m->job_busy)
        return;
    if (!m->toolchain_offered) {
        m->toolchain_present = 1;
        m->setup_step = 1;
        return;
    }
    int update = m->toolchain_update_available && !m->toolchain_keep_current;
    const char *heading = update ? "Updating build tools…" : "Installing build tools…";
    const char *download_text = update ? "Downloading toolchain update…" : "Downloading portable cmake/clang…";
    int download_mode = update ? 2 : 1;
    if (!update && toolchain_found(m)) {
        m->toolchain_present = 1;
        m->setup_step = 1;
        m->job_message[0] = '\0';
        pvs_copy_text(m->job_title, sizeof m->job_title, "Using existing portable toolchain.");
        return;
    }
    if (!m->toolchain_install_cb) {
        pvs_copy_text(m->job_message, sizeof m->job_message, "Toolchain install is not available in this build.");
        return;
    }
    if (!m->toolchain_auto_download && !m->toolchain_zip_path[0]) {
        pvs_copy_text(m->job_message, sizeof m->job_message,
                      "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    int mode = m->toolchain_auto_download ? download_mode : 0;
    char zip[512];
    pvs_copy_text(zip, sizeof zip, mode == 0 ? m->toolchain_zip_path : "");
    const char *status = mode == 0 ? "Installing toolchain from zip…" : download_text;
    /* pvs_job_begin does not fit here: job_fill wipes the record, so mode and zip path must be
       added after it and before the thread starts. */
    job_fill(m, PVS_JOB_TOOLCHAIN, "", heading, status);
    g_job.mode = mode;
    pvs_copy_text(g_job.toolchain_zip, sizeof g_job.toolchain_zip, zip);
    pvs_job_start_thread(m);
}

/* What the poll takes from a finished record. */
typedef struct JobResult {
    /* A private copy, so that the finishing steps run without the lock and may start a new job,
       which clears the shared record. */
    int ok;
    int kind;
    char output[512];
    char message[256];
} JobResult;

/* Copies fresh progress into the model; true with the result taken when the
 * job of this model has finished. */
static bool take_progress_and_result(LauncherModel *m, JobResult *r)
{
    pthread_mutex_lock(&g_lock);
    bool mine = g_job.model == m;
    if (mine && g_job.dirty) {
        if (g_job.progress >= 0.0f)
            m->job_fraction = g_job.progress;
        /* Progress text replaces the title, so the start status stays visible until the callback
           sends its first text. */
        if (g_job.progress_text[0])
            pvs_copy_text(m->job_title, sizeof m->job_title, g_job.progress_text);
        g_job.dirty = 0;
    }
    if (!mine || !g_job.finished) {
        pthread_mutex_unlock(&g_lock);
        return false;
    }
    r->ok = g_job.ok;
    r->kind = g_job.kind;
    pvs_copy_text(r->output, sizeof r->output, g_job.output_path);
    pvs_copy_text(r->message, sizeof r->message, g_job.message);
    /* Giving up ownership makes the result a one-time thing: a later poll or release by this model
       no longer matches the record. */
    g_job.model = NULL;
    pthread_mutex_unlock(&g_lock);
    /* The thread has already set finished, so this join waits just for its last few instructions. */
    join_previous();
    return true;
}

static void set_failure(LauncherModel *m, const char *message, const char *fallback)
{
    m->job_title[0] = '\0';
    pvs_copy_text(m->job_message, sizeof m->job_message, pvs_job_text_or(message, fallback));
}

/* Sets the setup step itself and has no tail. Success also clears both update flags, so the next
   install request does not take the update path again. */
static void finish_toolchain(LauncherModel *m, const JobResult *r)
{
    m->job_heading[0] = '\0';
    if (!r->ok) {
        set_failure(m, r->message, "Toolchain install failed.");
        return;
    }
    m->toolchain_present = 1;
    m->toolchain_update_available = 0;
    m->toolchain_keep_current = 0;
    m->setup_step = 1;
    m->job_message[0] = '\0';
    pvs_copy_text(m->job_title, sizeof m->job_title, "Build tools ready — continue with BIOS and disc.");
}

static void finish_bios(LauncherModel *m, const JobResult *r)
{
    m->job_heading[0] = '\0';
    if (r->ok) {
        pvs_job_forget_prev_bios(m);
        pvs_job_refresh_bios(m);
        m->job_message[0] = '\0';
        pvs_copy_text(m->job_title, sizeof m->job_title, pvs_job_text_or(m->bios_ready_text, "BIOS ready."));
        return;
    }
    /* The undo comes before the failure texts, so that the title and message set last are those of
       the failure. */
    pvs_bios_switch_undo(m);
    set_failure(m, r->message, "BIOS prepare failed.");
}

/* Rebuild, PGO and FMV timing; true when the tail should run. */
static bool finish_build(LauncherModel *m, const JobResult *r)
{
    static const char *const done_default[] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
    static const char *const restart_text[] = {"Build complete — restarting…", "FMV optimize complete — restarting…",
                                               "FMV timing applied — restarting…"};
    static const char *const failed_text[] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
    /* One index picks all the texts of a kind: a PGO job gives 1, hence "FMV optimize complete."
       or "FMV optimize failed." when the host or callback supplies no text. */
    int i = r->kind == PVS_JOB_REBUILD ? 0 : r->kind == PVS_JOB_PGO ? 1 : 2;
    const char *done = i == 0 ? m->built_text : i == 1 ? m->pgo_done_text : m->fmv_done_text;
    /* Success needs an output path too: a callback that returns nonzero but leaves the path empty
       is treated as failed. */
    if (!r->ok || !r->output[0]) {
        pvs_bios_switch_undo(m);
        set_failure(m, r->message, failed_text[i]);
        return true;
    }
    pvs_copy_text(m->output_path, sizeof m->output_path, r->output);
    pvs_job_forget_prev_bios(m);
    m->job_from_setup = 0;
    pvs_job_remember(m);
    m->output_ready = 1;
    pvs_copy_text(m->job_title, sizeof m->job_title, pvs_job_text_or(done, done_default[i]));
    m->job_message[0] = '\0';
    /* The restart title replaces even a completion text supplied by the host. */
    if (m->restart_after_build) {
        pvs_copy_text(m->job_title, sizeof m->job_title, restart_text[i]);
        m->action = 3;
    }
    return false;
}

/* Prepare (and any unknown kind); true when the tail should run. */
static bool finish_prepare(LauncherModel *m, const JobResult *r)
{
    if (!r->ok || !r->output[0]) {
        pvs_bios_switch_undo(m);
        set_failure(m, r->message, "Disc prepare failed.");
        return true;
    }
    pvs_select_file(m, r->output);
    m->job_message[0] = '\0';
    /* The chained build keeps job_from_setup and the previous BIOS path. If that build fails,
       finish_build can still undo the switch and the tail can reopen setup. */
    if (m->build_after_prepare && m->rebuild_cb) {
        pvs_copy_text(m->job_title, sizeof m->job_title,
                      pvs_job_text_or(m->prepared_text, "Sources ready — starting build…"));
        pvs_rebuild_start(m);
        return false;
    }
    pvs_job_forget_prev_bios(m);
    m->job_from_setup = 0;
    m->output_ready = 1;
    pvs_copy_text(m->job_title, sizeof m->job_title, pvs_job_text_or(m->prepared_text, "Disc ready."));
    return false;
}

/* Called once per frame; does nothing while no job is busy. It collects progress, and when the job
   has ended hands the result to the finisher of its kind. */
void pvs_job_poll(LauncherModel *m)
{
    if (!m || !m->job_busy)
        return;
    /* A repeating 0 to 1 ramp that needs no progress from the job; at 0.02 a call it wraps after
       about fifty polls. */
    m->job_pulse += 0.02f;
    if (m->job_pulse > 1.0f)
        m->job_pulse = 0.0f;
    JobResult r;
    if (!take_progress_and_result(m, &r))
        return;
    /* Cleared before the finishers run, because finish_prepare may start a rebuild that sets it
       again. Clearing it afterwards would leave that new job unpolled. */
    m->job_busy = 0;
    m->job_fraction = -1.0f;
    bool tail;
    switch (r.kind) {
    case PVS_JOB_TOOLCHAIN:
        finish_toolchain(m, &r);
        return;
    case PVS_JOB_BIOS:
        finish_bios(m, &r);
        tail = true;
        break;
    case PVS_JOB_REBUILD:
    case PVS_JOB_PGO:
    case PVS_JOB_FMV_TIMING:
        tail = finish_build(m, &r);
        break;
    default:
        tail = finish_prepare(m, &r);
        break;
    }
    if (!tail)
        return;
    /* Reached after a BIOS job or a failed build or prepare. Setup reopens when the job came from
       it or the model asks for it after jobs; the origin mark is then dropped so it does not
       affect the next job. */
    if (m->job_from_setup || m->setup_after_job) {
        m->setup_flow_open = 1;
        m->setup_step = 1;
    }
    m->job_from_setup = 0;
}
