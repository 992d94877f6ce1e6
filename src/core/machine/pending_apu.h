/* Sound-module entry points the machine calls. */
#ifndef ORVANE_CORE_MACHINE_PENDING_APU_H
#define ORVANE_CORE_MACHINE_PENDING_APU_H

#include <stdbool.h>
#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ApuState;

struct ApuState *apu_create(void);
void apu_reset(struct ApuState *apu);
void apu_serialize(struct ApuState *apu, StateStream *s);
void apu_run_cycles(struct ApuState *apu, uint64_t clocks);
void apu_cycle(struct ApuState *apu);
void apu_set_port(struct ApuState *apu, uint8_t port, uint8_t value);
bool apu_queue_port_write(struct ApuState *apu, uint8_t port, uint8_t value, uint64_t guest_time);
/* SPC-to-CPU port (port AND 3) as the main CPU reads it. */
uint8_t apu_cpu_port_read(struct ApuState *apu, uint8_t port);
uint64_t apu_guest_clock_target(void);
bool apu_sync_to_guest_clock(uint64_t guest_time);
void apu_sync_for_port_access(void);
void apu_pacing_tick(void);

#ifdef __cplusplus
}
#endif
#endif
