// A main-CPU side for DSP-1 tests: the clock it runs the chip to and the
// byte conversations of the data port.
#ifndef ORVANE_TESTS_DSP1_TEST_UTIL_H
#define ORVANE_TESTS_DSP1_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chips/dsp1/dsp1.h"

namespace dsp1test {

struct Cpu {
    Dsp1State *d;
    uint64_t clock = 1000;

    explicit Cpu(Dsp1State *chip) : d(chip) { dsp1_run_to(d, clock); }

    void advance(uint64_t master) { clock += master; dsp1_run_to(d, clock); }
    uint8_t status() { dsp1_run_to(d, clock); return dsp1_read(d, 1); }
    bool ready() { return status() & 0x80; }
    // Waits (the clock moving) until RQM; false when it never comes.
    bool wait_ready()
    {
        for (int i = 0; i < 20000; i++) {
            if (ready()) return true;
            advance(64);
        }
        return false;
    }
    void write(uint8_t v) { dsp1_run_to(d, clock); dsp1_write(d, 0, v); }
    uint8_t read() { dsp1_run_to(d, clock); return dsp1_read(d, 0); }

    // One command in the chip's usual conversation: every byte waits for RQM.
    std::vector<int16_t> talk(uint8_t command, const std::vector<int16_t> &params, int results)
    {
        std::vector<int16_t> out;
        EXPECT_TRUE(wait_ready());
        write(command);
        for (int16_t p : params) {
            EXPECT_TRUE(wait_ready());
            write(uint8_t(p));
            EXPECT_TRUE(wait_ready());
            write(uint8_t(uint16_t(p) >> 8));
        }
        for (int i = 0; i < results; i++) {
            EXPECT_TRUE(wait_ready());
            uint8_t lo = read();
            EXPECT_TRUE(wait_ready());
            uint8_t hi = read();
            out.push_back(int16_t(lo | (hi << 8)));
        }
        return out;
    }
};

} // namespace dsp1test
#endif
