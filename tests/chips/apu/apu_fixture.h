// Sound-module fixture shared by the sound tests: a module built the way the
// machine builds it, with helpers to load SPC700 code and talk to the ports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/spc/spc700.h"
#include "core/state/state_stream.h"
}

struct ApuFixture {
    ApuState *apu = nullptr;
    ApuFixture() { apu = apu_create(); }
    ~ApuFixture() { apu_destroy(apu); }
    ApuFixture(const ApuFixture &) = delete;
    ApuFixture &operator=(const ApuFixture &) = delete;

    SpcState *spc() const { return apu->spc; }
    DspState *dsp() const { return apu->dsp; }

    // Copies code to sound RAM, turns the boot ROM off and starts there.
    void load(uint16_t at, const std::vector<uint8_t> &code)
    {
        for (size_t k = 0; k < code.size(); k++)
            apu->ram[(uint16_t)(at + k)] = code[k];
        apu->boot_rom_enabled = 0;
        apu->spc->pc = at;
        apu->spc->halted = 0;
        apu->instr_left = 0;
    }
    // Runs one instruction and returns its clocks.
    int step() { return spc_step(apu->spc); }
    void dsp_write(uint8_t reg, uint8_t value) { dsp_write_register(apu->dsp, reg, value); }
};

// Runs the module until port `port` (SPC to CPU) reads `value`; false after
// `limit` clocks.
inline bool run_until_port(ApuState *apu, int port, uint8_t value, uint64_t limit = 200000)
{
    for (uint64_t k = 0; k < limit; k += 16) {
        if (apu_cpu_port_read(apu, (uint8_t)port) == value)
            return true;
        apu_run_cycles(apu, 16);
    }
    return apu_cpu_port_read(apu, (uint8_t)port) == value;
}

// The main CPU's side of the boot ROM's upload protocol: copies `data` to
// `dest` and starts the program at `start`.
inline bool ipl_upload(ApuState *apu, uint16_t dest, const std::vector<uint8_t> &data, uint16_t start)
{
    if (!run_until_port(apu, 0, 0xAA) || apu_cpu_port_read(apu, 1) != 0xBB)
        return false;
    apu_set_port(apu, 1, 1);
    apu_set_port(apu, 2, (uint8_t)dest);
    apu_set_port(apu, 3, (uint8_t)(dest >> 8));
    apu_set_port(apu, 0, 0xCC);
    if (!run_until_port(apu, 0, 0xCC))
        return false;
    uint8_t index = 0;
    for (uint8_t byte : data) {
        apu_set_port(apu, 1, byte);
        apu_set_port(apu, 0, index);
        if (!run_until_port(apu, 0, index))
            return false;
        index++;
    }
    uint8_t kick = (uint8_t)(index + 2);
    if (kick == 0)
        kick = 1;
    apu_set_port(apu, 2, (uint8_t)start);
    apu_set_port(apu, 3, (uint8_t)(start >> 8));
    apu_set_port(apu, 1, 0);
    apu_set_port(apu, 0, kick);
    return run_until_port(apu, 0, kick);
}

// Upload image n of a sound fixture ROM whose images sit in bank $81 every
// `stride` bytes (a length word, then the bytes for sound RAM $0200 on).
inline std::vector<uint8_t> upload_image(const std::vector<uint8_t> &rom, int n, size_t stride = 0x800)
{
    size_t at = 0x8000 + (size_t)n * stride;
    if (rom.size() < at + 2)
        return {};
    size_t len = rom[at] | rom[at + 1] << 8;
    if (rom.size() < at + 2 + len)
        return {};
    return std::vector<uint8_t>(rom.begin() + (long)at + 2, rom.begin() + (long)(at + 2 + len));
}

// The module's save-state block as a state file holds it: the module's
// 65,576 bytes, then the S-DSP's.
inline std::vector<uint8_t> apu_state_save(ApuState *apu)
{
    std::vector<uint8_t> out(65576 + DSP_STATE_BYTES + 15);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    apu_serialize(apu, &w.base);
    EXPECT_FALSE(w.failed);
    EXPECT_EQ(w.position, out.size());
    return out;
}

// Loads a block apu_state_save made (perhaps altered); false when the
// reader failed.
inline bool apu_state_load(ApuState *apu, std::vector<uint8_t> &blob)
{
    StateStreamBuffer r;
    savestate_stream_buffer(&r, blob.data(), blob.size(), 0);
    apu_serialize(apu, &r.base);
    return !r.failed;
}
