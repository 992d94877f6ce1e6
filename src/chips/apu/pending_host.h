/* Run-ahead state the sound module's pacing reads (host run-ahead unit). */
#ifndef ORVANE_CHIPS_APU_PENDING_HOST_H
#define ORVANE_CHIPS_APU_PENDING_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Run-ahead is on and a machine exists. */
int runahead_active(void);

#ifdef __cplusplus
}
#endif
#endif
