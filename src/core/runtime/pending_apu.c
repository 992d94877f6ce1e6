/* Replaced when the sound unit lands: no sound module exists yet. */
#include "core/runtime/pending_apu.h"

#include <stddef.h>

/* Answers the runtime's sound calls with no module behind them: queries give 0 or NULL and
   commands ignore their arguments. The one positive answer is apu_sync_to_guest_clock, whose true
   keeps a caller from seeing a time-out. Callers must handle the NULL buffers. */
int apu_exists(void) { return 0; }
bool apu_sync_to_guest_clock(uint64_t target) { (void)target; return true; }
uint64_t apu_produced_clocks(void) { return 0; }
void apu_reset_pacing(uint64_t mark) { (void)mark; }
void apu_output_reset(void) {}
void apu_sfx_stop_all(void) {}
const int16_t *dsp_output_ring(void) { return NULL; }
int32_t dsp_output_write_index(void) { return 0; }
void dsp_output_rewind_write_index(int32_t index) { (void)index; }
void dsp_set_mute(uint8_t flag) { (void)flag; }
const uint8_t *apu_sound_ram(void) { return NULL; }
const uint8_t *dsp_register_file(void) { return NULL; }
void audio_log_set_source(int source) { (void)source; }
void audio_log_add_boundary_clocks(uint64_t clocks) { (void)clocks; }
