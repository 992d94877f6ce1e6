// A small stand-in for the machine core behind the bridge tests: 16 MB of
// flat memory seen through the CPU bus, a master clock with lines of 1,364
// clocks and an H-IRQ, and counters of what the bridge asked for. It
// provides the machine entry points the bridge calls until the machine unit
// is linked in; tests reach it only through this header.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"

namespace tmach {

struct Counters {
    int read16 = 0, write16 = 0, write8 = 0, catch_up = 0, apu_catch_up = 0, coproc = 0;
    uint64_t last_catch_up = 0;
};

// Fresh machine: zeroed memory, master clocks 0, CpuState in native mode
// with 8-bit registers, S = $01FF.
void reset();
uint8_t &mem(uint32_t addr24);
void put(uint32_t addr24, std::initializer_list<uint8_t> bytes);
// Places a LoROM image: 32 KB chunk k at $k:8000 and $(80+k):8000.
void load_lorom(const std::vector<uint8_t> &rom);
void vec(uint16_t at, uint16_t target);
Counters &counters();
SnesMachine &machine();
// Per-address master clocks of one access: 8, or 6 for $2000-$3FFF and
// $4200-$5FFF, 12 for $4000-$41FF (bank $00-$3F); 6 in $80-$BF at $8000+
// after a FastROM write of $420D.
void set_fastrom(bool on);
// Makes $00:xxxx and $80:xxxx one ROM byte for the mirror test.
void set_fastrom_mirrors(bool on);
// Marks a bank as having no cartridge memory behind it (bad-bank trap).
void unmap_bank(uint8_t bank);

} // namespace tmach
