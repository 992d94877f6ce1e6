/* Mod runtime entry point the APU-port write path offers writes to. */
#ifndef ORVANE_CORE_MACHINE_PENDING_MODS_H
#define ORVANE_CORE_MACHINE_PENDING_MODS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);

#ifdef __cplusplus
}
#endif
#endif
