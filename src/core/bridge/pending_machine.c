/* Replaced when the machine unit lands: no machine, reads give 0, writes and
 * clock advances do nothing. */
#include "core/bridge/pending_machine.h"

/* Defines the CPU context and the machine and cartridge pointers at their zero start values, along
   with the bus, clock and DMA calls that work on them. No function here touches its arguments or
   these globals, so g_snes and g_cart stay null until other code sets them. It must not be linked
   together with cart_map.c, which also defines g_cart and cart_rom_address. */
CpuState g_cpu;
SnesMachine *g_snes;
Cartridge *g_cart;

uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr) { (void)cpu; (void)bank; (void)addr; return 0; }
uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr) { (void)cpu; (void)bank; (void)addr; return 0; }
void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value) { (void)cpu; (void)bank; (void)addr; (void)value; }
void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value) { (void)cpu; (void)bank; (void)addr; (void)value; }
/* The one result here that is not 0: a caller adding up access costs still sees each access take
   time. */
uint32_t cpu_access_cycles(uint32_t addr24) { (void)addr24; return 8; }
int cart_is_fastrom_mirror(uint32_t addr24) { (void)addr24; return 0; }
void snes_account_refresh(void) {}
void snes_refresh_mark(void) {}
const uint8_t *cart_rom_address(const Cartridge *c, uint8_t bank, uint16_t addr) { (void)c; (void)bank; (void)addr; return 0; }
void cart_run_coprocessors(Cartridge *c, uint64_t target) { (void)c; (void)target; }
/* g_cpu.master_clock does not move either, so a loop waiting on that clock cannot end through this
   call. */
uint32_t snes_run_clocks(SnesMachine *m, uint32_t clocks) { (void)m; (void)clocks; return 0; }
void snes_catch_up(SnesMachine *m, uint64_t target) { (void)m; (void)target; }
void snes_apu_catch_up(SnesMachine *m) { (void)m; }
uint32_t snes_clocks_to_irq(const SnesMachine *m) { (void)m; return 0; }
uint32_t snes_clocks_to_line(const SnesMachine *m, uint32_t line) { (void)m; (void)line; return 0; }
uint8_t snes_read(SnesMachine *m, uint32_t addr24) { (void)m; (void)addr24; return 0; }
void snes_set_live_hdma(SnesMachine *m, int flag) { (void)m; (void)flag; }
void snes_set_irq_timing(int flag) { (void)flag; }
void dma_start(struct DmaBlock *d, uint8_t enable, int hdma) { (void)d; (void)enable; (void)hdma; }
void dma_hdma_init(struct DmaBlock *d) { (void)d; }
void dma_hdma_run_line(struct DmaBlock *d) { (void)d; }
