/* Replaced when the main loop and settings units land: the log goes to
 * standard error, the volume is the default 100. */
#include <stdarg.h>
#include <stdio.h>

#include "host/audio/pending_host.h"

static int g_volume = 100;

void host_log(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fputs("[host] ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

int config_sound_volume(void) { return g_volume; }
void config_set_sound_volume(int volume) { g_volume = volume; }
