/* Input script runner: a text file of presses, waits, pokes, work-RAM
 * conditions, slot loads, resets, dumps and quit, read once at start and
 * stepped once per guest frame. */
#ifndef ORVANE_HOST_SCRIPT_SCRIPT_H
#define ORVANE_HOST_SCRIPT_SCRIPT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entry kinds (high bits of ScriptEntry.kind); a press has none of these. */
#define SCRIPT_KIND_COMMAND 0x01000000u   /* + 1 for "turbo on" */
#define SCRIPT_KIND_QUIT 0x02000000u
#define SCRIPT_KIND_DUMP 0x04000000u
#define SCRIPT_KIND_WAIT 0x08000000u
#define SCRIPT_KIND_RESET 0x10000000u
#define SCRIPT_KIND_FORCEPOKE 0x20000000u
#define SCRIPT_KIND_POKE 0x40000000u
#define SCRIPT_KIND_LOADSTATE 0x80000000u /* + slot 0..15 */
#define SCRIPT_IMMEDIATE_MASK 0x0F000000u
#define SCRIPT_BUTTON_MASK 0x00FFFFFFu

#define SCRIPT_WRAM_SIZE 0x20000u
#define SCRIPT_DEFAULT_TIMEOUT 36000
#define SCRIPT_COMMAND_RENDERER 73u

typedef struct ScriptEntry {
    uint32_t kind;
    int32_t count;      /* frames of the action phase */
    uint32_t delay;     /* frames before the entry starts */
    uint32_t address;   /* work-RAM offset */
    uint8_t *data;      /* poke bytes */
    int32_t length;
    uint8_t width;      /* wait: 1 or 2 bytes */
    uint8_t negate;     /* wait: 1 for "!=" */
    uint16_t value;
    int32_t timeout;
    int32_t elapsed;
    char name[64];      /* dump name */
    uint32_t command;   /* [KeyMap] command; 0 for turbo */
} ScriptEntry;

typedef struct ScriptPoke {
    uint32_t address;
    const uint8_t *data;
    int32_t length;
} ScriptPoke;

/* What the runner does to the machine and the host. Every entry is optional;
 * a missing one does nothing (reads give 0). */
typedef struct ScriptHostOps {
    uint8_t *(*wram)(void);                             /* 128 KiB work RAM */
    uint32_t (*frame)(void);                            /* guest frame number */
    int (*dump)(const char *name, uint32_t frame);      /* 0 ok, -1 partial */
    int (*load_slot)(int slot);                         /* 1 loaded, 0 failed */
    void (*after_load)(void);
    void (*console_reset)(void);
    void (*run_command)(uint32_t command);              /* [KeyMap] key press */
    int (*new_renderer_selected)(void);
    void (*set_turbo_hold)(int on);
    const char *(*load_error)(void);                    /* why the last load_slot failed; may be null */
} ScriptHostOps;

enum { SCRIPT_PHASE_DELAY = 0, SCRIPT_PHASE_ACTION = 1 };

typedef struct ScriptRunner {
    ScriptEntry *entries;
    int count;
    int capacity;
    int cursor;
    int phase;
    int32_t counter;
    uint8_t quit;
    uint8_t timed_out;
    uint8_t controllers;   /* bit 0: player 1 pressed somewhere; bit 1: player 2 */
    ScriptPoke *pokes;
    int poke_count;
    int poke_capacity;
    const ScriptHostOps *ops;
} ScriptRunner;

/* Runner-level operations (tests and the global runner use them). */
void script_runner_init(ScriptRunner *r, const ScriptHostOps *ops);
void script_runner_free(ScriptRunner *r);
void script_runner_load(ScriptRunner *r, const char *path);
uint32_t script_runner_step(ScriptRunner *r);
void script_runner_apply_pokes(ScriptRunner *r);

/* The one runner of the process, on the live machine and host. */
void script_load(const char *path);
uint32_t script_step(void);
void script_apply_pokes(void);
/* One main-loop step: the buttons for this frame; returns 1 when the script
 * has ended the run, with *timed_out set when an "until" timed out. */
int script_loop_step(uint32_t *buttons, int *timed_out);
int script_active(void);
int script_quit_requested(void);
int script_timed_out(void);
/* Controller-use flags: bit 0 player 1, bit 1 player 2. */
uint32_t script_controller_flags(void);
/* Replaces the host operations of the process runner (null: the live ones). */
void script_set_host_ops(const ScriptHostOps *ops);
const ScriptHostOps *script_live_host_ops(void);
void script_reset_for_tests(void);

/* Button text to bits (player 1 in bits 0-11, player 2 in 12-23); 0 when the
 * text names no button. */
uint32_t script_parse_button(const char *text);

/* True when a dump name is safe as part of a file name. */
int script_dump_name_ok(const char *name);

#ifdef __cplusplus
}
#endif
#endif
