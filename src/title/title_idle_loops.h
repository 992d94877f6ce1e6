/* The title's idle loops for the interpreter bridge's fast-forwards. */
#ifndef ORVANE_TITLE_TITLE_IDLE_LOOPS_H
#define ORVANE_TITLE_TITLE_IDLE_LOOPS_H

#ifdef __cplusplus
extern "C" {
#endif

void title_register_idle_loops(void);

#ifdef __cplusplus
}
#endif
#endif
