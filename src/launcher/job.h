/* The launcher's one background job: the shared record, its thread, the
 * progress hand-over under one lock, the per-frame poll that turns a finished
 * job into model state, and the starters. */
#ifndef ORVANE_LAUNCHER_JOB_H
#define ORVANE_LAUNCHER_JOB_H

#include <stdbool.h>
#include <stdint.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PVS_JOB_PREPARE = 0,
    PVS_JOB_REBUILD = 1,
    PVS_JOB_TOOLCHAIN = 2,
    PVS_JOB_PGO = 3,
    PVS_JOB_FMV_TIMING = 4,
    PVS_JOB_BIOS = 5,
};

typedef struct LauncherJob {
    LauncherModel *model;   /* owner; cleared when the poll has taken the result */
    char input_path[512];
    char output_path[512];  /* result path; the toolchain job writes "ok" */
    char message[256];
    char progress_text[256];
    char toolchain_zip[512];
    float progress;         /* -1 indeterminate */
    int32_t kind;
    int32_t mode;           /* toolchain: 0 from zip, 1 download, 2 update */
    int32_t ok;
    int32_t finished;
    int32_t dirty;
} LauncherJob;

/* The process-wide record (read it only under the job lock or when no job
 * runs). */
LauncherJob *pvs_job_record(void);

/* Progress function handed to the callbacks; returns 0 once the job was
 * asked to stop, else 1. */
int pvs_job_progress(void *job, float fraction, const char *text);
/* Runs the callback of the record's kind and marks it finished. */
void pvs_job_thread(LauncherJob *job);
/* Starts the thread on the record. */
bool pvs_job_start_thread(LauncherModel *m);
/* Once per frame while code generation is offered and the setup modal is
 * open or a job is busy. */
void pvs_job_poll(LauncherModel *m);
/* Waits until a running job's thread has ended and detaches the record from
 * m, so its result never reaches a later model. Called when a launcher run
 * ends. */
void pvs_job_release_model(LauncherModel *m);

/* Asks m's running job to stop: its progress function returns 0 from now
 * on and pvs_job_cancel_requested turns true. The generator, the toolchain
 * download and unpacking end their child processes at once, put back what
 * they changed and fail with "Cancelled."; a host callback stops at its
 * next progress report. */
void pvs_job_cancel(LauncherModel *m);
/* True when m's running job can be asked to stop (every kind but a prepare
 * callback without progress). */
bool pvs_job_cancellable(const LauncherModel *m);
/* True once the job whose record a callback was handed was asked to stop
 * (false for anything but the job record). */
bool pvs_job_cancel_requested(const void *job);

/* Starters. */
void pvs_prepare_start(LauncherModel *m, const char *path);
void pvs_rebuild_start(LauncherModel *m);
void pvs_toolchain_install(LauncherModel *m);
void pvs_pgo_start(LauncherModel *m);
void pvs_fmv_timing_start(LauncherModel *m);
void pvs_bios_prepare_job_start(LauncherModel *m);
void pvs_bios_prepare_start(LauncherModel *m);
void pvs_bios_switch_undo(LauncherModel *m);

/* Test seam: when set, the next thread starts fail as the system call would. */
void pvs_job_fail_thread_start(int fail);

#ifdef __cplusplus
}
#endif
#endif
