/*
 * Formats progress lines, keeps the newest in a fixed ring with their times and prints each one to
 * standard error. Both loggers format into a local buffer first, then stamp and store the entry
 * under g_log_lock, which also covers the write index and the time base. The snapshot copies the
 * same ring out oldest first, and the reset empties it. Logging waits only a bounded time for the
 * lock, so a line can be printed without being kept.
 */
#include "host/crash/host_log.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/posix/sig_text.h"

static pthread_mutex_t g_log_lock = PTHREAD_MUTEX_INITIALIZER;
static HostLogEntry g_ring[HOST_LOG_RING];
static uint32_t g_write_idx;
static int g_have_base;
static struct timespec g_base;

/* Called with the lock held, because the first call sets the base and returns 0. A negative
   nanosecond difference corrects the seconds: 1.9 s to 3.1 s gives 2000 - 800 = 1200. */
static uint32_t elapsed_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!g_have_base) {
        g_base = now;
        g_have_base = 1;
    }
    int64_t ms = (int64_t)(now.tv_sec - g_base.tv_sec) * 1000 + (now.tv_nsec - g_base.tv_nsec) / 1000000;
    return ms < 0 ? 0u : (uint32_t)ms;
}

void crash_host_log(const char *fmt, ...)
{
    char text[HOST_LOG_TEXT];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);

    /* A thread that crashed while holding the lock must not block the crash
     * path's own lines: after 100 ms the line goes to standard error only. */
    struct timespec until;
    /* pthread_mutex_timedlock measures its deadline on the realtime clock, not the monotonic one. */
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 100000000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000;
    }
    uint32_t t = 0;
    if (pthread_mutex_timedlock(&g_log_lock, &until) == 0) {
        t = elapsed_ms();
        HostLogEntry *e = &g_ring[g_write_idx % HOST_LOG_RING];
        e->t_ms = t;
        memcpy(e->text, text, sizeof text);
        g_write_idx++;
        pthread_mutex_unlock(&g_log_lock);
    }

    fprintf(stderr, "[host +%u.%03us] %s\n", t / 1000, t % 1000, text);
    fflush(stdout);
    fflush(stderr);
}

/* Takes the log lock, trying for about 100 ms: a crashed thread may hold it. */
static int try_log_lock(void)
{
    for (int i = 0; i < 100; i++) {
        if (pthread_mutex_trylock(&g_log_lock) == 0)
            return 1;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, NULL);
    }
    return 0;
}

void crash_host_log_signal_safe(const char *fmt, ...)
{
    char text[HOST_LOG_TEXT];
    PlatText t;
    plat_text_init(&t, text, sizeof text);
    va_list ap;
    va_start(ap, fmt);
    plat_text_vfmt(&t, fmt, ap);
    va_end(ap);
    uint32_t ms = 0;
    if (try_log_lock()) {
        ms = elapsed_ms();
        HostLogEntry *e = &g_ring[g_write_idx % HOST_LOG_RING];
        e->t_ms = ms;
        memcpy(e->text, text, sizeof text);
        g_write_idx++;
        pthread_mutex_unlock(&g_log_lock);
    }
    plat_fd_printf(2, "[host +%u.%03us] %s\n", ms / 1000, ms % 1000, text);
}

int crash_host_log_snapshot(HostLogEntry *out, uint32_t *write_idx)
{
    /* A crashed thread may hold the lock: after about 100 ms read anyway. */
    int locked = try_log_lock();
    uint32_t n = g_write_idx < HOST_LOG_RING ? g_write_idx : HOST_LOG_RING;
    uint32_t first = g_write_idx - n;
    /* With an index of 200, first is 40, so slots 40 to 159 come out before 0 to 39. */
    for (uint32_t i = 0; i < n; i++)
        out[i] = g_ring[(first + i) % HOST_LOG_RING];
    if (write_idx)
        *write_idx = g_write_idx;
    if (locked)
        pthread_mutex_unlock(&g_log_lock);
    return (int)n;
}

void crash_host_log_reset(void)
{
    pthread_mutex_lock(&g_log_lock);
    g_write_idx = 0;
    g_have_base = 0;
    memset(g_ring, 0, sizeof g_ring);
    pthread_mutex_unlock(&g_log_lock);
}
