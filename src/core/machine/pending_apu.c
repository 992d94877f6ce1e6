/* Replaced when the sound module lands: no APU, ports read 0, writes dropped. */
#include "core/machine/pending_apu.h"

/* Gives a null handle. The stubs below only cast their arguments to void, so none of them
   dereferences it. */
struct ApuState *apu_create(void) { return 0; }
void apu_reset(struct ApuState *apu) { (void)apu; }
void apu_serialize(struct ApuState *apu, StateStream *s) { (void)apu; (void)s; }
void apu_run_cycles(struct ApuState *apu, uint64_t clocks) { (void)apu; (void)clocks; }
void apu_cycle(struct ApuState *apu) { (void)apu; }
void apu_set_port(struct ApuState *apu, uint8_t port, uint8_t value) { (void)apu; (void)port; (void)value; }
bool apu_queue_port_write(struct ApuState *apu, uint8_t port, uint8_t value, uint64_t guest_time)
{
    (void)apu; (void)port; (void)value; (void)guest_time;
    /* True for each write, although the value and its guest time are discarded. */
    return true;
}
uint8_t apu_cpu_port_read(struct ApuState *apu, uint8_t port) { (void)apu; (void)port; return 0; }
/* Stays 0 however many cycles apu_run_cycles is given. */
uint64_t apu_guest_clock_target(void) { return 0; }
void apu_sync_for_port_access(void) {}
void apu_pacing_tick(void) {}
