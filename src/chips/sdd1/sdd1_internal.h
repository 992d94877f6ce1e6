/* Shared between the SDD-1's files: trace switches and buffer release. */
#ifndef ORVANE_CHIPS_SDD1_INTERNAL_H
#define ORVANE_CHIPS_SDD1_INTERNAL_H

#include <stdint.h>

#include "chips/sdd1/sdd1.h"

/* ORVANE_SDD1_DEBUG: on when it exists (read once). */
int sdd1_debug_enabled(void);
/* ORVANE_MMC_MAP: on when set, not empty and not beginning with "0" (read once). */
int sdd1_mmc_map_enabled(void);

/* One bounded trace line of a kind: 1 when it may still be printed. */
int sdd1_trace_allowed(unsigned *count, unsigned cap);

/* "first16: " followed by up to 16 bytes, then the line end. */
void sdd1_trace_first16(const uint8_t *bytes, uint32_t length);

void sdd1_release_dma(Sdd1DmaChannel *ch);
void sdd1_release_cpu(Sdd1CpuChannel *ch);

#endif
