/* Run-ahead snapshots (a save state plus the transient host block "RBRS"),
 * run-ahead itself and the rewind ring. */
#ifndef ORVANE_HOST_SAVES_SNAPSHOT_H
#define ORVANE_HOST_SAVES_SNAPSHOT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_SNAPSHOT_MAGIC 0x53524252u /* "RBRS" */
#define HOST_SNAPSHOT_VERSION 7u
#define HOST_SNAPSHOT_BYTES 18568u
#define SNAPSHOT_TAIL_BYTES 18572u /* extra length word + host block */
#define REWIND_THUMB_W 128
#define REWIND_THUMB_H 112

uint64_t savestate_snapshot_bound(void);
uint64_t savestate_snapshot_save(uint8_t *buffer, uint64_t capacity);
int savestate_snapshot_load(const uint8_t *bytes, uint64_t length);
void savestate_host_block_save(uint8_t block[HOST_SNAPSHOT_BYTES]);
void savestate_host_block_load(const uint8_t block[HOST_SNAPSHOT_BYTES]);

void runahead_configure(int frames);
void runahead_init(void);
void runahead_set_frame_hook(void (*hook)(void *arg, int shown), void *arg);
int runahead_run_frame(uint32_t input);
int runahead_frames(void);
void runahead_shutdown(void);

void rewind_configure(int enabled, int depth, int interval);
void rewind_init(void);
void rewind_reset(void);
void rewind_capture_thumbnail(const uint32_t *pixels, int width, int height);
void rewind_capture(void);
int rewind_try_open(void);
int rewind_is_open(void);
void rewind_close(void);
void rewind_scrub(int direction);
void rewind_step_back(void);

/* Read-only views for the filmstrip and tests. */
int rewind_enabled(void);
int rewind_depth(void);
int rewind_interval(void);
int rewind_count(void);
int rewind_head(void);
int rewind_selection(void);
/* Slot index of selection k (0 = newest). */
int rewind_slot_of(int k);
/* The thumbnail of selection k, or null when it has none. */
const uint32_t *rewind_thumbnail(int k);

#ifdef __cplusplus
}
#endif
#endif
