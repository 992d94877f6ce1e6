/* PLAY: the mod choices committed through the mod provider for the file
 * about to be launched, either at once or through a preparation that may
 * continue on a worker thread with progress and cancellation. */
#ifndef ORVANE_LAUNCHER_PLAY_PREPARE_H
#define ORVANE_LAUNCHER_PLAY_PREPARE_H

#include <stdbool.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PLAY after the release patch step: launches (action 1) once the mods are
 * committed; a failure shows its text on the Mods page. */
void pvs_play_commit(LauncherModel *m);

/* What the preparing window shows, copied under the preparation's lock.
 * False when no preparation record exists. */
typedef struct PvsModPrepView {
    int32_t busy;             /* a worker run is armed or running */
    int32_t worker_running;   /* the worker thread exists */
    int32_t cancellable;      /* the run reports progress */
    int32_t cancel_requested;
    int32_t close_after;      /* the launcher closes when the run ends */
    float progress;           /* 0..1, or -1 for indeterminate */
    char progress_text[1024];
} PvsModPrepView;
bool pvs_modprep_view(PvsModPrepView *out);
/* The preparing window's Cancel. */
void pvs_modprep_request_cancel(void);

#ifdef __cplusplus
}

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "mods/mod_runtime.h"

typedef int (*ModCommitOp)(void *ctx, const char *rom_path);
typedef int (*ModProgressOp)(void *ctx, const char *rom_path, ModPrepareProgressFn progress, void *job);
typedef const char *(*ModErrorOp)(void *ctx);

/* One preparation record, owned by the frame loop while it runs. The worker
 * writes ok and worker_error, then done; the main thread reads them only
 * after seeing done, and joins the worker before reusing or destroying the
 * record. progress and progress_text are shared under lock. */
struct ModPrepJob {
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::mutex lock;
    float progress = -1.0f;
    char progress_text[1024] = {};
    bool busy = false;
    bool start_requested = false;
    std::atomic<bool> ok{false};
    ModCommitOp commit_op = nullptr;
    ModProgressOp progress_op = nullptr;
    ModErrorOp error_op = nullptr;
    void *provider_ctx = nullptr;
    std::string rom_path;
    char worker_error[1024] = {};
    const ModProviderTable *provider = nullptr;
    std::string prepared_path;
    void *prepare_ctx = nullptr;
    bool begun = false;
    bool launch_when_done = false;
    bool raised = false;
    char error[1024] = {};
    /* Set by the frame loop: a quit waits for the run to end. */
    bool close_after = false;
};

/* The record of the running frame loop (null outside it). */
ModPrepJob *pvs_modprep_current();
void pvs_modprep_set_current(ModPrepJob *job);

bool pvs_modprep_host_context(ModPrepJob *job, const ModProviderTable *provider, void **out);
bool pvs_modprep_begin(ModPrepJob *job, const ModProviderTable *provider, const char *rom_path, void *prepare_ctx);
/* 1 ready, 2 worker armed, 3 failed. */
int pvs_modprep_run(ModPrepJob *job, const ModProviderTable *provider, const char *rom_path, bool launch);
bool pvs_modprep_start(ModPrepJob *job, ModCommitOp commit_op, ModErrorOp error_op, void *provider_ctx,
                       const char *rom_path, ModProgressOp progress_op);
void pvs_modprep_spawn_worker(ModPrepJob *job);
void pvs_modprep_worker_body(ModPrepJob *job);
extern "C" int pvs_modprep_progress(void *job, float fraction, const char *text);
void pvs_modprep_destroy(ModPrepJob *job);

/* The frame loop's duties. */
/* Worker completion; true when the run ended this frame. closing: an action
 * is set or the loop is ending (only the join happens then). */
bool pvs_modprep_complete(ModPrepJob *job, LauncherModel *m, bool closing);
/* The speculative preparation after the frame was drawn; ui_idle: no
 * widget is active and no popup is open. */
void pvs_modprep_speculate(ModPrepJob *job, LauncherModel *m, bool ui_idle);
#endif
#endif
