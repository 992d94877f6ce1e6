/* SuperFX entry point that the state dump reads. */
#ifndef ORVANE_HOST_DIAG_PENDING_GSU_H
#define ORVANE_HOST_DIAG_PENDING_GSU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the SuperFX STOP ring. */
typedef struct GsuStopEntry {
    uint64_t start_clock;
    uint64_t stop_clock;      /* 0 until the GSU stops */
    uint32_t start_address;   /* PBR << 16 | R15 */
} GsuStopEntry;
/* The newest entries, oldest first; returns their number. */
int gsu_copy_stop_ring(GsuStopEntry *out, int max);

#ifdef __cplusplus
}
#endif
#endif
