/* The host's main loop: pacing, input, one guest frame per iteration,
 * presentation, diagnostics and the ordered shut-down. The machine, input,
 * overlays and saves are reached through an operation table so that the loop
 * runs against fakes (and a fake clock) in tests. */
#ifndef ORVANE_HOST_MAIN_LOOP_H
#define ORVANE_HOST_MAIN_LOOP_H

#include <stdint.h>
#include <stdio.h>

#include "host/pacer/frame_pacer.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostFrameStats {
    uint32_t frame;
    double seconds_since_start;
    double frame_seconds;      /* input gathering to the end of the guest frame */
    uint32_t audio_rate;       /* 0 when audio is off */
} HostFrameStats;

typedef struct RelaunchRequest {
    int requested;
    int resume_state;
    int reopen_launcher;
    char rom_path[1024];
    char state_path[1024];
} RelaunchRequest;

/* CPU registers written by the state trace. */
typedef struct StateTraceRegs {
    uint16_t a, x, y, s, d;
    uint8_t db, pb, p;
} StateTraceRegs;

typedef struct HostLoop HostLoop;

/* Everything the loop reaches outside itself. Every entry is optional. */
typedef struct HostLoopOps {
    /* Step 4: returns 0 when the loop must stop (reason set). */
    int (*pump_events)(HostLoop *loop);
    /* Steps 9-27: the frame runner's input word (0 without players). */
    uint32_t (*gather_input)(HostLoop *loop);
    /* Step 24: the script's step; returns 1 when the script ended and sets
     * *timed_out when its "until" condition timed out. */
    int (*script_step)(HostLoop *loop, uint32_t *buttons, int *timed_out);
    /* Overlays and self-tests; returns 1 when it used up this iteration. */
    int (*overlays)(HostLoop *loop, uint32_t pad_word);
    void (*pre_frame)(void);
    /* Step 28: returns 1 when run-ahead ran the frame (and its end of frame). */
    int (*try_runahead)(uint32_t input);
    void (*run_frame)(uint32_t input);
    void (*after_frame)(void);                 /* script pokes, FPS meter */
    void (*frame_stats)(const HostFrameStats *stats);
    void (*set_skip_render)(int skip);         /* turbo */
    int (*render_skipped)(void);
    void (*end_of_frame)(uint32_t frame);
    void (*raster_capture)(void);              /* thumbnails, rewind snapshot */
    double (*frame_periods)(void);
    uint64_t (*state_generation)(void);
    void (*state_generation_changed)(void);    /* drop audio block, reset rewind */
    void (*pause_audio)(int paused);
    /* Step 6 (VOLUME_DEMO): the volume command, -1 lowers by 5. */
    void (*volume_step)(int step);
    int (*catch_up)(void);
    double (*presentation_rate)(double display_hz); /* title hook */
    double (*display_refresh_hz)(void);
    void (*present)(void);
    const uint8_t *(*wram)(void);              /* 128 KiB */
    void (*cpu_regs)(StateTraceRegs *regs);
    uint32_t audio_rate;                       /* 0 when audio is off */

    /* Shut-down, in order. The three writes return 0 when their file could
     * not be written (they report it); the exit code is then 1. */
    int (*autosave)(void);
    int (*write_config)(void);
    int (*save_battery)(void);
    void (*stop_rewind_runahead)(void);
    void (*title_shutdown)(void);
    void (*close_audio)(void);
    void (*close_video)(void);                 /* back end, window, SDL */
    int (*relaunch)(int argc, const char *const *argv);
} HostLoopOps;

struct HostLoop {
    int running;
    const char *exit_reason;
    uint32_t simulated_frames;
    uint64_t presentations;
    uint32_t current_frame;

    FramePacer pacer;
    double guest_rate;
    double present_rate;
    double hook_rate;          /* the title's last answer, 0 none */
    double next_rate_check;
    int blend_mode;
    int pacing_on;
    int resync_requested;
    double last_clock;         /* the previous iteration's reading, -1 none */

    int paused, paused_prev;
    int overlay_request;       /* an overlay asked for by a command, 0 none */
    int turbo;
    int audio_open;

    uint32_t run_frames;       /* 0: no limit */
    long volume_demo_frame;    /* VOLUME_DEMO: -1 none, or done */
    FILE *state_trace;
    uint32_t state_trace_start;
    char frame_timing_path[1024];
    int script_timed_out;

    uint64_t generation;
    double start_time;
    double start_cpu;

    HostClock clock;
    const HostLoopOps *ops;

    RelaunchRequest relaunch;
    char config_path[1024];
};

/* Start of the loop (after the machine and the window exist): reads the
 * diagnostic switches, notes the clocks and resets the pacer. */
void host_loop_start(HostLoop *loop, const HostLoopOps *ops, const HostClock *clock, double guest_rate);
/* One iteration; returns whether the loop still runs. */
int host_loop_iterate(HostLoop *loop);
void host_loop_run(HostLoop *loop);
/* Shut-down in order; returns the exit code (0, 1 a save, the settings or
 * the restart failed, 3 script "until" timed out). */
int host_loop_shutdown(HostLoop *loop);

/* The running loop (for the resynchronise request of state loads). */
HostLoop *host_loop_current(void);
void host_loop_request_resync(void);

/* Input word of the frame runner: bits 0-11 player 1, 12-23 player 2, the
 * script's buttons ORed in, bit 30/31 presence of players 1/2. */
uint32_t host_loop_input_word(uint32_t pad1, uint32_t pad2, uint32_t script_buttons, int p1_present,
                              int p2_present, uint32_t forced_presence);

/* One state-trace line for a frame. */
void host_state_trace_line(FILE *f, uint32_t frame, const uint8_t *wram, const StateTraceRegs *regs);

/* Restart arguments in order: --launcher/--no-launcher, --config path,
 * --resume-state path, --rom path. Returns the count (at most 7); the texts
 * point into req and config_path. */
int relaunch_build_args(const RelaunchRequest *req, const char *config_path, const char *argv[8]);
/* The command line as one text with each argument quoted (for messages).
 * Returns 0 on overflow. */
int relaunch_command_line(char *out, size_t size, const char *exe, int argc, const char *const *argv);
/* Starts this executable again with the arguments, without waiting. */
int relaunch(int argc, const char *const *argv);

#ifdef __cplusplus
}
#endif
#endif
