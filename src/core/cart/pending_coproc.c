/* Replaced when the coprocessors land: no records are built, so every route
 * falls back to ROM, battery RAM or a dropped write. */
#include "core/cart/pending_coproc.h"

struct GsuState *gsu_create(uint8_t *rom, uint32_t rom_size, uint32_t ram_size)
{ (void)rom; (void)rom_size; (void)ram_size; return 0; }
struct Cx4State *cx4_create(void) { return 0; }
/* Reports 0, in line with cx4_create building no record to load into. */
int cx4_load_firmware(struct Cx4State *cx4) { (void)cx4; return 0; }
struct Dsp1State *dsp1_create(void) { return 0; }

uint8_t gsu_read_register(struct GsuState *gsu, uint16_t addr) { (void)gsu; (void)addr; return 0; }
void gsu_write_register(struct GsuState *gsu, uint16_t addr, uint8_t value) { (void)gsu; (void)addr; (void)value; }
/* Hands back the caller's open-bus value, so the result depends on the caller and is not a fixed
   0. */
uint8_t gsu_read_ram(struct GsuState *gsu, uint32_t offset, uint8_t open_bus) { (void)gsu; (void)offset; return open_bus; }
void gsu_write_ram(struct GsuState *gsu, uint32_t offset, uint8_t value) { (void)gsu; (void)offset; (void)value; }
uint8_t gsu_read_rom(struct GsuState *gsu, uint32_t offset) { (void)gsu; (void)offset; return 0; }
void gsu_run_to(struct GsuState *gsu, uint64_t target) { (void)gsu; (void)target; }
void gsu_reset(struct GsuState *gsu) { (void)gsu; }
/* Adds nothing to the stream, so the state's layout has no bytes for this chip. */
void gsu_serialize(struct GsuState *gsu, StateStream *s) { (void)gsu; (void)s; }

void cx4_reset(void) {}
void cx4_run_to(uint64_t target) { (void)target; }
uint8_t cx4_read(uint16_t addr) { (void)addr; return 0; }
void cx4_write(uint16_t addr, uint8_t value) { (void)addr; (void)value; }
/* Null means that there is no chip RAM to point into. */
uint8_t *cx4_ram_pointer(uint16_t addr) { (void)addr; return 0; }
/* With 0 here, a vector fetch stays on the ROM route. */
int cx4_vectors_active(void) { return 0; }
uint8_t cx4_read_vector(uint16_t addr) { (void)addr; return 0; }
void cx4_serialize(struct Cx4State *cx4, StateStream *s) { (void)cx4; (void)s; }

void dsp1_reset(struct Dsp1State *dsp1) { (void)dsp1; }
void dsp1_run_to(struct Dsp1State *dsp1, uint64_t target) { (void)dsp1; (void)target; }
uint8_t dsp1_read(struct Dsp1State *dsp1, uint8_t selector) { (void)dsp1; (void)selector; return 0; }
void dsp1_write(struct Dsp1State *dsp1, uint8_t selector, uint8_t value) { (void)dsp1; (void)selector; (void)value; }
void dsp1_serialize(struct Dsp1State *dsp1, StateStream *s) { (void)dsp1; (void)s; }

/* No interrupt is ever raised, here or for the SuperFX below. */
int cx4_irq_pending(void) { return 0; }
int gsu_irq_pending(const struct GsuState *gsu) { (void)gsu; return 0; }

