/* Machine-core globals the picture processor reads and writes. */
#ifndef ORVANE_CHIPS_PPU_PENDING_MACHINE_H
#define ORVANE_CHIPS_PPU_PENDING_MACHINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Who performs a PPU register write: 0 CPU, 1 general DMA, 2 HDMA, 3 replay. */
extern uint8_t g_write_source_tag;

#ifdef __cplusplus
}
#endif
#endif
