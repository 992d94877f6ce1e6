/* The per-title hook record, the machine-constructor slot, the console reset
 * and the frame runner. Plain C: generated game code includes this header. */
#ifndef ORVANE_CORE_RUNTIME_GAME_INFO_H
#define ORVANE_CORE_RUNTIME_GAME_INFO_H

#include <setjmp.h>
#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
#define SNES_NORETURN [[noreturn]]
extern "C" {
#else
#define SNES_NORETURN _Noreturn
#endif

/* Field order is the interface with generated and title code; never reorder. */
typedef struct GameInfo {
    const char *title_id;
    void (*reserved_1)(void);
    void (*run_frame)(void);
    void (*draw)(void);
    void (*reserved_2)(void);
    const char *save_prefix;
    void (*state_save)(StateStream *s);
    /* Called once per load, through the real reader after the machine has
     * been loaded, with the bytes the title's part holds. Whether that part
     * is whole was checked before, without title code, against the length
     * the state recorded for it. */
    void (*state_load)(StateStream *s, uint32_t version);
    void (*state_post_load)(uint32_t version);
    void (*reserved_3)(void);
    void (*reset)(void);
    int32_t coverage_default;
    uint32_t min_state_version;
    uint64_t (*snapshot_extra_size)(void);
    uint64_t (*snapshot_extra_write)(uint8_t *dest, uint64_t room);
    int (*snapshot_extra_read)(const uint8_t *src, uint32_t length);
    const char *(*rom_identity)(void);
    uint8_t (*validate_state)(const uint8_t *bytes, uint64_t size);
    uint8_t (*state_gate)(void);
    uint8_t (*input_filter)(uint32_t *input);
    void (*end_of_frame)(void);
} GameInfo;

/* Title-supplied audio object: its first field points at its operation
 * table; the third operation is its reset, called with the object. */
typedef void (*TitleAudioOp)(void *object);
typedef struct TitleAudioObject {
    const TitleAudioOp *ops;
} TitleAudioObject;

/* ---- runtime frame state (process-global) ---- */
extern uint32_t snes_frame;
extern uint64_t frame_start_clock;
extern uint64_t continuous_start_clock;
extern uint64_t frame_start_apu;
extern uint64_t frame_end_apu;
extern uint64_t last_frame_apu;
extern uint8_t continuous_apu;
extern uint8_t guest_sync_active;
extern uint8_t audio_suppressed;
extern uint64_t state_generation;
extern uint8_t reset_suppress;
extern TitleAudioObject *title_audio_object;

/* Frame exit: generated code sets mode, countdown and its own jump target;
 * the runtime ticks. frame_jump_target leaves run_frame at once. */
extern uint8_t frame_exit_mode;
extern int32_t frame_exit_countdown;
extern jmp_buf frame_exit_target;
extern jmp_buf frame_jump_target;

/* ---- GameInfo and machine constructor ---- */
void snes_set_game_info(const GameInfo *info);
const GameInfo *snes_get_game_info(void);
const char *snes_game_title(void);

/* The machine constructor: returns the machine record, or null. Calls the
 * constructor installed in the slot; with none installed (setup build) the
 * program ends through the fatal handler with the setup-build message. */
struct SnesMachine;
struct SnesCpuBlock;
struct SnesMachine *SnesInit(const uint8_t *rom, uint32_t size);
typedef struct SnesMachine *(*SnesInitFn)(const uint8_t *rom, uint32_t size);
void snes_set_machine_constructor(SnesInitFn fn);
extern const char snes_setup_build_message[];

/* Fatal-error route of the core (the host installs desktop_fatal). Without
 * one, prints "Error: %s" and exits with 1. Never returns. */
typedef void (*SnesFatalFn)(const char *message);
void snes_set_fatal_handler(SnesFatalFn fn);
SNES_NORETURN void snes_runtime_fatal(const char *message);

/* The CPU register block the machine constructor designates for resets.
 * Whoever frees the block clears the target first (null: resets skip it). */
void snes_set_cpu_block_reset_target(struct SnesCpuBlock *block);
struct SnesCpuBlock *snes_cpu_block_reset_target(void);
void snes_reset_cpu_block(void);

/* ---- console reset and frames ---- */
void snes_console_reset(uint32_t flags);
void snes_run_frame(uint32_t input);
void snes_frame_exit_tick(void);

double snes_get_output_rate(void);
void snes_set_output_rate(uint32_t hz);
/* Free-running write index of the S-DSP output ring, widened so that it
 * never turns negative however long the audio runs; 0 without a machine. */
int64_t snes_audio_write_index(void);
void snes_audio_rewind_write_index(int64_t index);

void snes_set_audio_throttle_hook(void (*hook)(void));
void snes_run_audio_throttle_hook(void);
void snes_enable_variable_frame_length(void);
double snes_frame_length_ratio(void);
int snes_seat_count(void);
void snes_set_pad(int port, uint32_t word);
void snes_set_audio_suppressed(uint8_t flag);
/* Run-ahead frame count the host configured (0 off); runahead_active is true
 * when it is at least 1 and a machine exists. */
void snes_set_runahead_frames(int frames);
int runahead_active(void);
void snes_set_host_snapshot_size_hook(uint64_t (*hook)(void));
uint64_t (*snes_get_host_snapshot_size_hook(void))(void);
uint64_t snes_state_generation(void);
void snes_bump_state_generation(void);
void snes_set_frame_host_hook(void (*hook)(uint32_t frame, uint8_t *wram));

/* Opposite-direction clearing of one 12-bit pad word. */
uint32_t snes_clear_opposite_directions(uint32_t word);

/* Boundary timing kept for diagnostics (ORVANE_PHASE_MS). */
void snes_boundary_time_totals(uint64_t *ns, uint64_t *samples);

#ifdef __cplusplus
}
#endif
#endif
