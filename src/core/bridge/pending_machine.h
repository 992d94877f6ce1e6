/* Machine, CPU-bus, cartridge and DMA entry points the dispatch, the bridge
 * and the interpreter-only body call; declared here until the machine unit
 * lands (then this header only includes the machine's own headers). The
 * records match the machine unit's layout field for field. */
#ifndef ORVANE_CORE_BRIDGE_PENDING_MACHINE_H
#define ORVANE_CORE_BRIDGE_PENDING_MACHINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CpuState {
    uint16_t a, x, y, s, d;
    uint8_t db, pb;
    uint8_t entry_kind;
    uint8_t p;
    uint8_t m, xf, e;
    uint8_t n, v, z, c, i, dec;
    uint8_t open_bus;
    uint8_t *wram;
    uint64_t cpu_cycles;
    uint64_t master_clock;
    uint64_t aux_clock;
} CpuState;

extern CpuState g_cpu;

struct ApuState;
struct PpuState;
struct DmaBlock;
struct GsuState;
struct Cx4State;
struct Dsp1State;
struct Sa1State;
struct Sdd1State;

typedef struct SnesCpuBlock {
    uint16_t a, x, y, s, pc, d;
    uint8_t pb, db;
    uint8_t carry, zero, overflow, negative;
    uint8_t irq_disable, decimal, index_width, acc_width, emulation;
    uint8_t pad;
} SnesCpuBlock;

typedef uint8_t CartMapper;
enum {
    CART_LOROM = 1,
    CART_HIROM = 2,
    CART_SUPERFX = 3,
    CART_CX4 = 4,
    CART_DSP1_LOROM = 5,
    CART_DSP1_HIROM = 6,
    CART_SA1 = 7,
    CART_SDD1 = 8
};

typedef struct Cartridge {
    CartMapper mapper;
    uint8_t *rom;
    uint32_t rom_size;
    uint8_t *sram;
    uint32_t sram_size;
    const uint64_t *clock;
    uint32_t bus_address;
    struct GsuState *gsu;
    struct Cx4State *cx4;
    struct Dsp1State *dsp1;
    struct Sa1State *sa1;
    struct Sdd1State *sdd1;
} Cartridge;

typedef struct SnesMachine {
    SnesCpuBlock *cpu_block;
    struct ApuState *apu;
    struct PpuState *ppu;
    struct DmaBlock *dma;
    struct Cartridge *cart;
    uint16_t pad1, pad2;
    uint8_t latch_strobe;
    uint8_t serial_count1, serial_count2;
    uint16_t serial_shift1, serial_shift2;
    uint8_t hidden_frame;
    uint32_t wram_port;
    uint8_t *wram;
    uint8_t nmi_flag;
    uint64_t master_clock;
    uint16_t h;
    uint16_t v;
    double apu_owed;
    uint8_t hirq_enable, virq_enable, nmi_enable;
    uint16_t htime, vtime;
    uint8_t nmi_active;
    uint8_t irq_line;
    uint32_t irq_count;
    uint32_t frames_without_irq;
    uint16_t last_quiet_vtime;
    uint8_t irq_fired_this_frame;
    uint32_t missed_irq_count;
    uint32_t missed_irq_pos;
    uint16_t missed_irq_line, missed_irq_late;
    uint32_t late_vtime_count;
    uint16_t late_vtime_value, late_vtime_line;
    uint8_t in_vblank;
    uint8_t replay_hdma;
    uint8_t autojoy_enable;
    uint16_t autojoy_busy;
    uint8_t wrio_latch;
    uint8_t mul_a;
    uint16_t mul_div_result;
    uint16_t dividend;
    uint16_t quotient;
    uint8_t timing_reserved_4[4];
    uint8_t timing_reserved_60[20];
    uint8_t timing_reserved_misc[7];
} SnesMachine;

extern SnesMachine *g_snes;
extern Cartridge *g_cart;

/* CPU bus of recompiled code. */
uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr);
uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr);
void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value);
void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value);
uint32_t cpu_access_cycles(uint32_t addr24);
int cart_is_fastrom_mirror(uint32_t addr24);
void snes_account_refresh(void);
void snes_refresh_mark(void);

/* Cartridge. */
const uint8_t *cart_rom_address(const Cartridge *c, uint8_t bank, uint16_t addr);
void cart_run_coprocessors(Cartridge *c, uint64_t target);

/* Machine timing and bus. */
uint32_t snes_run_clocks(SnesMachine *m, uint32_t clocks);
void snes_catch_up(SnesMachine *m, uint64_t target);
void snes_apu_catch_up(SnesMachine *m);
uint32_t snes_clocks_to_irq(const SnesMachine *m);
uint32_t snes_clocks_to_line(const SnesMachine *m, uint32_t line);
uint8_t snes_read(SnesMachine *m, uint32_t addr24);
void snes_set_live_hdma(SnesMachine *m, int flag);
void snes_set_irq_timing(int flag);

/* DMA and HDMA. */
void dma_start(struct DmaBlock *d, uint8_t enable, int hdma);
void dma_hdma_init(struct DmaBlock *d);
void dma_hdma_run_line(struct DmaBlock *d);

#ifdef __cplusplus
}
#endif
#endif
