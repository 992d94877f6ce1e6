// The GSU towards the console: STOP and its interrupt, the S-CPU's ROM and RAM
// rules while the GSU runs, the catch-up loop and its guard, the STOP ring,
// reset and the save-state block.
#include "gsu_fixture.h"

#include "core/state/state_stream.h"

namespace {

using GsuRun = GsuTest;

// Never reaches STOP, for tests that need a GSU still running. Such tests bound it by the clock
// target and not with the fixture's run(), which would only come back at its limit.
std::vector<uint8_t> endless()
{
    GsuAsm a;
    a.label("top").inc(1).br(BRA, "top").nop();
    return a.done();
}

TEST_F(GsuRun, StopRaisesTheIrqAndReadingSfrHighLowersIt)
{
    GsuAsm a;
    a.ibt(1, 7).stop();
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_TRUE(gsu_irq_pending(g));
    EXPECT_EQ(g->current_address, GSU_NO_ADDRESS);
    EXPECT_EQ(g->pipeline, 0x01);
    // Bit 7 of $3031 is the interrupt flag. This read returns it and clears it, so the pending
    // check has to come before and the second read sees 0.
    uint8_t high = gsu_read_register(g, 0x3031);
    EXPECT_EQ(high & 0x80, 0x80);
    EXPECT_FALSE(gsu_irq_pending(g));
    EXPECT_EQ(gsu_read_register(g, 0x3031) & 0x80, 0);
    EXPECT_EQ(gsu_read_register(g, 0x3030) & GSU_SFR_GO, 0);
}

// The mask is set before the run, as it decides at STOP whether the interrupt is raised: neither
// the pending state nor the SFR flag appears.
TEST_F(GsuRun, CfgrBit7MasksTheIrq)
{
    gsu_write_register(g, 0x3037, 0x80);
    GsuAsm a;
    a.stop();
    ASSERT_TRUE(run_program(a.done()));
    EXPECT_FALSE(gsu_irq_pending(g));
    EXPECT_EQ(gsu_read_register(g, 0x3031) & 0x80, 0);
}

TEST_F(GsuRun, CpuSeesFixedRomBytesWhileTheGsuOwnsRom)
{
    for (uint32_t i = 0; i < 32; i++) rom[0x4000 + i] = 0xEE;
    load(endless());
    // SCMR bit 4 hands the ROM to the GSU. The S-CPU is shut out only while this bit and GO are
    // both set; the end of the test drops each in turn and gets 0xEE back.
    gsu_write_register(g, 0x303A, 0x10);
    start(0x8000);
    const uint8_t expect[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
    // The byte depends on the low four address bits alone: odd addresses give 1, and 4, 10 and 14
    // give 4, 8 and 12. So 0x7FE4 reads 4 and 0x7FEE reads 12.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(gsu_read_rom(g, 0x4000 + i), expect[i]) << i;
    EXPECT_EQ(gsu_read_rom(g, 0x7FE4), 4);
    EXPECT_EQ(gsu_read_rom(g, 0x7FEE), 12);
    gsu_write_register(g, 0x303A, 0x00);  // ROM back to the S-CPU while running
    EXPECT_EQ(gsu_read_rom(g, 0x4004), 0xEE);
    gsu_write_register(g, 0x303A, 0x10);
    gsu_write_register(g, 0x3030, 0x00);  // GO cleared
    EXPECT_EQ(gsu_read_rom(g, 0x4004), 0xEE);
}

TEST_F(GsuRun, CpuRamReadsGiveOpenBusWhileTheGsuOwnsRam)
{
    load(endless());
    gsu_write_ram(g, 0x1234, 0x99);
    // SCMR bit 3 does for RAM what bit 4 does for ROM, except that a blocked read returns the
    // open-bus value passed in, here 0x5C.
    gsu_write_register(g, 0x303A, 0x08);
    start(0x8000);
    EXPECT_EQ(gsu_read_ram(g, 0x1234, 0x5C), 0x5C);
    gsu_write_ram(g, 0x1235, 0x42);  // writes always land
    EXPECT_EQ(g->ram[0x1235], 0x42);
    gsu_write_register(g, 0x303A, 0x00);
    EXPECT_EQ(gsu_read_ram(g, 0x1234, 0x5C), 0x99);
}

TEST_F(GsuRun, ClearingGoFromTheCpuResetsCbr)
{
    GsuAsm a;
    // CACHE moves CBR to the 16-byte line it runs in, $8000. That gives the later write to SFR
    // something to reset, along with the 32 line flags.
    a.cache().label("top").br(BRA, "top").nop();
    load(a.done());
    start(0x8000);
    clock += 2000;
    gsu_run_to(g, clock);
    EXPECT_EQ(g->cbr, 0x8000);
    gsu_write_register(g, 0x3030, 0x00);
    EXPECT_EQ(g->cbr, 0);
    for (int i = 0; i < 32; i++) EXPECT_EQ(g->cache_valid[i], 0);
}

TEST_F(GsuRun, LowerTargetDropsTheBudgetAndBecomesTheBase)
{
    load(endless());
    clock = 100000;
    gsu_run_to(g, clock);
    start(0x8000);
    gsu_run_to(g, clock + 100);
    EXPECT_GT(g->steps, 0u);
    // Going back from 100100 to 50 must not be taken as a difference, which would wrap to a huge
    // unsigned count. The call runs nothing and 50 becomes the base, so the next one owes 1000
    // clocks.
    gsu_run_to(g, 50);
    EXPECT_EQ(g->budget, 0);
    EXPECT_EQ(g->clock_target, 50u);
    uint64_t steps = g->steps;
    gsu_run_to(g, 50 + 1000);  // counted from the new base, not the old one
    EXPECT_GT(g->steps, steps);
    EXPECT_LT(g->budget, 6);
}

TEST_F(GsuRun, ResetRebasesTheClock)
{
    const uint64_t late = 5'000'000'000ull;
    gsu_run_to(g, late);
    gsu_reset(g);
    load(endless());
    start(0x8000);
    // Were the old base of 0 kept, this call would owe five billion clocks and run up to the step
    // guard. As it only sets the base, just the 1000 clocks of the next call are run, hence the
    // bounds on steps.
    gsu_run_to(g, late + 1000);  // the first catch-up after a reset is the base
    gsu_run_to(g, late + 2000);
    EXPECT_GT(g->steps, 50u);
    EXPECT_LT(g->steps, 1000u);
    EXPECT_LT(g->budget, 6);
}

// A billion clocks are far more than the guard lets one call run, so it returns after exactly
// GSU_STEP_GUARD steps with the GSU still going.
TEST_F(GsuRun, OneCatchUpNeverExceedsTheStepGuard)
{
    load(endless());
    start(0x8000);
    gsu_run_to(g, 1'000'000'000ull);
    EXPECT_EQ(g->steps, uint64_t(GSU_STEP_GUARD));
    EXPECT_GT(g->budget, 0);  // the rest stays owed
    EXPECT_TRUE(running());
}

TEST_F(GsuRun, IdleFastPathMatchesSixClockSteps)
{
    // Idle: the budget drops in 6-clock steps and the buffer delays settle.
    rom[0x100] = 0x3E;
    // Writing R14 starts a ROM buffer fetch from offset 0x100. It must complete although the GSU
    // is stopped: the byte arrives and the R flag falls, with no step counted and 1003 % 6 = 1
    // clock left over.
    set_reg(14, 0x8100);
    gsu_run_to(g, 1003);
    EXPECT_EQ(g->budget, 1003 % 6);
    EXPECT_EQ(g->rom_buffer, 0x3E);
    EXPECT_FALSE(flag(GSU_SFR_R));
    EXPECT_EQ(g->steps, 0u);
}

TEST_F(GsuRun, StopRingRecordsStartAndStopClocks)
{
    GsuAsm a;
    a.ibt(1, 1).ibt(2, 2).stop();
    load(a.done());
    clock = 1000;
    gsu_run_to(g, clock);
    start(0x8000);
    ASSERT_TRUE(run());
    start(0x8000);
    ASSERT_TRUE(run());
    GsuStopEntry e[GSU_STOP_RING_SIZE];
    ASSERT_EQ(gsu_copy_stop_ring(e, GSU_STOP_RING_SIZE), 2);
    EXPECT_EQ(e[0].start_clock, 1000u);
    EXPECT_GT(e[0].stop_clock, e[0].start_clock);
    EXPECT_LT(e[0].stop_clock, e[0].start_clock + 200);
    EXPECT_EQ(e[0].start_address, 0x008000u);
    EXPECT_GT(e[1].start_clock, e[0].stop_clock);
    // With room for one entry the copy gives the latest run, not the oldest. It started at 11000,
    // because run() advances the clock in slices of 10000 from 1000.
    EXPECT_EQ(gsu_copy_stop_ring(e, 1), 1);
    EXPECT_EQ(e[0].start_clock, 1000u + 10000u);  // the newest one
}

// Makes ten more starts than the ring holds, so the entries for i = 0 to 9 are pushed out. The
// bank marks each entry: the oldest left is 10.
TEST_F(GsuRun, StopRingKeepsTheNewest4096)
{
    GsuAsm a;
    a.stop();
    load(a.done());
    for (int i = 0; i < GSU_STOP_RING_SIZE + 10; i++) {
        set_reg(1, uint16_t(i));
        gsu_write_register(g, 0x3034, uint8_t(i & 0x3F));
        // Bank -1 keeps the PBR written just before; the default would set it back to 0 and make
        // the entries look alike.
        start(0x8000, -1);
        g->sfr &= uint16_t(~GSU_SFR_GO);
    }
    // Larger than the ring, so the returned count shows what the ring holds and not what the
    // buffer can take.
    std::vector<GsuStopEntry> e(GSU_STOP_RING_SIZE + 5);
    ASSERT_EQ(gsu_copy_stop_ring(e.data(), int(e.size())), GSU_STOP_RING_SIZE);
    EXPECT_EQ(e[0].start_address >> 16, 10u & 0x3F);
    EXPECT_EQ(e[GSU_STOP_RING_SIZE - 1].start_address >> 16, uint32_t((GSU_STOP_RING_SIZE + 9) & 0x3F));
}

// gsu_serialize works in both directions, chosen by the last argument of savestate_stream_buffer:
// 1 writes, 0 reads. The buffer starts oversized and is cut to the bytes written.
std::vector<uint8_t> save(GsuState *g)
{
    std::vector<uint8_t> block(2048);
    StateStreamBuffer s;
    savestate_stream_buffer(&s, block.data(), block.size(), 1);
    gsu_serialize(g, &s.base);
    block.resize(s.position);
    return block;
}

// Takes the block by value, so the caller's bytes stay as they are for later comparison.
void load_block(GsuState *g, std::vector<uint8_t> block)
{
    StateStreamBuffer s;
    savestate_stream_buffer(&s, block.data(), block.size(), 0);
    gsu_serialize(g, &s.base);
}

TEST_F(GsuRun, StateBlockIs696BytesAndRoundTrips)
{
    GsuAsm a;
    // Fills the state with something to lose: a code cache with its CBR, a colour, and one plotted
    // pixel still waiting in the pixel cache. The closing loop keeps GO set when the block is
    // saved.
    a.cache().iwt(3, 0x1234).ibt(0, 0x5A).color().iwt(1, 4).iwt(2, 4).plot().label("top").br(BRA, "top").nop();
    load(a.done());
    gsu_write_register(g, 0x303A, 0x01);
    start(0x8000);
    clock += 3000;
    gsu_run_to(g, clock);
    auto block = save(g);
    ASSERT_EQ(block.size(), size_t(GSU_STATE_BLOCK_SIZE));

    GsuState *copy = gsu_create(rom.data(), uint32_t(rom.size()), 0x10000);
    load_block(copy, block);
    EXPECT_EQ(std::memcmp(copy->r, g->r, sizeof g->r), 0);
    EXPECT_EQ(copy->sfr, g->sfr);
    EXPECT_EQ(copy->cbr, g->cbr);
    EXPECT_EQ(copy->scmr, g->scmr);
    EXPECT_EQ(copy->colr, g->colr);
    EXPECT_EQ(copy->budget, g->budget);
    EXPECT_EQ(copy->clock_target, g->clock_target);
    EXPECT_EQ(std::memcmp(copy->cache, g->cache, sizeof g->cache), 0);
    EXPECT_EQ(std::memcmp(copy->cache_valid, g->cache_valid, sizeof g->cache_valid), 0);
    EXPECT_EQ(copy->pixel[0].position, g->pixel[0].position);
    EXPECT_EQ(copy->pixel[0].written, g->pixel[0].written);
    // R15 is one ahead of the instruction already fetched, hence the minus 1.
    EXPECT_EQ(copy->current_address, (uint32_t(g->pbr) << 16) | uint16_t(g->r[15] - 1));
    // Saving the copy again also covers the saved fields that are not compared one by one above.
    EXPECT_EQ(save(copy), block);
    gsu_destroy(copy);
}

TEST_F(GsuRun, LoadedValuesAreKeptInRange)
{
    auto block = save(g);
    // register numbers, PBR, CBR and the delays of a damaged block
    block[66] = 0xFF;  // source register
    // Register numbers keep their low four bits, so 0xFF gives 15 and 0xEE gives 14. PBR loses its
    // top bit, and CBR is cut to a multiple of 16, the size of a cache line.
    block[67] = 0xEE;  // destination register
    block[50] = 0xFF;  // PBR
    block[53] = 0xFF;  // CBR low
    // Low byte first this is 0x80000000, the most negative 32-bit value; loading turns it into 0.
    block[68] = 0x00; block[69] = 0x00; block[70] = 0x00; block[71] = 0x80;  // ROM delay negative
    load_block(g, block);
    EXPECT_EQ(g->sreg, 15);
    EXPECT_EQ(g->dreg, 14);
    EXPECT_EQ(g->pbr, 0x7F);
    EXPECT_EQ(g->cbr & 15, 0);
    EXPECT_EQ(g->rom_delay, 0);
}

TEST_F(GsuRun, StateSavedLaterInTheRunNeverFreezesTheChip)
{
    load(endless());
    start(0x8000);
    clock = 900'000;
    gsu_run_to(g, clock);
    auto later = save(g);
    gsu_reset(g);
    clock = 1000;
    gsu_run_to(g, clock);
    load_block(g, later);  // clock target far above the console's clock now
    start(0x8000);
    uint64_t steps = g->steps;
    // The loaded target of about 900000 lies above 1100, so this call only sets a new base. The
    // next one then has 1900 clocks to run, where keeping the old target would leave the GSU idle.
    gsu_run_to(g, clock + 100);
    gsu_run_to(g, clock + 2000);
    EXPECT_GT(g->steps, steps);
}

TEST_F(GsuRun, GsuWithoutRamOrRomIsHarmless)
{
    GsuState *bare = gsu_create(nullptr, 0, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->ram_mask, 0u);
    gsu_write_ram(bare, 5, 1);
    EXPECT_EQ(gsu_read_ram(bare, 5, 0x33), 0x33);
    EXPECT_EQ(gsu_read_rom(bare, 5), 0);
    gsu_write_register(bare, 0x301E, 0x00);
    // Writing the high byte of R15 starts the GSU. Without ROM it fetches 0, the opcode of STOP,
    // so GO falls once clocks are run; the first catch-up at 0 only gives the clock its base.
    gsu_write_register(bare, 0x301F, 0x80);  // runs zeros: STOP
    gsu_run_to(bare, 0);
    gsu_run_to(bare, 100000);
    EXPECT_EQ(bare->sfr & GSU_SFR_GO, 0);
    gsu_destroy(bare);
}

}  // namespace
