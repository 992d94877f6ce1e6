/* What the job's units share among themselves. */
#ifndef ORVANE_LAUNCHER_JOB_INTERNAL_H
#define ORVANE_LAUNCHER_JOB_INTERNAL_H

#include <stdbool.h>

#include "launcher/job.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Common start: zeroes the record, fills it and the model's job fields (a
 * null heading leaves the model's heading as it is), starts the thread. */
bool pvs_job_begin(LauncherModel *m, int kind, const char *input, const char *heading, const char *status);

/* Model texts shared by the starters and the poll. */
const char *pvs_job_text_or(const char *text, const char *fallback);
void pvs_job_refresh_bios(LauncherModel *m);
void pvs_job_remember(LauncherModel *m);
/* Drops the BIOS kept from before the last switch (the switch now stands). */
void pvs_job_forget_prev_bios(LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
