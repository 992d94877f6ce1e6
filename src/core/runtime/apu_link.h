/* The S-DSP output ring of the machine's sound module, as the runtime's frame
 * trace and rewind reach it (apu_link.c). */
#ifndef ORVANE_CORE_RUNTIME_APU_LINK_H
#define ORVANE_CORE_RUNTIME_APU_LINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The S-DSP output ring of the machine's sound module (null without one),
 * its write index, and moving that index back. The index is the ring's
 * free-running 32-bit counter, handed out unsigned in 64 bits: it never
 * reads as negative, and moving back compares modulo 2^32, so neither
 * long runs nor the counter's wrap stop the rewind. */
const int16_t *dsp_output_ring(void);
int64_t dsp_output_write_index(void);
void dsp_output_rewind_write_index(int64_t index);

#ifdef __cplusplus
}
#endif
#endif
