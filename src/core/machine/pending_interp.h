/* Interpreter bridge and call-stack values the machine reads. */
#ifndef ORVANE_CORE_MACHINE_PENDING_INTERP_H
#define ORVANE_CORE_MACHINE_PENDING_INTERP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 while a bridge run executes guest code. */
int interp_bridge_inside(void);
/* PB:PC of the instruction being interpreted, 0 outside. */
uint32_t interp_current_pc(void);
/* Name on top of the recompiled call stack, or null. */
const char *recomp_stack_top_name(void);

#ifdef __cplusplus
}
#endif
#endif
