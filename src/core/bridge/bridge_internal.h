/* State shared between the bridge's own files. */
#ifndef ORVANE_CORE_BRIDGE_INTERNAL_H
#define ORVANE_CORE_BRIDGE_INTERNAL_H

#include <stdint.h>

#include "core/bridge/bridge.h"

typedef struct BridgeProcess {
    int32_t depth;
    int32_t sched_count;
    int32_t yield_addr;
    uint16_t yield_flag_addr;
    uint8_t yield_value;
    uint16_t run_frame_s;
    uint8_t run_active;
    uint8_t run_mode_nonzero;
    uint8_t unwind_armed;
    uint32_t unwind_resume;
    int32_t unwind_owner;
    uint32_t resume_pc;
    int32_t wai_flag;
    uint64_t deadline;
    uint8_t inside;
    uint32_t current_pc;
    uint8_t listed_flag;
} BridgeProcess;

extern BridgeProcess g_bridge;

#define INTERP_READ_CACHE 64u
typedef struct InterpReadCacheEntry {
    uint32_t addr;
    uint8_t value;
    uint8_t valid;
} InterpReadCacheEntry;
extern InterpReadCacheEntry g_interp_read_cache[INTERP_READ_CACHE];

/* Registrations. */
typedef struct InterpHookRow {
    uint32_t addr;
    InterpAddressHook hook;
} InterpHookRow;
extern InterpHookRow g_interp_hooks[INTERP_MAX_ADDRESS_HOOKS];
extern int g_interp_hook_count;
extern uint8_t g_interp_redirect;
extern uint16_t g_interp_redirect_pc;
extern uint8_t g_interp_redirect_pb;
extern uint32_t g_interp_listed[INTERP_MAX_LISTED];
extern int g_interp_listed_count;
extern uint32_t g_interp_forced[INTERP_MAX_FORCED];
extern int g_interp_forced_count;
extern InterpStepObserver g_interp_step_observer;
extern InterpStepObserver g_interp_call_observer;

/* Forced-interpreter targets from the environment (read at first use). */
int interp_forced_target_env(uint32_t target);
const char *interp_edge_kind_name(unsigned kind);

/* Forget the once-read switches of the bus callbacks and the registry. */
void interp_bus_reset_switches(void);
void interp_registry_reset_switches(void);
/* Forget the fast-forwards' switches and the answer of their byte test. */
void interp_ff_reset_switches(void);

/* Reads a byte through the bus callback without counting it as a non-memory
 * read (peeks of the poll gate). */
uint8_t interp_bus_peek8(CpuState *cpu, uint32_t addr);

#endif
