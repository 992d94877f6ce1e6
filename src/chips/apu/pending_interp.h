/* Interpreter bridge state the sound module's pacing reads. */
#ifndef ORVANE_CHIPS_APU_PENDING_INTERP_H
#define ORVANE_CHIPS_APU_PENDING_INTERP_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 while the interpreter bridge runs guest code. */
int interp_bridge_inside(void);

#ifdef __cplusplus
}
#endif
#endif
