/* Replaced when the mod runtime lands: no filter consumes a write. */
#include "core/machine/pending_mods.h"

int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value)
{
    (void)address; (void)value;
    return 0;
}
