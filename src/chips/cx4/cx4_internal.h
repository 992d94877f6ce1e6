/* Cx4 internals shared by its files. */
#ifndef ORVANE_CHIPS_CX4_INTERNAL_H
#define ORVANE_CHIPS_CX4_INTERNAL_H

#include "chips/cx4/cx4.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CX4_MASK24 0xFFFFFFu

/* Areas of the chip's bus. */
enum { CX4_AREA_NONE, CX4_AREA_ROM, CX4_AREA_SRAM, CX4_AREA_RAM };

int cx4_bus_area(const Cx4State *cx4, uint32_t addr);
uint8_t cx4_bus_read(Cx4State *cx4, uint32_t addr);
void cx4_bus_write(Cx4State *cx4, uint32_t addr, uint8_t value);
/* Wait of one access to the area of addr (ROM or RAM wait + 1, else 1). */
unsigned cx4_access_wait(const Cx4State *cx4, uint32_t addr);

void cx4_spend(Cx4State *cx4, unsigned cycles);
int cx4_cache_load(Cx4State *cx4);
/* The second page of a program that ran off the end of its first: P's page
 * in cache page 1. */
int cx4_cache_load_page1(Cx4State *cx4);
void cx4_run_dma(Cx4State *cx4);
void cx4_raise_irq(Cx4State *cx4);
void cx4_advance_ip(Cx4State *cx4);

uint8_t cx4_register_read(Cx4State *cx4, uint16_t reg);
void cx4_register_write(Cx4State *cx4, uint16_t reg, uint8_t value);
/* Data RAM offset of an address inside the chip. */
uint32_t cx4_ram_offset(uint32_t addr);

void cx4_exec_word(Cx4State *cx4, uint16_t word);

#ifdef __cplusplus
}
#endif
#endif
