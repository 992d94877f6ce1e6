/* Replaced when the coprocessors land: no records are built, so every route
 * falls back to ROM, battery RAM or a dropped write. */
#include "core/cart/pending_coproc.h"

struct GsuState *gsu_create(uint8_t *rom, uint32_t rom_size, uint32_t ram_size)
{ (void)rom; (void)rom_size; (void)ram_size; return 0; }
struct Sa1State *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size)
{ (void)rom; (void)rom_size; (void)bwram; (void)bwram_size; return 0; }

uint8_t gsu_read_register(struct GsuState *gsu, uint16_t addr) { (void)gsu; (void)addr; return 0; }
void gsu_write_register(struct GsuState *gsu, uint16_t addr, uint8_t value) { (void)gsu; (void)addr; (void)value; }
uint8_t gsu_read_ram(struct GsuState *gsu, uint32_t offset, uint8_t open_bus) { (void)gsu; (void)offset; return open_bus; }
void gsu_write_ram(struct GsuState *gsu, uint32_t offset, uint8_t value) { (void)gsu; (void)offset; (void)value; }
uint8_t gsu_read_rom(struct GsuState *gsu, uint32_t offset) { (void)gsu; (void)offset; return 0; }
void gsu_run_to(struct GsuState *gsu, uint64_t target) { (void)gsu; (void)target; }
void gsu_reset(struct GsuState *gsu) { (void)gsu; }
void gsu_serialize(struct GsuState *gsu, StateStream *s) { (void)gsu; (void)s; }

uint8_t sa1_read(struct Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t open_bus)
{ (void)sa1; (void)bank; (void)addr; return open_bus; }
void sa1_write(struct Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t value) { (void)sa1; (void)bank; (void)addr; (void)value; }
uint8_t *sa1_map_pointer(struct Sa1State *sa1, uint8_t bank, uint16_t addr) { (void)sa1; (void)bank; (void)addr; return 0; }
void sa1_set_cpu_bus_address(struct Sa1State *sa1, uint32_t addr24) { (void)sa1; (void)addr24; }
void sa1_run_to(struct Sa1State *sa1, uint64_t target) { (void)sa1; (void)target; }
void sa1_reset(struct Sa1State *sa1) { (void)sa1; }
void sa1_serialize(struct Sa1State *sa1, StateStream *s) { (void)sa1; (void)s; }

int sa1_irq_pending(struct Sa1State *sa1) { (void)sa1; return 0; }
int gsu_irq_pending(const struct GsuState *gsu) { (void)gsu; return 0; }

