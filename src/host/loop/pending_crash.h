/* Host log of the crash-report unit, declared here until that unit lands. */
#ifndef ORVANE_HOST_PENDING_CRASH_H
#define ORVANE_HOST_PENDING_CRASH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "[host +%u.%03us] %s\n" on standard error and keeps the line. */
void crash_host_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif
#endif
