/* Run reports: every way out of the process writes "last_run_report.json"
 * (build, system, SDL, modules, breadcrumbs, exception, CPU, work-RAM
 * windows, recompiled call stack, runtime sections, threads); a crash also
 * writes a minidump, and a crash or recorded fatal error keeps a time-stamped
 * copy of the report. All files go to the working directory. */
#ifndef ORVANE_HOST_CRASH_CRASH_REPORT_H
#define ORVANE_HOST_CRASH_CRASH_REPORT_H

#include <stddef.h>

#include "host/crash/host_log.h"
#include "platform/posix/crash_layer.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CRASH_REPORT_NAME "last_run_report.json"

/* Records the first fatal error's text (the report's "fatal") and logs it. */
void crash_fatal(const char *text);
int crash_has_fatal(void);
/* The build record: game name and version (null keeps either). */
void host_report(const char *game, const char *version);
/* Once per main-loop iteration: the ORVANE_CRASH_TEST drill. */
void crash_test_tick(void);

/* The three exit paths; crash_install sets them all up. */
void crash_signal_handler(int sig);
void crash_seh_filter(const PlatException *e);
void crash_atexit(void);
void crash_install(void);

void crash_print_cpu_state(void);
/* Writes the report for reason ("atexit", "signal", "seh") and e (or null). */
void post_mortem(const char *reason, const PlatException *e);
/* Each returns the written file's path, or null. */
const char *crash_write_minidump(const PlatException *e);
const char *crash_report_preserve(const char *path);

/* JSON string body of text in at most room bytes (terminator included): cut
 * at a character boundary before the character whose escaped form would leave
 * fewer than 6 bytes of room. Returns the length written. */
size_t crash_json_escape(char *out, size_t room, const char *text);

/* A save the player should learn of, for the report's "saves" list (at
 * most 32): what happened ("newer beside locked" at start, "battery save"
 * or "autosave" at exit), the file, and for the first the newer file an
 * earlier run left beside it (null otherwise). */
void crash_note_save(const char *event, const char *file, const char *newer);

/* Forgets the fatal record and the build record (tests). */
void crash_report_reset(void);

#ifdef __cplusplus
}
#endif
#endif
