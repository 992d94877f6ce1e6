/* Entry point of the mod runtime that the VRAM data port calls. */
#ifndef ORVANE_CHIPS_PPU_PENDING_MODS_H
#define ORVANE_CHIPS_PPU_PENDING_MODS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called after each VRAM byte written through a data port, with the 15-bit
 * VRAM word address. */
void mods_vram_watch_on_write(uint32_t word_address);

#ifdef __cplusplus
}
#endif
#endif
