/* Replaced when the SuperFX lands: no GSU has run. */
#include "host/diag/pending_gsu.h"

int gsu_copy_stop_ring(GsuStopEntry *out, int max)
{
    (void)out;
    (void)max;
    return 0;
}
