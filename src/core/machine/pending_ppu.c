/* Replaced when the picture processor lands: no PPU, reads give 0. */
#include "core/machine/pending_ppu.h"

/* Gives a null handle; the stubs below take it without dereferencing it. */
struct PpuState *ppu_create(void) { return 0; }
uint8_t ppu_read_register(struct PpuState *ppu, uint8_t reg) { (void)ppu; (void)reg; return 0; }
void ppu_write_register(struct PpuState *ppu, uint8_t reg, uint8_t value) { (void)ppu; (void)reg; (void)value; }
void ppu_reset(struct PpuState *ppu) { (void)ppu; }
void ppu_serialize(struct PpuState *ppu, StateStream *s) { (void)ppu; (void)s; }
/* The capture calls keep no state here, so their order has no effect. */
void ppu_capture_swap(void) {}
void ppu_capture_reset(void) {}
void ppu_capture_note_write(uint16_t reg, int line, uint8_t value) { (void)reg; (void)line; (void)value; }
void ppu_write_log_append(uint16_t reg, uint8_t value) { (void)reg; (void)value; }
/* Stays 0 even after ppu_vram_write_word_direct or ppu_write_register: no address is stored or
   advanced. */
uint16_t ppu_vram_address(struct PpuState *ppu) { (void)ppu; return 0; }
void ppu_vram_write_word_direct(struct PpuState *ppu, uint16_t word) { (void)ppu; (void)word; }
