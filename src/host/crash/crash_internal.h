/* Shared state of the crash-report files. */
#ifndef ORVANE_HOST_CRASH_INTERNAL_H
#define ORVANE_HOST_CRASH_INTERNAL_H

#include <stdio.h>

#include "host/crash/crash_report.h"

typedef struct CrashRecords {
    char fatal[512];
    int has_fatal;
    char game[64];
    char version[64];
    int signo; /* the signal that ends the process on the signal path, else 0 */
} CrashRecords;

extern CrashRecords g_crash;

/* What the report and the minidump share: threads, modules, the system. */
typedef struct CrashFacts {
    PlatThread threads[PLAT_THREAD_MAX];
    int nthreads;
    PlatModule modules[PLAT_MODULE_MAX];
    int nmodules;
    PlatSystemInfo sys;
    int ready;
} CrashFacts;

/* Gathers the facts once per report (again after crash_facts_forget). */
CrashFacts *crash_gather_facts(const PlatException *e);
void crash_facts_forget(void);

/* The breadcrumb/fatal lock; in a crash path it is not waited for long. */
void crash_records_lock(void);
/* Forgets the notes of crash_note_save (under the records lock). */
void crash_save_notes_reset(void);
void crash_records_unlock(void);

/* The report's pre-allocated memory stream. */
void crash_prepare_buffers(void);

int crash_create_stamped(const char *prefix, const char *suffix, char *path, size_t size);

#endif
