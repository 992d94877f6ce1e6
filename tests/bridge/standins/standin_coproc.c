/* Stand-ins for the coprocessor calls of the bridge: no interrupt is ever
 * raised and the SDD-1 registers read as open bus. */
#include "chips/cx4/cx4.h"
#include "chips/gsu/gsu.h"
#include "chips/sa1/sa1.h"
#include "chips/sdd1/sdd1.h"

int sa1_irq_pending(Sa1State *sa1) { (void)sa1; return 0; }
int cx4_irq_pending(const Cx4State *cx4) { (void)cx4; return 0; }
int gsu_irq_pending(const GsuState *gsu) { (void)gsu; return 0; }
uint8_t sdd1_read_register(const Sdd1State *sdd1, uint16_t addr) { (void)sdd1; (void)addr; return 0xFF; }
