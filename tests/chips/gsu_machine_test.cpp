// The GSU inside a machine built from the SuperFX fixture: it works on the
// cartridge's RAM (the one battery saves and save states carry) and the
// cartridge routes the S-CPU's register and RAM accesses to it.
#include <gtest/gtest.h>

#include "chips/gsu/gsu.h"
#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/machine/snes_machine.h"
#include "test_util.h"

namespace {

TEST(GsuMachine, RunsOnTheCartridgeRamThroughTheCartridgeRoutes)
{
    std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path("lorom_superfx_selftest"));
    ASSERT_FALSE(rom.empty());
    SnesMachine *m = snes_machine_build(rom.data(), uint32_t(rom.size()));
    ASSERT_NE(m, nullptr);
    Cartridge *c = m->cart;
    ASSERT_NE(c->gsu, nullptr);
    EXPECT_EQ(c->gsu->ram, c->sram);
    EXPECT_EQ(c->gsu->ram_size, c->sram_size);
    EXPECT_EQ(c->gsu->vcr, 4);

    cart_write(c, 0x70, 0x1234, 0xAB);
    EXPECT_EQ(c->sram[0x1234], 0xAB);
    EXPECT_EQ(cart_read(c, 0x70, 0x1234), 0xAB);
    cart_write(c, 0x00, 0x3006, 0x34);
    cart_write(c, 0x00, 0x3007, 0x12);
    EXPECT_EQ(c->gsu->r[3], 0x1234);
    EXPECT_EQ(cart_read(c, 0x80, 0x3007), 0x12);
    snes_machine_destroy();
}

}  // namespace
