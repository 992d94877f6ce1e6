// A 16 MB flat memory behind an InterpCpu, with an access log.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "core/interp/interp_cpu.h"

struct Access {
    char kind; // 'r' or 'w'
    uint32_t addr;
    uint8_t value;
    bool operator==(const Access &o) const { return kind == o.kind && addr == o.addr && value == o.value; }
};

// The 16 MB, zeroed. Taken with calloc: a block that size comes from the
// system already zeroed, so only the pages a test touches cost anything
// (a vector writes all 16 MB, hundreds of times per run, which the
// sanitizer tree makes slow).
struct FlatMemory {
    uint8_t *bytes = static_cast<uint8_t *>(std::calloc(1u << 24, 1));

    FlatMemory() = default;
    FlatMemory(const FlatMemory &) = delete;
    FlatMemory &operator=(const FlatMemory &) = delete;
    ~FlatMemory() { std::free(bytes); }
    uint8_t &operator[](uint32_t at) { return bytes[at]; }
    uint8_t operator[](uint32_t at) const { return bytes[at]; }
};

struct FlatCpu {
    FlatMemory mem;
    std::vector<Access> log;
    bool logging = false;
    InterpCpu cpu{};

    FlatCpu()
    {
        cpu.context = this;
        cpu.read = &FlatCpu::read;
        cpu.write = &FlatCpu::write;
        // native mode, 8-bit registers, code at $00:8000
        cpu.e = 0;
        cpu.m = 1;
        cpu.xf = 1;
        cpu.i = 1;
        cpu.s = 0x01FF;
        cpu.pc = 0x8000;
    }

    static uint8_t read(void *ctx, uint32_t a)
    {
        auto *f = static_cast<FlatCpu *>(ctx);
        uint8_t v = f->mem[a & 0xFFFFFF];
        if (f->logging)
            f->log.push_back({'r', a, v});
        return v;
    }
    static void write(void *ctx, uint32_t a, uint8_t v)
    {
        auto *f = static_cast<FlatCpu *>(ctx);
        f->mem[a & 0xFFFFFF] = v;
        if (f->logging)
            f->log.push_back({'w', a, v});
    }

    void put(uint32_t at, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            mem[at++ & 0xFFFFFF] = b;
    }
    void code(std::initializer_list<uint8_t> bytes) { put((uint32_t(cpu.pb) << 16) | cpu.pc, bytes); }
    void vec(uint16_t at, uint16_t target)
    {
        mem[at] = uint8_t(target);
        mem[at + 1] = uint8_t(target >> 8);
    }
    uint16_t word(uint32_t at) const { return uint16_t(mem[at] | mem[at + 1] << 8); }
    unsigned step() { return runOpcode(&cpu); }
    uint32_t pbpc() const { return (uint32_t(cpu.pb) << 16) | cpu.pc; }
    // Only the data accesses after the opcode fetch, writes and reads alike.
    std::vector<Access> writes() const
    {
        std::vector<Access> w;
        for (auto &a : log)
            if (a.kind == 'w')
                w.push_back(a);
        return w;
    }
};
