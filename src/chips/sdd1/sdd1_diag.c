/* SDD-1 trace switches and the bounded trace lines. */
#include <stdio.h>
#include <stdlib.h>

#include "chips/sdd1/sdd1_internal.h"
#include "platform/posix/env_switches.h"

/* Controls the trace output: each switch is looked up in the environment on first use and kept in
   a static, where -1 means not yet read, so later changes to a variable have no effect. */
int sdd1_debug_enabled(void)
{
    static int cached = -1;
    if (cached < 0) cached = plat_env_switch("ORVANE_SDD1_DEBUG") != NULL;
    return cached;
}

int sdd1_mmc_map_enabled(void)
{
    static int cached = -1;
    if (cached < 0) {
        const char *v = plat_env_switch("ORVANE_MMC_MAP");
        cached = v && v[0] && v[0] != '0';
    }
    return cached;
}

int sdd1_trace_allowed(unsigned *count, unsigned cap)
{
    /* The count rises just for lines that are allowed, so it stops at cap. */
    if (!sdd1_debug_enabled() || *count >= cap) return 0;
    (*count)++;
    return 1;
}

void sdd1_trace_first16(const uint8_t *bytes, uint32_t length)
{
    uint32_t i;
    fputs("first16: ", stderr);
    for (i = 0; bytes && i < length && i < 16; i++) fprintf(stderr, "%02X ", bytes[i]);
    fputs("\n", stderr);
}
