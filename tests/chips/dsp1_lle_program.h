// The project's own µPD77C25 test program for the DSP-1 interpreter (no chip
// firmware is used anywhere). It answers two commands:
//   $00: K x L >> 15 of two parameters sent as 16-bit words (DRC = 0), the
//        result as one 16-bit word, like the chip's own multiply;
//   $40: the same multiply with every byte on its own 8-bit transfer.
// Any other command byte is ignored. Instruction words:
//   OP/RT  bits 23-22 = 0/1, P select 21-20, ALU 19-16, ASL 15, DPL 14-13,
//          DPHM 12-9, RPDCR 8, source 7-4, destination 3-0
//   JP     bits 23-22 = 2, branch 21-13, next address 12-2
//   LD     bits 23-22 = 3, immediate 21-6, destination 3-0
#ifndef ORVANE_TESTS_DSP1_LLE_PROGRAM_H
#define ORVANE_TESTS_DSP1_LLE_PROGRAM_H

#include <cstdint>
#include <vector>

namespace dsp1prog {

constexpr uint8_t COMMAND_MUL8 = 0x40;

// sources
enum : uint32_t { S_TRB = 0, S_A = 1, S_TR = 3, S_DR = 8, S_DRNF = 9 };
// destinations
enum : uint32_t { D_NON = 0, D_A = 1, D_TR = 3, D_DR = 6, D_SR = 7, D_K = 0xA, D_L = 0xD };
// ALU functions and P inputs
enum : uint32_t { F_NOP = 0, F_OR = 1, F_AND = 2, F_XOR = 3, F_XCHG = 0xF };
enum : uint32_t { P_RAM = 0, P_IDB = 1, P_M = 2 };
// branches
enum : uint32_t { B_JZA = 0x08A, B_JRQM = 0x0BE, B_JMP = 0x100, B_CALL = 0x140 };

constexpr uint32_t op(uint32_t p, uint32_t f, uint32_t src, uint32_t dst) { return (p << 20) | (f << 16) | (src << 4) | dst; }
constexpr uint32_t rt(uint32_t p, uint32_t f, uint32_t src, uint32_t dst) { return (1u << 22) | op(p, f, src, dst); }
constexpr uint32_t jp(uint32_t brch, uint32_t na) { return (2u << 22) | (brch << 13) | (na << 2); }
constexpr uint32_t ld(uint32_t imm, uint32_t dst) { return (3u << 22) | (imm << 6) | dst; }

inline std::vector<uint32_t> program()
{
    std::vector<uint32_t> p(2048, 0);
    auto at = [&](uint32_t addr, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) p[addr++] = w;
    };
    at(0x000, {
        ld(0x0400, D_SR),                  // 000 DRC = 1: 8-bit transfers
        op(P_RAM, F_NOP, S_DR, D_NON),     // 001 read DR with flag: RQM = 1, ready for a command
        jp(B_JRQM, 0x002),                 // 002 wait until the CPU writes it
        ld(0x00FF, D_A),                   // 003
        op(P_IDB, F_AND, S_DRNF, D_NON),   // 004 A = command byte; Z for $00
        jp(B_JZA, 0x010),                  // 005
        ld(COMMAND_MUL8, D_TR),            // 006
        op(P_IDB, F_XOR, S_TR, D_NON),     // 007 Z when the command was $40
        jp(B_JZA, 0x020),                  // 008
        jp(B_JMP, 0x001),                  // 009 anything else: ready again
    });
    at(0x010, {
        ld(0x0000, D_SR),                  // 010 DRC = 0: 16-bit transfers
        op(P_RAM, F_NOP, S_DR, D_NON),     // 011 RQM = 1: parameter 0
        jp(B_JRQM, 0x012),                 // 012
        op(P_RAM, F_NOP, S_DR, D_K),       // 013 K = P0, RQM = 1: parameter 1
        jp(B_JRQM, 0x014),                 // 014
        op(P_RAM, F_NOP, S_DRNF, D_L),     // 015 L = P1 (RQM stays low while computing)
        ld(0x0000, D_A),                   // 016
        op(P_M, F_OR, S_TRB, D_NON),       // 017 A = M = K x L >> 15
        op(P_RAM, F_NOP, S_A, D_DR),       // 018 DR = A, RQM = 1
        jp(B_JRQM, 0x019),                 // 019 until the CPU read both bytes
        jp(B_JMP, 0x000),                  // 01A
    });
    at(0x020, {
        jp(B_CALL, 0x030),                 // 020 A = parameter 0
        op(P_RAM, F_NOP, S_A, D_K),        // 021
        jp(B_CALL, 0x030),                 // 022 A = parameter 1
        op(P_RAM, F_NOP, S_A, D_L),        // 023
        ld(0x0000, D_A),                   // 024
        op(P_M, F_OR, S_TRB, D_NON),       // 025 A = M
        op(P_RAM, F_NOP, S_A, D_DR),       // 026 low byte out
        jp(B_JRQM, 0x027),                 // 027
        op(P_RAM, F_XCHG, S_TRB, D_NON),   // 028 swap the bytes of A
        op(P_RAM, F_NOP, S_A, D_DR),       // 029 high byte out
        jp(B_JRQM, 0x02A),                 // 02A
        jp(B_JMP, 0x001),                  // 02B
    });
    at(0x030, {                            // get_word: A = two bytes, low first
        jp(B_CALL, 0x038),                 // 030
        op(P_RAM, F_NOP, S_A, D_TR),       // 031 TR = low byte
        jp(B_CALL, 0x038),                 // 032
        op(P_RAM, F_XCHG, S_TRB, D_NON),   // 033 A = high byte << 8
        rt(P_IDB, F_OR, S_TR, D_NON),      // 034 A |= low byte; return
    });
    at(0x038, {                            // get_byte: A = the next written byte
        op(P_RAM, F_NOP, S_DR, D_NON),     // 038 RQM = 1
        jp(B_JRQM, 0x039),                 // 039
        ld(0x00FF, D_A),                   // 03A
        rt(P_IDB, F_AND, S_DRNF, D_NON),   // 03B A = byte; return
    });
    return p;
}

// The firmware file layout: 2,048 words of 3 bytes, then 1,024 data words.
inline std::vector<uint8_t> firmware_image()
{
    std::vector<uint8_t> out(8192, 0);
    std::vector<uint32_t> p = program();
    for (size_t i = 0; i < p.size(); i++) {
        out[i * 3] = uint8_t(p[i]);
        out[i * 3 + 1] = uint8_t(p[i] >> 8);
        out[i * 3 + 2] = uint8_t(p[i] >> 16);
    }
    for (size_t i = 0; i < 1024; i++) {
        out[6144 + i * 2] = uint8_t(i);
        out[6144 + i * 2 + 1] = uint8_t(i >> 8);
    }
    return out;
}

} // namespace dsp1prog
#endif
