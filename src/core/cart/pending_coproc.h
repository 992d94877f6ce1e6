/* Coprocessor entry points the cartridge routes to (SuperFX, Cx4, DSP-1,
 * SA-1); the SDD-1 has its own header, chips/sdd1/sdd1.h. */
#ifndef ORVANE_CORE_CART_PENDING_COPROC_H
#define ORVANE_CORE_CART_PENDING_COPROC_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares how the machine and the cartridge drive the chips: build a record, run it to a clock,
   then read or write it, with reset, save state and interrupt polling beside that. The records are
   only forward declared, so callers hold pointers and cannot reach into the fields. Each chip has
   its own group of calls of similar shape. */
struct GsuState;
struct Cx4State;
struct Dsp1State;
struct Sa1State;

/* Construction (the machine constructor calls these for their mapper). */
struct GsuState *gsu_create(uint8_t *rom, uint32_t rom_size, uint32_t ram_size);
struct Cx4State *cx4_create(void);
/* Needs the record from cx4_create, so it comes after construction. */
int cx4_load_firmware(struct Cx4State *cx4);
struct Dsp1State *dsp1_create(void);
void cx4_destroy(struct Cx4State *cx4);
void dsp1_destroy(struct Dsp1State *dsp1);
/* Receives the battery RAM itself with its size, whereas gsu_create is given only a RAM size. */
struct Sa1State *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size);

uint8_t gsu_read_register(struct GsuState *gsu, uint16_t addr);
void gsu_write_register(struct GsuState *gsu, uint16_t addr, uint8_t value);
/* open_bus is the value to give back when no RAM answers. */
uint8_t gsu_read_ram(struct GsuState *gsu, uint32_t offset, uint8_t open_bus);
void gsu_write_ram(struct GsuState *gsu, uint32_t offset, uint8_t value);
uint8_t gsu_read_rom(struct GsuState *gsu, uint32_t offset);
/* The target is a point on the master clock, not a number of cycles to add. */
void gsu_run_to(struct GsuState *gsu, uint64_t target);
void gsu_reset(struct GsuState *gsu);
void gsu_serialize(struct GsuState *gsu, StateStream *s);

/* From here to cx4_read_vector no record is passed, so a caller cannot choose between instances. */
void cx4_reset(void);
void cx4_run_to(uint64_t target);
uint8_t cx4_read(uint16_t addr);
void cx4_write(uint16_t addr, uint8_t value);
uint8_t *cx4_ram_pointer(uint16_t addr);
int cx4_vectors_active(void);
uint8_t cx4_read_vector(uint16_t addr);
void cx4_serialize(struct Cx4State *cx4, StateStream *s);

void dsp1_reset(struct Dsp1State *dsp1);
void dsp1_run_to(struct Dsp1State *dsp1, uint64_t target);
/* The cartridge route passes address bit 12 as the selector, 0 or 1. */
uint8_t dsp1_read(struct Dsp1State *dsp1, uint8_t selector);
void dsp1_write(struct Dsp1State *dsp1, uint8_t selector, uint8_t value);
void dsp1_serialize(struct Dsp1State *dsp1, StateStream *s);

uint8_t sa1_read(struct Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t open_bus);
void sa1_write(struct Sa1State *sa1, uint8_t bank, uint16_t addr, uint8_t value);
uint8_t *sa1_map_pointer(struct Sa1State *sa1, uint8_t bank, uint16_t addr);
/* Takes the bank in bits 16-23 and the address below; the cartridge sets it just before
   sa1_run_to. */
void sa1_set_cpu_bus_address(struct Sa1State *sa1, uint32_t addr24);
void sa1_run_to(struct Sa1State *sa1, uint64_t target);
void sa1_reset(struct Sa1State *sa1);
void sa1_serialize(struct Sa1State *sa1, StateStream *s);

/* Interrupt lines the coprocessors raise towards the main CPU. */
int sa1_irq_pending(struct Sa1State *sa1);
int cx4_irq_pending(void);
int gsu_irq_pending(const struct GsuState *gsu);


#ifdef __cplusplus
}
#endif
#endif
