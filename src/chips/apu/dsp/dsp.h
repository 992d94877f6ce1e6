/* S-DSP: eight BRR voices with envelopes, noise, pitch modulation, echo with
 * an eight-tap FIR, and the 8,192-frame output ring the audio thread drains.
 * The S-DSP works through a sample in 32 clocks of the sound module: clock 0
 * makes the stereo frame, clock 29 ends the echo step and clears the KON
 * bits taken at the last poll, clock 30 polls KON and KOFF and steps the
 * envelope and noise counter. One call of dsp_cycle runs all three. */
#ifndef ORVANE_CHIPS_DSP_H
#define ORVANE_CHIPS_DSP_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DSP_RING_FRAMES 8192u
#define DSP_STATE_BYTES 33664u

enum { DSP_ENV_ATTACK = 0, DSP_ENV_DECAY = 1, DSP_ENV_SUSTAIN = 2, DSP_ENV_RELEASE = 4 };

typedef struct DspVoice {
    uint16_t pitch;
    uint16_t counter;
    uint8_t pmon;
    /* Key-on start: 5 on the sample that takes the key-on; each of the next
     * five samples counts it down silent (envelope 0 and not running, no
     * pitch added; the first restarts the sample), the last of them runs the
     * envelope; 0 when no key-on is under way. */
    uint8_t kon_delay;
    int16_t buf[19];
    uint8_t srcn;
    uint16_t brr_addr;
    uint8_t header_flags;
    int16_t hist1, hist2; /* BRR filter history, kept across a key-on */
    uint8_t non;
    uint8_t env_mode;
    uint16_t level;
    /* The value the envelope worked out on the last sample it ran, before
     * any clamp, whether its rate fired or not (GAIN's bent line reads it). */
    int16_t env_next;
    uint8_t kon;  /* KON's bit as written; cleared at the poll after the one that took it */
    uint8_t koff; /* KOFF's bit as the last poll took it */
    int16_t output;
    int8_t vol_l, vol_r;
    uint8_t eon;
} DspVoice;

typedef struct DspFrame {
    int16_t left, right;
} DspFrame;

struct DspShadow;
struct DspCompanion;

typedef struct DspState {
    uint8_t *ram;
    uint8_t output_disabled;
    struct DspShadow *shadow;
    struct DspCompanion *companion;
    uint8_t regs[128];
    DspVoice voices[8];
    uint16_t dir_base;
    /* Set for the samples that follow a poll; flips at the end of every
     * sample, so clocks 29 and 30 see the next sample's. */
    uint8_t parity;
    uint8_t mute;
    uint8_t soft_reset;
    int8_t main_vol_l, main_vol_r;
    int16_t noise;
    /* The envelope and noise clock every voice shares: counts down one at
     * every poll clock, $77FF after 0 (0 after reset: sample 0 sees 0, sample
     * 1 $77FF). */
    uint16_t env_counter;
    uint8_t kon_taken; /* the KON bits the last poll took */
    uint8_t echo_writes;
    int8_t echo_vol_l, echo_vol_r;
    int8_t echo_feedback;
    /* The echo unit: the next sample reads and writes at echo_base +
     * echo_offset x 4; echo_base is ESA x 256 as clock 29 of the last sample
     * read it, echo_length the frames of the pass under way, fixed from EDL
     * on its first sample. */
    uint16_t echo_base;
    uint16_t echo_length;
    uint16_t echo_offset;
    uint8_t fir_pos;
    int8_t fir[8];
    int16_t fir_hist_l[8];
    int16_t fir_hist_r[8];
    DspFrame ring[DSP_RING_FRAMES];
    uint32_t ring_write;
    uint32_t ring_read;
} DspState;

/* Voice-mask companion: a second S-DSP with its own sound RAM that renders
 * the mix with some voices silenced. */
typedef struct DspCompanion {
    DspState state;
    uint8_t ram[65536];
    uint8_t mask; /* 255 = off */
    uint8_t paused;
} DspCompanion;

typedef struct DspRingSnapshot {
    DspFrame ring[DSP_RING_FRAMES];
    uint32_t write_index;
    uint32_t read_index;
} DspRingSnapshot;

extern const uint16_t dsp_rate_table[32];
/* Offset of each rate on the shared counter: rate r steps on the samples
 * where (counter + offset[r]) mod rate_table[r] is 0. */
extern const uint16_t dsp_rate_offset[32];

/* 1 when rate r (0-31) steps on a sample that sees counter value `counter`;
 * rate 0 never steps. */
int dsp_rate_fires(uint16_t counter, unsigned rate);
extern const uint16_t dsp_gauss_table[512];

/* The clocks of a sample on which the S-DSP does its work. */
enum { DSP_CLOCK_SAMPLE = 0, DSP_CLOCK_PASS = 29, DSP_CLOCK_POLL = 30 };

void dsp_init(DspState *dsp, uint8_t *ram);
/* The work of clock `clock` AND 31 of the sample (nothing on most clocks). */
void dsp_clock(DspState *dsp, uint32_t clock);
/* Clocks from clock `clock` AND 31 to the next clock with work (1 to 29). */
uint32_t dsp_clocks_to_work(uint32_t clock);
/* One whole sample: clocks 0, 29 and 30. */
void dsp_cycle(DspState *dsp);
void dsp_write_register(DspState *dsp, uint8_t addr, uint8_t value);
uint8_t dsp_read_register(const DspState *dsp, uint8_t addr);
void dsp_reset(DspState *dsp);
void dsp_serialize(DspState *dsp, StateStream *s);

uint32_t dsp_ring_available(const DspState *dsp);
DspFrame dsp_ring_peek(const DspState *dsp, uint32_t offset);
void dsp_ring_consume(DspState *dsp, uint32_t count);
uint32_t dsp_ring_write_index(const DspState *dsp);
void dsp_ring_set_write_index(DspState *dsp, uint32_t value);
void dsp_ring_save(const DspState *dsp, DspRingSnapshot *snap);
void dsp_ring_load(DspState *dsp, const DspRingSnapshot *snap);

void dsp_set_interpolation(uint32_t mode);
uint32_t dsp_get_interpolation(void);
const char *dsp_interpolation_name(uint32_t mode);

/* Internals shared by the sample's steps. */
void dsp_make_sample(DspState *dsp);
/* Works out the envelope's next value and keeps it when the rate fires. */
void dsp_envelope_run(DspState *dsp, int voice);
/* Interpolation internals shared by the voice step. */
int16_t dsp_interp_alternative(const DspState *dsp, int voice, uint32_t i, uint32_t f);
void dsp_sinc_save_history(int voice, const int16_t buf[19]);
void dsp_sinc_clear_history(int voice);
extern int32_t dsp_alt_output[8];

#ifdef __cplusplus
}
#endif
#endif
