/* Runtime-spine entry points the main loop and the video output call,
 * declared here until the spine lands. */
#ifndef ORVANE_HOST_PENDING_SPINE_H
#define ORVANE_HOST_PENDING_SPINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "ORVANE_<name>", else "<second prefix>_<name>"; empty counts as unset. */
const char *desktop_getenv(const char *name);
void desktop_fatal(const char *message);
double desktop_cpu_seconds(void);
void desktop_end_of_frame(uint32_t frame);

void snes_run_frame(uint32_t input);
double snes_frame_length_ratio(void);
uint64_t snes_state_generation(void);

#ifdef __cplusplus
}
#endif
#endif
