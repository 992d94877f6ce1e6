/* Shared between the interpreter core's own files. */
#ifndef ORVANE_CORE_INTERP_INTERNAL_H
#define ORVANE_CORE_INTERP_INTERNAL_H

#include "core/interp/interp_cpu.h"

void interp_execute(InterpCpu *cpu, uint8_t opcode, uint32_t opcode_addr);
void interp_enter_interrupt(InterpCpu *cpu, uint16_t vector);
InterpProfiles *interp_profiles_mut(void);

#endif
