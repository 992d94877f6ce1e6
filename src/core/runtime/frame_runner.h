/* Frame-runner helpers exposed for the host and for tests. */
#ifndef ORVANE_CORE_RUNTIME_FRAME_RUNNER_H
#define ORVANE_CORE_RUNTIME_FRAME_RUNNER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SNES_MULTITAP value to the two port states; false when not understood. */
int snes_parse_multitap(const char *value, int *port1, int *port2);
/* Reads SNES_MULTITAP and applies it (the first frame does this once). */
void snes_apply_multitap_env(void);
/* Sound-module clocks of a number of master clocks (17,088 per 357,368). */
uint64_t snes_apu_clocks_for(uint64_t elapsed);
/* APU target of a frame boundary in continuous and in fixed mode; a frame
 * in continuous mode advances it at least a whole frame (17,088 clocks),
 * the first one after a reset too. */
uint64_t snes_apu_target_continuous(uint64_t master_clock, uint64_t start_clock, uint64_t start_apu);
uint64_t snes_apu_target_fixed(uint32_t frame);
/* Forgets the once-read switches and closes the trace files. */
void snes_frame_runner_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
