// A tiny GSU assembler for the chip tests: emits opcodes with their prefixes
// and resolves branch labels within one program.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Collects program bytes in order and leaves branch operands open until done() fills them in. Each
// emitter returns the object itself, so a program reads as one chain, and label() records the
// current position under a name. A branch may name a label that comes later, because nothing is
// looked up before done(). Register numbers are ORed into the opcode unchecked and must be 0 to
// 15.
struct GsuAsm {
    std::vector<uint8_t> code;
    std::map<std::string, size_t> labels;
    std::vector<std::pair<size_t, std::string>> fixups;  // operand position, label

    GsuAsm &b(std::initializer_list<int> bytes)
    {
        for (int v : bytes) code.push_back(uint8_t(v));
        return *this;
    }
    GsuAsm &label(const std::string &name)
    {
        labels[name] = code.size();
        return *this;
    }
    size_t here() const { return code.size(); }

    GsuAsm &stop() { return b({0x00, 0x01}); }  // STOP with its delay-slot NOP
    GsuAsm &nop() { return b({0x01}); }
    GsuAsm &cache() { return b({0x02}); }
    GsuAsm &alt1() { return b({0x3D}); }
    GsuAsm &alt2() { return b({0x3E}); }
    GsuAsm &alt3() { return b({0x3F}); }
    GsuAsm &to(int n) { return b({0x10 | n}); }
    GsuAsm &with(int n) { return b({0x20 | n}); }
    GsuAsm &from(int n) { return b({0xB0 | n}); }
    // The word follows the opcode low byte first: iwt(9, 0x8010) emits F9 10 80.
    GsuAsm &iwt(int n, int w) { return b({0xF0 | n, w & 0xFF, (w >> 8) & 0xFF}); }
    GsuAsm &ibt(int n, int v) { return b({0xA0 | n, v & 0xFF}); }
    GsuAsm &inc(int n) { return b({0xD0 | n}); }
    GsuAsm &dec(int n) { return b({0xE0 | n}); }
    GsuAsm &loop() { return b({0x3C}); }
    GsuAsm &plot() { return b({0x4C}); }
    GsuAsm &rpix() { return b({0x3D, 0x4C}); }
    GsuAsm &color() { return b({0x4E}); }
    GsuAsm &cmode() { return b({0x3D, 0x4E}); }
    // Branch opcode $05-$0F to a label (offset from the byte after the operand).
    GsuAsm &br(int op, const std::string &target)
    {
        code.push_back(uint8_t(op));
        fixups.push_back({code.size(), target});
        code.push_back(0);
        return *this;
    }
    std::vector<uint8_t> done()
    {
        for (auto &[at, name] : fixups) {
            auto it = labels.find(name);
            if (it == labels.end()) throw std::runtime_error("no label " + name);
            // The offset counts from the byte after the operand: an operand at 5 and a label at 8
            // give 8 - 6 = 2.
            long offset = long(it->second) - long(at + 1);
            if (offset < -128 || offset > 127) throw std::runtime_error("branch too far: " + name);
            code[at] = uint8_t(int8_t(offset));
        }
        return code;
    }
};

// The values count up from BRA, so the order is the opcode order and ends with BVS = 0x0F.
enum : int { BRA = 0x05, BGE, BLT, BNE, BEQ, BPL, BMI, BCC, BCS, BVC, BVS };
