/* Sound module, S-DSP and audio output path entry points the runtime calls;
 * declared here until the sound unit lands. */
#ifndef ORVANE_CORE_RUNTIME_PENDING_APU_H
#define ORVANE_CORE_RUNTIME_PENDING_APU_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A sound module is attached to the machine. */
int apu_exists(void);
/* Runs the sound module to a guest time; false on a time-out. */
bool apu_sync_to_guest_clock(uint64_t target);
/* Sound-module clocks produced so far. */
uint64_t apu_produced_clocks(void);
/* Pacing state back to: owed remainder 0, pacing mark at the clock. */
void apu_reset_pacing(uint64_t mark);
/* Output path back to its initial state (resampler, priming, fade). */
void apu_output_reset(void);
void apu_sfx_stop_all(void);
/* S-DSP output ring (8,192 stereo frames) and its write/read index. */
const int16_t *dsp_output_ring(void);
int32_t dsp_output_write_index(void);
void dsp_output_rewind_write_index(int32_t index);
void dsp_set_mute(uint8_t flag);
/* 65,536 bytes of sound RAM and the 128 S-DSP registers, or null. */
const uint8_t *apu_sound_ram(void);
const uint8_t *dsp_register_file(void);

/* Audio diagnostics log: event source tag and clocks ran at the boundary. */
void audio_log_set_source(int source);
void audio_log_add_boundary_clocks(uint64_t clocks);

#ifdef __cplusplus
}
#endif
#endif
