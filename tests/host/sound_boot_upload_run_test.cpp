// The boot upload as the game build runs it: the key-on fixture cartridge
// sends a 539-byte sound program through the SPC700 boot ROM's port protocol
// right after the reset, and ORVANE_APU_BOOT_DIAG reports when the SPC700
// runs the program's first instruction. The figure it must match is worked
// out below, apart from the program, from the documented cycle counts of
// both processors and the console's clocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "host_test_util.h"
#include "test_util.h"

namespace {

// Master clocks per SPC700 clock: 357,368 master clocks (one frame of the
// 21.477 MHz clock) are 17,088 clocks of the sound module's 1.024 MHz.
constexpr double kSpc = 357368.0 / 17088.0;

// The main CPU's time in master clocks. A bus cycle takes 8 master clocks
// from slow ROM and work RAM, 6 from the B bus ($2140-$2143) and 6 when it is
// internal. The DRAM refresh stops the CPU for 40 clocks once a line (1,364
// clocks), at H = 538, between two bus cycles.
struct CpuClock {
    double t;
    double next_refresh = 538;
    // Runs one instruction's bus cycles; returns the end of its last cycle:
    // the time of its port access when it makes one (a read or write takes
    // the value at the end of its cycle).
    double run(std::initializer_list<int> cycles)
    {
        double last = t;
        for (int c : cycles) {
            t += c;
            last = t;
            if (t >= next_refresh) {
                t += 40;
                next_refresh += 1364;
            }
        }
        return last;
    }
    // CMP $2140 / BNE back until the read sees a value written at `written`.
    void wait_for(double written);
};

// 65816 cycles of the fixture's upload code (tests/roms/spc_upload.inc) with
// 8-bit A and 16-bit X and Y, code in slow ROM: opcode and operand fetches 8,
// internal 6, the port cycle 6, work RAM 8.
constexpr std::initializer_list<int> kImm8 = {8, 8};                   // LDA/CMP/ADC #imm8
constexpr std::initializer_list<int> kImm16 = {8, 8, 8};               // LDX/LDY #imm16
constexpr std::initializer_list<int> kImplied = {8, 6};                // SEI CLC XCE TXS TXA INX
constexpr std::initializer_list<int> kRepSep = {8, 8, 6};              // REP/SEP #imm
constexpr std::initializer_list<int> kPortAccess = {8, 8, 8, 6};       // LDA/CMP/STA/STZ $214x
constexpr std::initializer_list<int> kPortWord = {8, 8, 8, 6, 6};      // STX/STY $2142, 16-bit
constexpr std::initializer_list<int> kBranchTaken = {8, 8, 6};         // BNE taken
constexpr std::initializer_list<int> kBranchNot = {8, 8};              // BNE not taken
constexpr std::initializer_list<int> kLongRead16 = {8, 8, 8, 8, 8, 8}; // LDA f:image, 16-bit A
constexpr std::initializer_list<int> kLongRead8X = {8, 8, 8, 8, 8};    // LDA f:image+2,X
constexpr std::initializer_list<int> kDirect16 = {8, 8, 8, 8};         // STA $00 16-bit, CPX $00

void CpuClock::wait_for(double written)
{
    while (run(kPortAccess) < written)
        run(kBranchTaken);
    run(kBranchNot);
}

// First read of an SPC700 wait loop that sees a value written at `written`
// (master clocks): the loop's passes start at `start` every `period` clocks
// and read on their `cycle`-th clock (the value at its end). Returns the
// start of that pass, in SPC700 clocks.
long spc_pass_that_sees(long start, long period, long cycle, double written)
{
    long s = start;
    while ((s + cycle) * kSpc < written)
        s += period;
    return s;
}

struct Upload {
    long first_instruction; // SPC700 clock of the program's first instruction
    int cpu_late_answers;   // bytes whose next index the SPC700 had to wait for
};

// The handshake of 539 bytes, worked out side by side. The SPC700 boot ROM's
// documented clocks: MOV X,#imm 2, MOV SP,X 2, MOV A,#imm 2, MOV (X),A 4,
// DEC X 2, BNE 2 (4 taken), MOV dp,#imm 5 (writes on its 5th clock),
// CMP dp,#imm 5 (reads on its 4th), BRA 4, MOVW YA,dp 5, MOVW dp,YA 5,
// MOV dp,A 4 and MOV dp,Y 4 (write on the 4th), MOV A,Y 2, MOV X,A 2,
// MOV Y,dp 3, CMP Y,dp 3 and MOV A,dp 3 (read on the 3rd), MOV [dp]+Y,A 7,
// INC Y 2, INC dp 4, BPL 2 (4 taken), JMP [!abs+X] 6. The SPC700 starts its
// first instruction 7 clocks after the reset; the 65816's reset takes 7
// cycles (two internal, three stack reads, two vector reads: 52 master
// clocks) before its first opcode fetch.
Upload work_out_upload(int bytes)
{
    // SPC700: three moves, 239 passes of the page-clearing loop (10 clocks,
    // the last branch not taken), then $AA and $BB to ports 0 and 1.
    const long clear_done = 7 + 6 + 239 * 10 - 2;
    const double aa_written = (clear_done + 5) * kSpc;
    const long bb_done = clear_done + 10;
    const double bb_written = bb_done * kSpc;

    // CPU: NATIVE_START, LDA #0, PHA, PLB, then the $BBAA poll.
    CpuClock cpu{52};
    for (auto c : {kImplied, kImplied, kImplied, kRepSep, kRepSep, kImm16, kImplied, kImm8})
        cpu.run(c);
    cpu.run({8, 6, 8});    // PHA
    cpu.run({8, 6, 6, 8}); // PLB
    // LDA $2140, CMP #$AA, BNE; LDA $2141, CMP #$BB, BNE: back to the first
    // LDA until both reads see the boot ROM's values.
    auto read_compare_branch = [&cpu](double written) {
        bool seen = cpu.run(kPortAccess) >= written;
        cpu.run(kImm8);
        cpu.run(seen ? kBranchNot : kBranchTaken);
        return seen;
    };
    while (!(read_compare_branch(aa_written) && read_compare_branch(bb_written))) {
    }
    cpu.run(kImm16);      // LDX #$0200
    cpu.run(kPortWord);   // STX $2142
    cpu.run(kImm8);       // LDA #1
    cpu.run(kPortAccess); // STA $2141
    cpu.run(kImm8);       // LDA #$CC
    double cc_written = cpu.run(kPortAccess);

    // SPC700: CMP $F4,#$CC / BNE (9 clocks) until it reads $CC; then the
    // rest of the CMP, BNE, BRA, three MOVWs and MOV $F4,A echo $CC.
    long s = spc_pass_that_sees(bb_done, 9, 4, cc_written);
    const long cc_echo = s + 5 + 2 + 4 + 5 + 5 + 5 + 4;
    // MOV A,Y, MOV X,A, BNE, then MOV Y,$F4 / BNE (7) until port 0 is 0.
    const long wait_zero = cc_echo + 2 + 2 + 4;

    // CPU: CMP $2140 / BNE (52) until it reads the echo, then REP, the
    // length, SEP, LDX #0 and the first byte with index 0.
    cpu.wait_for(cc_echo * kSpc);
    for (auto c : {kRepSep, kLongRead16, kDirect16, kRepSep, kImm16})
        cpu.run(c);

    Upload out{0, 0};
    long loop = 0; // SPC700: start of the CMP Y,$F4 pass that takes byte n
    long echo = 0;
    for (int n = 0; n < bytes; n++) {
        cpu.run(kLongRead8X); // LDA f:image+2,X
        cpu.run(kPortAccess); // STA $2141
        cpu.run(kImplied);    // TXA
        double index_written = cpu.run(kPortAccess);
        if (n == 0) {
            s = spc_pass_that_sees(wait_zero, 7, 3, index_written);
            loop = s + 3 + 2; // the rest of MOV Y,$F4 and BNE
        } else {
            long seen = spc_pass_that_sees(loop, 11, 3, index_written);
            out.cpu_late_answers += seen != loop;
            loop = seen;
        }
        // CMP Y,$F4, BNE, MOV A,$F5, MOV $F4,Y: the echo.
        echo = loop + 3 + 2 + 3 + 4;
        // CPU: CMP $2140 / BNE until it reads the echo, INX, CPX $00, BNE.
        cpu.wait_for(echo * kSpc);
        cpu.run(kImplied);
        cpu.run(kDirect16);
        cpu.run(n + 1 < bytes ? kBranchTaken : kBranchNot);
        // SPC700: MOV [$00]+Y,A, INC Y, BNE back; at the end of a page BNE
        // falls through to INC $01 and BPL.
        bool page_end = (n & 0xFF) == 0xFF;
        loop = echo + 7 + 2 + (page_end ? 2 + 4 + 4 : 4);
    }
    // CPU: LDY #$0200, STY $2142, STZ $2141, TXA, CLC, ADC #2, BNE, and the
    // start signal (index + 2) to port 0.
    for (auto c : {kImm16, kPortWord, kPortAccess, kImplied, kImplied, kImm8, kBranchTaken})
        cpu.run(c);
    double kick_written = cpu.run(kPortAccess);
    // SPC700: the CMP Y,$F4 pass that reads it goes on with BNE, BPL, CMP,
    // BPL (the value is above Y), three MOVWs, MOV $F4,A, MOV A,Y, MOV X,A,
    // BNE (port 1 is 0) and JMP [$0000+X].
    s = spc_pass_that_sees(loop, 11, 3, kick_written);
    out.first_instruction = s + 3 + 4 + 2 + 3 + 2 + 5 + 5 + 5 + 4 + 2 + 2 + 2 + 6;
    return out;
}

// The reference's own figures: the SPC700 is the slower side of every byte
// (its 25 clocks per byte, 31 at a page's end, against the CPU's answer of
// at most 290 master clocks within 16 SPC700 clocks of the echo).
TEST(SoundBootUploadReference, TheSoundSideSetsThePace)
{
    Upload u = work_out_upload(539);
    EXPECT_EQ(u.cpu_late_answers, 0);
    EXPECT_EQ(u.first_instruction, 16002);
    // The echo of byte 0 at 2,482; 538 bytes of 25 clocks and two page ends
    // of 6 more to the last echo; 13 clocks back to CMP Y,$F4, whose first
    // pass reads the start signal, and 45 from there to the program.
    EXPECT_EQ(u.first_instruction, 2482 + 538 * 25 + 2 * 6 + 13 + 45);
}

// Runs the game build on the key-on fixture with the boot report switched on
// and returns the report's two figures.
bool measure_upload(const testutil::TempDir &dir, long long *sound_clocks, long long *master_clocks)
{
    std::filesystem::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path("lorom_dsp_keyon").string(), {},
                                                    {"ORVANE_RUN_FRAMES=3", "ORVANE_APU_BOOT_DIAG=1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    size_t at = r.err.find("[apu_boot] ");
    if (at == std::string::npos)
        return false;
    unsigned pc = 0;
    int n = std::sscanf(r.err.c_str() + at,
                        "[apu_boot] first instruction outside the boot ROM at $%x: %lld sound-module clocks, %lld "
                        "master clocks after the reset",
                        &pc, sound_clocks, master_clocks);
    EXPECT_EQ(pc, 0x0200u);
    return n == 3 && r.err.find("[apu_boot] ", at + 1) == std::string::npos;
}

// The upload ends where the documented counts put it, but for the frame
// boundary it spans. The worked-out figure is that of a sound module that
// follows the CPU clock for clock. The first frame after the reset ends at
// line 225 (306,900 master clocks, 14,674 sound-module clocks, the CPU past
// it by less than an instruction), and its boundary still gives the sound
// module a whole frame, 17,088 clocks: from there on the module is
// lead = 17,088 - 14,674 clocks ahead of the CPU. The SPC700 sets the pace
// and spends those clocks waiting for the CPU's next byte, all but the part
// of a byte (25 clocks) it had done: its first uploaded instruction comes
// between lead - 25 and lead clocks later on its own clock, and at the
// master clock of its own clock less the lead (one report per run).
TEST(SoundBootUploadRun, EndsWhereTheDocumentedCountsPutIt)
{
    testutil::TempDir dir;
    long long sound = 0, master = 0;
    ASSERT_TRUE(measure_upload(dir, &sound, &master));
    Upload u = work_out_upload(539);
    ASSERT_GT(u.first_instruction, 14674);
    const long long lead = 17088 - 14674;
    EXPECT_GE(sound - u.first_instruction, lead - 25) << "sound-module clocks " << sound;
    EXPECT_LE(sound - u.first_instruction, lead) << "sound-module clocks " << sound;
    double want = double(sound - lead) * kSpc;
    // 21 master clocks of the reference's own rounding, 64 of the CPU's
    // instruction past line 225
    EXPECT_NEAR(double(master), want, 21.0 + 64.0) << "master clocks " << master << ", worked out " << want;
}

} // namespace
