/* Replaced when the main loop's host log lands: lines go to standard error. */
#include <stdarg.h>
#include <stdio.h>

#include "host/audio/pending_video.h"

void host_log(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fputs("[host] ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}
