/* Picture-processor entry points the machine calls. */
#ifndef ORVANE_CORE_MACHINE_PENDING_PPU_H
#define ORVANE_CORE_MACHINE_PENDING_PPU_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PpuState;

struct PpuState *ppu_create(void);
uint8_t ppu_read_register(struct PpuState *ppu, uint8_t reg);
void ppu_write_register(struct PpuState *ppu, uint8_t reg, uint8_t value);
void ppu_reset(struct PpuState *ppu);
void ppu_serialize(struct PpuState *ppu, StateStream *s);
void ppu_capture_swap(void);
void ppu_capture_reset(void);
void ppu_capture_note_write(uint16_t reg, int line, uint8_t value);
void ppu_write_log_append(uint16_t reg, uint8_t value);
/* Current VRAM word address ($2116/$2117). */
uint16_t ppu_vram_address(struct PpuState *ppu);
/* A 16-bit write of $2118: one VRAM word, no register write logged. */
void ppu_vram_write_word_direct(struct PpuState *ppu, uint16_t word);

#ifdef __cplusplus
}
#endif
#endif
