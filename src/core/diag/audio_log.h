/* The APU-port event ring and the audio buffer statistics. Records come from
 * the main thread and the audio callback under the emulation lock that their
 * callers hold. */
#ifndef ORVANE_CORE_DIAG_AUDIO_LOG_H
#define ORVANE_CORE_DIAG_AUDIO_LOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where the guest frame number of an event comes from (null: snes_frame). */
extern uint32_t (*g_audio_log_frame)(void);

#define AUDIO_LOG_RING 65536u

enum {
    AUDIO_EV_CPU_WR = 4,
    AUDIO_EV_SPC_RD = 5,
    AUDIO_EV_SPC_WR = 6,
    AUDIO_EV_CPU_RD = 7,
    AUDIO_EV_CPU_AP = 8
};

typedef struct AudioPortEvent {
    uint64_t sample;     /* S-DSP samples produced so far */
    uint32_t frame;
    uint16_t scanline;
    uint16_t hclock;
    uint8_t event;
    uint8_t port;
    uint8_t value;
} AudioPortEvent;

typedef struct AudioStats {
    uint64_t produced;
    uint64_t consumed_frames;
    uint64_t consume_calls;
    uint64_t dropped;
    uint64_t dropped_audible;
    uint64_t drop_runs;
    uint64_t underflows;
    uint64_t missing_frames;
    uint64_t priming;
    uint32_t occupancy;
    uint32_t hiwater;
    uint64_t prod_cpu;
    uint64_t prod_audio;
} AudioStats;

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
/* The source tag in effect (work nested in tagged work restores it). */
int audio_log_source(void);
void audio_log_dsp_event(int reg, int value);
void audio_log_clock(void);
void audio_log_pacing(void);
/* Sound-module clocks produced at frame boundaries (the frame runner). */
void audio_log_add_boundary_clocks(uint64_t clocks);
uint32_t audio_log_clock_ms(void);

/* Copies up to max events from index first (or the oldest still held) on,
 * under the emulation lock; returns how many. */
int audio_log_read_events(uint64_t first, int max, AudioPortEvent *out, uint64_t *oldest, uint64_t *total);

/* Optional source of the scanline and H clock of each event. */
void audio_log_set_position_hook(void (*hook)(uint16_t *scanline, uint16_t *hclock));
const char *audio_log_event_name(int event);
void audio_log_get_stats(AudioStats *out);
/* Empties the ring and the counters and forgets the switch (tests). */
void audio_log_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
