/* Replaced when the crash-report unit lands: prints the line only. */
#include "host/loop/pending_crash.h"

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

/* Messages longer than 1023 characters are cut to fit the buffer. */
void crash_host_log(const char *fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    /* The first call sets the zero point, so its line shows +0.000; a call 12345 ms later shows
       +12.345. */
    static struct timespec start;
    static int started;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!started) {
        start = now;
        started = 1;
    }
    long long ms = (long long)(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    fprintf(stderr, "[host +%u.%03us] %s\n", (unsigned)(ms / 1000), (unsigned)(ms % 1000), line);
}
