/* Coprocessor interrupt lines and the SDD-1 register read; declared here
 * until the coprocessors land. */
#ifndef ORVANE_CORE_BRIDGE_PENDING_COPROC_H
#define ORVANE_CORE_BRIDGE_PENDING_COPROC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GsuState;
struct Sa1State;

int sa1_irq_pending(struct Sa1State *sa1);
int cx4_irq_pending(void);
/* The SuperFX's IRQ line towards the main CPU. */
int gsu_irq_pending(const struct GsuState *gsu);
uint8_t sdd1_read_register(uint16_t addr);

#ifdef __cplusplus
}
#endif
#endif
