/* Replaced when the mod runtime's VRAM watch lands: nothing enables the watch
 * yet, so a write has no effect. */
#include "chips/ppu/pending_mods.h"

void mods_vram_watch_on_write(uint32_t word_address)
{
    (void)word_address;
}
