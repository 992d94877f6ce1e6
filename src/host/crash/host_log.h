/* Host log: progress lines on stderr with the time since the first line,
 * the last 160 of them kept as breadcrumbs for the run report. */
#ifndef ORVANE_HOST_CRASH_HOST_LOG_H
#define ORVANE_HOST_CRASH_HOST_LOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_LOG_RING 160
#define HOST_LOG_TEXT 192 /* 191 characters and the terminator */

typedef struct HostLogEntry {
    uint32_t t_ms;
    char text[HOST_LOG_TEXT];
} HostLogEntry;

void crash_host_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* The same from a signal handler: formatted by the allocation-free
 * formatter (see platform/posix/sig_text.h), added to the breadcrumbs when
 * their lock is free within about 100 ms, written straight to standard
 * error's descriptor. */
void crash_host_log_signal_safe(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* Copies the held breadcrumbs, oldest first, into out (room for
 * HOST_LOG_RING entries); returns how many; *write_idx gets the count of
 * every line ever logged. */
int crash_host_log_snapshot(HostLogEntry *out, uint32_t *write_idx);
/* Forgets every line and the time base (tests). */
void crash_host_log_reset(void);

#ifdef __cplusplus
}
#endif
#endif
