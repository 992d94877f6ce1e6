/* Audio diagnostics log and statistics (owned by the host diagnostics). */
#ifndef ORVANE_CHIPS_APU_PENDING_DIAG_H
#define ORVANE_CHIPS_APU_PENDING_DIAG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void audio_log_port_write(int port, int value);
void audio_log_port_queue(int port, int value);
void audio_log_port_read(int port, int value);
void audio_log_spc_port_read(int port, int value);
void audio_log_spc_port_write(int port, int value);
void audio_stats_tick(int left, int right, int dropped, uint32_t occupancy);
void audio_log_consumed_block(uint32_t frames, uint32_t occupancy);
void audio_log_priming(uint32_t occupancy);
void audio_log_underflow(uint32_t occupancy, uint32_t missing_frames);
void audio_log_set_source(int tag);
void audio_log_dsp_event(int reg, int value);
void audio_log_clock(void);
void audio_log_pacing(void);
uint32_t audio_log_clock_ms(void);

#ifdef __cplusplus
}
#endif
#endif
