/* Connects the main loop to the script runner, run-ahead, rewind, the state
 * trace and the audio output before the loop starts. */
#ifndef ORVANE_HOST_APP_DESKTOP_WIRING_H
#define ORVANE_HOST_APP_DESKTOP_WIRING_H

#ifdef __cplusplus
extern "C" {
#endif

/* audio_rate: the device rate, 0 when audio is off. */
void desktop_wire_loop(int audio_rate, int autosave);

#ifdef __cplusplus
}
#endif
#endif
