/*
 * Formats a message, cut at 1023 bytes, and forwards it as plain text.
 */
#include "host/loop/host_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "host/crash/host_log.h"

void host_log(const char *fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    crash_host_log("%s", line);
}
