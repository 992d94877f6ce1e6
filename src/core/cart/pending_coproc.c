/* Replaced when the coprocessors land: no records are built, so every route
 * falls back to ROM, battery RAM or a dropped write. */
#include "core/cart/pending_coproc.h"

struct Sa1State *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size)
{ (void)rom; (void)rom_size; (void)bwram; (void)bwram_size; return 0; }


uint8_t sa1_read(struct Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t open_bus)
{ (void)sa1; (void)bank; (void)addr; return open_bus; }
void sa1_write(struct Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t value) { (void)sa1; (void)bank; (void)addr; (void)value; }
uint8_t *sa1_map_pointer(struct Sa1State *sa1, uint8_t bank, uint16_t addr) { (void)sa1; (void)bank; (void)addr; return 0; }
void sa1_set_cpu_bus_address(struct Sa1State *sa1, uint32_t addr24) { (void)sa1; (void)addr24; }
void sa1_run_to(struct Sa1State *sa1, uint64_t target) { (void)sa1; (void)target; }
void sa1_reset(struct Sa1State *sa1) { (void)sa1; }
void sa1_serialize(struct Sa1State *sa1, StateStream *s) { (void)sa1; (void)s; }

int sa1_irq_pending(struct Sa1State *sa1) { (void)sa1; return 0; }

