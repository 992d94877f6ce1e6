/* Replaced when the runtime spine lands. desktop_getenv reads only the
 * ORVANE_ prefix; the frame runner runs nothing. */
#include "host/loop/pending_spine.h"

#include <stdio.h>
#include <stdlib.h>

const char *desktop_getenv(const char *name)
{
    char key[96];
    snprintf(key, sizeof key, "ORVANE_%s", name);
    const char *v = getenv(key);
    return v && *v ? v : 0;
}

void desktop_fatal(const char *message)
{
    fprintf(stderr, "Error: %s\n", message);
    exit(1);
}

double desktop_cpu_seconds(void)
{
    return -1.0;
}

void desktop_end_of_frame(uint32_t frame)
{
    (void)frame;
}

void snes_run_frame(uint32_t input)
{
    (void)input;
}

double snes_frame_length_ratio(void)
{
    return 1.0;
}

uint64_t snes_state_generation(void)
{
    return 0;
}
