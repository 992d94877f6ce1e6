/* Replaced when the sound module lands: no synchronisation modes, nothing to
 * bring up to time. */
#include "chips/apu/module/apu.h"

static uint64_t pacing_point;

bool apu_guest_sync_active(void) { return false; }
bool apu_continuous_clock(void) { return false; }
void apu_sync_for_port_access(void) {}
uint64_t apu_pacing_point(void) { return pacing_point; }
void apu_set_pacing_point(uint64_t mark) { pacing_point = mark; }
bool apu_queue_bases_valid(void) { return false; }
