/* Replaced when the spine's host services land. */
#include "host/config/pending_spine.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

/* Ends the process on a fatal error and answers the other host calls with fixed results, keeping
   no state: path lookups give 0 and an empty string, and the reset, state-load and log calls have
   no effect. */
void desktop_fatal(const char *message)
{
    fprintf(stderr, "Error: %s\n", message);
    exit(1);
}

int desktop_exe_relative_path(const char *name, char *out, size_t size)
{
    (void)name;
    /* The size check keeps the terminator inside the buffer; a caller that ignores the 0 still
       reads a valid, empty string. */
    if (out && size)
        out[0] = 0;
    return 0;
}

int desktop_absolute_path(const char *path, char *out, size_t size)
{
    (void)path;
    if (out && size)
        out[0] = 0;
    return 0;
}

void desktop_after_state_load(void) {}

void snes_console_reset(uint32_t flags) { (void)flags; }

void crash_host_log(const char *fmt, ...)
{
    (void)fmt;
}

/* Callers must check for NULL before comparing or printing either text. */
const char *desktop_title_rom_sha256(void) { return NULL; }
const char *desktop_title_rom_crc32(void) { return NULL; }
int desktop_title_has_ingame_launcher(void) { return 0; }
