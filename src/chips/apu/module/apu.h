/* The sound module: SPC700 address space, timers, the clock that drives the
 * processor, the S-DSP and the timers, and the timed port-write queue through
 * which the main CPU reaches the sound side. */
#ifndef ORVANE_CHIPS_APU_H
#define ORVANE_CHIPS_APU_H

#include <stdbool.h>
#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SpcState;
struct DspState;

#define APU_QUEUE_SIZE 1024u
#define APU_CLOCKS_PER_FRAME 17088u
#define APU_MASTER_PER_FRAME 357368u
#define APU_SYNC_SLICE 17088u
#define APU_SYNC_LIMIT 1048576u

typedef struct ApuPortWrite {
    uint64_t due;
    uint8_t port;
    uint8_t value;
} ApuPortWrite;

typedef struct ApuTimer {
    uint8_t countdown; /* divider countdown */
    uint8_t counter;   /* stage-2 counter */
    uint8_t target;
    uint8_t output;    /* 4 bits */
    uint8_t enabled;
} ApuTimer;

/* The port-write queue, the module clock and the guest-to-module time bases:
 * kept by run-ahead as a unit. */
typedef struct ApuQueueSnapshot {
    ApuPortWrite queue[APU_QUEUE_SIZE];
    uint32_t queue_read;
    uint32_t queue_write;
    uint64_t clock;
    uint64_t base_guest;
    uint64_t base_clock;
    uint64_t last_guest;
    uint64_t last_due;
    uint8_t bases_valid;
} ApuQueueSnapshot;

typedef struct ApuState {
    struct SpcState *spc;
    struct DspState *dsp;
    uint8_t ram[65536];
    uint8_t boot_rom_enabled;
    uint8_t dsp_addr;
    uint32_t clock_phase;
    uint8_t in_ports[4];  /* CPU to SPC ($F4-$F7 reads) */
    uint8_t general[2];   /* $F8, $F9 */
    uint8_t out_ports[4]; /* SPC to CPU ($2140-$2143 reads) */
    ApuTimer timers[3];
    uint8_t instr_left;
    /* An S-DSP register write ($F3) of the instruction in progress: it lands
     * on the instruction's last clock. */
    uint8_t dsp_write_pending;
    uint8_t dsp_write_addr;
    uint8_t dsp_write_value;
    uint8_t in_instruction; /* set while the clock carries out an instruction */
    uint8_t boot_watch;     /* the boot ROM's hand-over is still to be reported */
    ApuQueueSnapshot sync; /* the port-write queue and the clock it runs on */
} ApuState;

extern const uint8_t apu_boot_rom[64];

/* SPC700 side. */
uint8_t apu_read_io(ApuState *apu, uint16_t addr);
void apu_write_io(ApuState *apu, uint16_t addr, uint8_t value);
/* Lands a waiting S-DSP register write of the instruction in progress. */
void apu_apply_dsp_write(ApuState *apu);

/* A module with its SPC700 and S-DSP, linked and reset (null on failure). */
ApuState *apu_create(void);
void apu_destroy(ApuState *apu);
/* SPC-to-CPU port (port AND 3) as the main CPU reads it. */
uint8_t apu_cpu_port_read(ApuState *apu, uint8_t port);
/* Links the three records (sound RAM to the S-DSP, the SPC700 to the module). */
void apu_attach(ApuState *apu, struct SpcState *spc, struct DspState *dsp);
void apu_reset(ApuState *apu);
void apu_cycle(ApuState *apu);
void apu_run_cycles(ApuState *apu, uint64_t clocks);
void apu_run(ApuState *apu, uint64_t clocks);
bool apu_run_to(ApuState *apu, uint64_t guest_time, uint64_t allowance);
bool apu_queue_port_write(ApuState *apu, uint8_t port, uint8_t value, uint64_t guest_time);
/* The module's clock now is guest time `guest_time`: the queue's time bases
 * are set, so that synchronisation runs the module with the guest from here
 * on, before any port write. */
void apu_start_guest_time(ApuState *apu, uint64_t guest_time);
void apu_set_port(ApuState *apu, uint8_t port, uint8_t value);
uint32_t apu_queue_count(const ApuState *apu);

void apu_serialize(ApuState *apu, StateStream *s);
void apu_queue_save(const ApuState *apu, ApuQueueSnapshot *snap);
void apu_queue_load(ApuState *apu, const ApuQueueSnapshot *snap);

/* Timer stepping over a number of clocks, exactly as clock by clock. */
void apu_timers_advance(ApuState *apu, uint32_t clocks);

/* CPU-side synchronisation (machine sound module, under the emulation lock). */
bool apu_guest_sync_active(void);
bool apu_continuous_clock(void);
uint64_t apu_guest_clock_target(void);
bool apu_sync_to_guest_clock(uint64_t guest_time);
/* Same loop on a given module (the machine's one in normal use). */
bool apu_sync_module_to(ApuState *apu, uint64_t guest_time);
void apu_sync_for_port_access(void);
void apu_pacing_tick(void);
/* The tick's work on a given module and counters: returns the sound-module
 * clocks to owe. */
double apu_pacing_estimate(const ApuState *apu, uint64_t touch_counter, uint64_t master_clock);
/* Console reset: pacing state back to its start at master clock `mark`. */
void apu_reset_pacing(uint64_t mark);
/* The master clock, counted from the last console reset, that a clock of the
 * machine's module stands for: its guest time through the queue's bases,
 * mapped as the running frame maps guest time (the host's continuous form
 * also across the frame boundary's synchronisation). */
int64_t apu_master_clock_of(const ApuState *apu, uint64_t clock);
/* ORVANE_APU_BOOT_DIAG: the first instruction the SPC700 runs outside the
 * boot ROM after a reset is reported (the end of a boot upload). */
int apu_boot_diag_enabled(void);
void apu_boot_diag_report(const ApuState *apu, uint16_t pc);
/* Last pacing point (master clock), kept by the frame runner in snapshots. */
uint64_t apu_pacing_point(void);
void apu_set_pacing_point(uint64_t mark);
/* APU-port access counter at the last pacing tick. */
uint64_t apu_pacing_touch(void);
void apu_set_pacing_touch(uint64_t counter);

/* The machine's module: present, clocks run, queue bases, sound RAM, the
 * S-DSP register file and its output switch. */
bool apu_exists(void);
uint64_t apu_produced_clocks(void);
bool apu_queue_bases_valid(void);
const uint8_t *apu_sound_ram(void);
const uint8_t *dsp_register_file(void);
/* Non-zero: the S-DSP puts no samples into its ring (frames that must not
 * be heard). The game's own mute bit (FLG bit 6) is left alone. */
void dsp_set_output_disabled(uint8_t flag);
/* Millisecond clock of the pacing fallback (null restores the default);
 * also forgets the pacing state. */
void apu_pacing_set_clock(uint32_t (*clock_ms)(void));
/* Runs the generated code's APU-port read hooks over a CPU read. */
uint8_t apu_apply_port_read_hooks(uint16_t addr, uint8_t value);

#ifdef __cplusplus
}
#endif
#endif
