// The S-DSP's echo passes, through the sound module running the fixture's
// SPC700 program (image 8 of tests/roms/lorom_dsp_keyon.s), uploaded
// through the boot ROM's protocol, against the documented rule: sample n
// reads and writes the echo frame at base + offset x 4; on clock 29 of the
// sample the base becomes ESA x 256 as it stands then, a pass's first
// sample (offset 0) fixes the pass's length from EDL (EDL x 512 frames, 1
// for 0), and the offset steps on, back to 0 at the end of the pass. After
// the reset the base is 0, the offset 0 and the length one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dsp_program_run.h"
#include "dsp_reference.h"

using namespace dsprun;

namespace {

struct EchoStep {
    uint16_t address; // where the sample's frame is
    bool writes;      // echo writes on (FLG bit 5 clear) when the sample is made
    uint16_t offset;  // the frame in the pass
};

// The echo frame of every sample up to `last`, from the writes of ESA, EDL
// and FLG the program made.
std::vector<EchoStep> echo_steps(const ProgramRun &r, uint32_t last)
{
    std::vector<dspref::RegWrite> esa = r.of(0x6D), edl = r.of(0x7D), flg = r.of(0x6C);
    std::vector<EchoStep> steps;
    uint32_t base = 0, length = 1, offset = 0;
    for (uint32_t n = 0; n <= last; n++) {
        bool flg_written = !flg.empty() && flg[0].clock <= 32 * n;
        bool on = flg_written && !(dspref::value_at(flg, 32 * n) & 0x20);
        steps.push_back({(uint16_t)(base + offset * 4), on, (uint16_t)offset});
        uint32_t c = 32 * n + 29;
        base = dspref::value_at(esa, c) * 256u;
        if (offset == 0) {
            uint32_t d = dspref::value_at(edl, c) & 15;
            length = d ? d * 512 : 1;
        }
        if (++offset >= length)
            offset = 0;
    }
    return steps;
}

// The noise value voice 0 plays on sample n: $4000 from the reset, stepped
// on the clock before each sample when FLG's rate fires on the counter.
std::vector<int32_t> noise_values(const ProgramRun &r, uint32_t last)
{
    std::vector<dspref::RegWrite> flg = r.of(0x6C);
    std::vector<int32_t> v;
    int32_t noise = -16384;
    for (uint32_t n = 0; n <= last; n++) {
        int rate = n > 0 ? dspref::value_at(flg, 32 * n - 2) & 31 : 0;
        if (rate && dspref::fires(n, rate)) {
            int32_t next = ((noise >> 1) & 0x3FFF) | (((noise ^ (noise >> 1)) & 1) << 14);
            noise = (next ^ 0x4000) - 0x4000;
        }
        v.push_back(noise);
    }
    return v;
}

// Image 8: voice 0 plays the noise (stepped every sample) at direct GAIN
// 127 into the echo, with no echo volume, feedback or filter: each sample
// writes (output x 127 >> 6) AND NOT 1, output = 2,032 x noise >> 11, to
// both halves of its frame. ESA $40 and EDL 1, echo writes on; EDL 2 in the
// middle of a pass (the pass keeps 512 frames, the next has 1,024); ESA $60
// in the middle of a pass (the next sample is at $6000 + its offset); EDL 0
// (one frame once the pass ends). After every sample exactly its frame
// changed in $4000-$7FFF.
TEST(DspEcho, PassesTakeEdlOnTheirFirstSampleAndEsaEverySample)
{
    ProgramRun r;
    r.upload(image(kEchoPasses));
    ASSERT_EQ(r.f.dsp()->echo_writes, 0) << "echo writes are still off";
    std::memset(r.f.apu->ram + 0x4000, 0xAA, 0x4000);
    std::vector<uint8_t> before(r.f.apu->ram + 0x4000, r.f.apu->ram + 0x8000);
    // up to 1,100 samples after the EDL 0 write (the program's last)
    uint32_t last = 0;
    for (uint32_t n = r.f.dsp()->ring_write; last == 0 || n <= last; n++) {
        ASSERT_LT(n, 20000u) << "the program did not write EDL three times";
        r.run_to_sample(n);
        if (last == 0 && r.of(0x7D).size() == 3)
            last = r.of(0x7D)[2].clock / 32 + 1100;
        const EchoStep s = echo_steps(r, n)[n];
        int32_t out = (int16_t)((2032 * noise_values(r, n)[n]) >> 11);
        uint16_t value = (uint16_t)(dspref::clamp16((out * 127) >> 6) & ~1);
        const uint8_t *now = r.f.apu->ram + 0x4000;
        for (uint32_t a = 0; a < 0x4000; a++) {
            bool in_frame = s.writes && a + 0x4000 >= s.address && a + 0x4000 < s.address + 4u;
            if (!in_frame) {
                ASSERT_EQ(now[a], before[a]) << "sample " << n << " wrote $" << std::hex << a + 0x4000;
            }
        }
        if (s.writes) {
            uint8_t want[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)value, (uint8_t)(value >> 8)};
            ASSERT_EQ(std::memcmp(r.f.apu->ram + s.address, want, 4), 0)
                << "sample " << n << ": frame " << s.offset << " at $" << std::hex << s.address;
        }
        before.assign(now, now + 0x4000);
    }
    // the writes fell where the rule matters
    std::vector<EchoStep> steps = echo_steps(r, last);
    uint32_t edl2 = r.landing(0x7D, 1) / 32, esa60 = r.landing(0x6D, 1) / 32, edl0 = r.landing(0x7D, 2) / 32;
    EXPECT_GT(steps[edl2 + 1].offset, 0) << "EDL 2 was written at the end of a pass";
    EXPECT_GT(steps[esa60 + 1].offset, 0) << "ESA $60 was written at the end of a pass";
    EXPECT_EQ(steps[esa60 + 2].address, 0x6000 + 4 * steps[esa60 + 2].offset);
    EXPECT_GT(steps[edl0 + 1].offset, 0) << "EDL 0 was written at the end of a pass";
    int long_pass = 0;
    for (const EchoStep &s : steps)
        long_pass = std::max(long_pass, (int)s.offset);
    EXPECT_EQ(long_pass, 1023) << "a pass of EDL 2 ran";
    EXPECT_EQ(steps[last].offset, 0) << "EDL 0 is in effect by the end";
}

// A state taken after the EDL 2 write, before the pass it was written in
// ends, goes on with that pass's 512 frames and the next pass's 1,024.
TEST(DspEchoState, StateTakenAfterAnEdlWriteBeforeThePassEndsGoesOnTheSame)
{
    ProgramRun a;
    a.upload(image(kEchoPasses));
    a.landing(0x7D, 1);
    ASSERT_EQ(a.f.dsp()->echo_length, 512);
    ASSERT_GT(a.f.dsp()->echo_offset, 0);
    ASSERT_EQ(dsp_read_register(a.f.dsp(), 0x7D), 2);
    expect_state_goes_on(a, 2000);
}

} // namespace
