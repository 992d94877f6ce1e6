/* Sound-module synchronisation entry points; declared here until the sound
 * module lands. */
#ifndef ORVANE_CORE_BRIDGE_PENDING_APU_H
#define ORVANE_CORE_BRIDGE_PENDING_APU_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

bool apu_guest_sync_active(void);
bool apu_continuous_clock(void);
void apu_sync_for_port_access(void);
uint64_t apu_pacing_point(void);
void apu_set_pacing_point(uint64_t mark);
/* The port-write queue of the machine's sound module has valid time bases. */
bool apu_queue_bases_valid(void);

#ifdef __cplusplus
}
#endif
#endif
