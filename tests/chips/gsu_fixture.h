// A GSU on a 128 KB test ROM and 64 KB of RAM, with helpers that load a
// program, start it as the S-CPU would and catch it up until it stops.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/gsu/gsu.h"
#include "gsu_asm.h"

class GsuTest : public ::testing::Test {
protected:
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x20000, 0);
    GsuState *g = nullptr;
    uint64_t clock = 0;

    void SetUp() override
    {
        gsu_clear_stop_ring();
        g = gsu_create(rom.data(), uint32_t(rom.size()), 0x10000);
        ASSERT_NE(g, nullptr);
        gsu_run_to(g, 0);
    }
    void TearDown() override
    {
        gsu_destroy(g);
        gsu_clear_stop_ring();
    }

    // Bank $00 address $8000 is ROM offset 0; bank $01 $8000 is 0x8000.
    void load(const std::vector<uint8_t> &program, uint32_t rom_offset = 0)
    {
        std::memcpy(rom.data() + rom_offset, program.data(), program.size());
    }
    void set_reg(int n, uint16_t v)
    {
        gsu_write_register(g, uint16_t(0x3000 + 2 * n), uint8_t(v));
        if (n != 15) gsu_write_register(g, uint16_t(0x3001 + 2 * n), uint8_t(v >> 8));
    }
    uint16_t reg(int n) const { return g->r[n]; }
    // A bank below 0 keeps PBR (and with it the code cache).
    void start(uint16_t pc, int bank = 0)
    {
        if (bank >= 0) gsu_write_register(g, 0x3034, uint8_t(bank));
        gsu_write_register(g, 0x301E, uint8_t(pc));
        gsu_write_register(g, 0x301F, uint8_t(pc >> 8));
    }
    bool running() const { return (g->sfr & GSU_SFR_GO) != 0; }
    // Catches up in slices until the GSU stops; false when it never does.
    bool run(uint64_t limit = 20'000'000)
    {
        uint64_t end = clock + limit;
        while (running() && clock < end) {
            clock += 10'000;
            gsu_run_to(g, clock);
        }
        return !running();
    }
    bool run_program(const std::vector<uint8_t> &program)
    {
        load(program);
        start(0x8000);
        return run();
    }
    // Steps the running GSU to its STOP; returns the master clocks it spent.
    int64_t step_to_stop(int limit = 1'000'000)
    {
        g->budget = 0;
        for (int i = 0; i < limit && running(); i++) gsu_step(g);
        return running() ? -1 : -g->budget;
    }
    bool flag(uint16_t bit) const { return (g->sfr & bit) != 0; }
    // Master clocks of the last run, from the STOP ring.
    int64_t last_run_clocks() const
    {
        GsuStopEntry e[GSU_STOP_RING_SIZE];
        int n = gsu_copy_stop_ring(e, GSU_STOP_RING_SIZE);
        if (n == 0 || e[n - 1].stop_clock == 0) return -1;
        return int64_t(e[n - 1].stop_clock - e[n - 1].start_clock);
    }
};
