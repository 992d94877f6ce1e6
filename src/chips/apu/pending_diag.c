/* Replaced when the diagnostics unit lands: the audio log records nothing. */
#include <time.h>

#include "chips/apu/pending_diag.h"

/* Gives the audio log's reporting calls empty bodies, so the sound module can call them without
   conditions. The millisecond clock is the one function with a result, and the pacing code uses it
   as its default time source. */
void audio_log_port_write(int port, int value) { (void)port; (void)value; }
void audio_log_port_queue(int port, int value) { (void)port; (void)value; }
void audio_log_port_read(int port, int value) { (void)port; (void)value; }
void audio_log_spc_port_read(int port, int value) { (void)port; (void)value; }
void audio_log_spc_port_write(int port, int value) { (void)port; (void)value; }
void audio_stats_tick(int left, int right, int dropped, uint32_t occupancy)
{
    (void)left; (void)right; (void)dropped; (void)occupancy;
}
void audio_log_consumed_block(uint32_t frames, uint32_t occupancy) { (void)frames; (void)occupancy; }
void audio_log_priming(uint32_t occupancy) { (void)occupancy; }
void audio_log_underflow(uint32_t occupancy, uint32_t missing_frames) { (void)occupancy; (void)missing_frames; }
void audio_log_set_source(int tag) { (void)tag; }
void audio_log_dsp_event(int reg, int value) { (void)reg; (void)value; }
void audio_log_clock(void) {}
void audio_log_pacing(void) {}
uint32_t audio_log_clock_ms(void)
{
    /* The monotonic clock ignores changes to the system time. The 32-bit result wraps after about
       49.7 days, so callers should compare times by unsigned difference. */
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}
