/* The one recursive lock over the emulated machine, shared by the main thread
 * and the audio thread. Each thread that takes it keeps a thread-local record. */
#ifndef ORVANE_CORE_EMULATION_LOCK_H
#define ORVANE_CORE_EMULATION_LOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EmulationLockThread {
    uint8_t throttle_timed_out;   /* the last throttle gave up waiting */
    uint8_t run_throttle;         /* run the release hook when depth returns to 0 */
    int depth;                    /* nested holds by this thread */
    uint32_t read_count_at_timeout;
    uint8_t runs_frames;          /* marker: this thread runs guest frames */
    uint8_t throttle_guard;       /* re-entry guard of the throttle hook */
} EmulationLockThread;

void emulation_lock(void);
void emulation_unlock(void);
/* The mutex alone: no depth count, no release hook (short reads by the
 * audio throttle and resync, which must not re-enter the hook). */
void emulation_mutex_lock(void);
void emulation_mutex_unlock(void);
/* This thread's record. */
EmulationLockThread *emulation_lock_thread(void);
/* Called after the outermost release when this thread's run_throttle is set
 * (the machine core registers its guarded audio-throttle runner here). */
void emulation_lock_set_release_hook(void (*hook)(void));

#ifdef __cplusplus
}
#endif
#endif
