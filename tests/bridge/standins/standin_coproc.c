/* Replaced when the coprocessors land: no interrupt is ever raised. */
#include "core/cart/pending_coproc.h"
#include "chips/sdd1/sdd1.h"

int sa1_irq_pending(struct Sa1State *sa1) { (void)sa1; return 0; }
int cx4_irq_pending(void) { return 0; }
int gsu_irq_pending(const struct GsuState *gsu) { (void)gsu; return 0; }
uint8_t sdd1_read_register(uint16_t addr) { (void)addr; return 0xFF; }
