/* The script runner's operations on the live machine and host. */
#include <stdlib.h>

#include "host/config/config.h"
#include "host/diag/diag_machine.h"
#include "host/diag/state_dump.h"
#include "host/input/input.h"
#include "host/saves/savestate.h"
#include "host/script/script.h"

#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"
#include "platform/posix/env_switches.h"

static int live_dump(const char *name, uint32_t frame)
{
    const char *dir = plat_env_switch("ORVANE_DUMP_DIR");
    const uint32_t *fb = NULL;
    uint32_t pitch = 0;
    int left = 0, height = 0;
    const DiagMachineOps *m = diag_machine();
    /* Without a frame buffer the dump still goes ahead, with a null picture and height 0. */
    if (!m->frame_buffer || !m->frame_buffer(&fb, &pitch, &left, &height))
        fb = NULL;
    return state_dump(dir ? dir : "", name, fb, pitch, left, fb ? height : 0, frame);
}

static int live_load_slot(int slot)
{
    /* Every successful load moves the state generation on. */
    uint64_t before = snes_state_generation();
    /* The outcome is read from the generation, not from this call. */
    savestate_slot_action(2, slot);
    return snes_state_generation() != before;
}

static const char *live_load_error(void) { return savestate_load_error_text(savestate_last_load_error()); }

/* Sends only the press, with no release after it. */
static void live_run_command(uint32_t command) { input_hotkey_command((int)command, 1); }

/* Turbo acts as a held key: on presses it, off releases it. */
static void live_set_turbo_hold(int on) { input_hotkey_command(kCmd_Turbo, on ? 1 : 0); }

/* Filled by position, so the order must follow ScriptHostOps. after_load and console_reset have
   the same type, and the compiler would not notice them swapped. */
static const ScriptHostOps k_live = {
    diag_wram,        diag_frame,               live_dump,
    live_load_slot,   desktop_after_state_load, desktop_console_reset,
    live_run_command, diag_live_new_renderer,   live_set_turbo_hold,
    live_load_error,
};

const ScriptHostOps *script_live_host_ops(void) { return &k_live; }
