// The sound payload of the tone fixture ROM, uploaded through the boot ROM
// protocol as the ROM's own code does it: the program answers and the S-DSP
// plays a tone of the expected pitch.
#include <gtest/gtest.h>

#include "apu_fixture.h"
#include "test_util.h"

namespace {

TEST(ApuToneRom, UploadedProgramPlaysAThousandHertzTone)
{
    std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path("lorom_apu_tone"));
    ASSERT_GE(rom.size(), 0x10000u);
    size_t len = rom[0x8000] | rom[0x8001] << 8;
    ASSERT_GT(len, 0x200u);
    std::vector<uint8_t> image(rom.begin() + 0x8002, rom.begin() + 0x8002 + (long)len);

    ApuFixture f;
    ASSERT_TRUE(ipl_upload(f.apu, 0x0200, image, 0x0200));
    ASSERT_TRUE(run_until_port(f.apu, 0, 0x77));
    apu_run_cycles(f.apu, APU_CLOCKS_PER_FRAME * 10); // settle the attack
    dsp_ring_consume(f.dsp(), DSP_RING_FRAMES);

    // one second of output, drained as the audio thread would
    int crossings = 0, peak = 0;
    int16_t prev = 0;
    for (int frame = 0; frame < 60; frame++) {
        apu_run_cycles(f.apu, APU_CLOCKS_PER_FRAME);
        uint32_t n = dsp_ring_available(f.dsp());
        ASSERT_EQ(n, 534u);
        for (uint32_t k = 0; k < n; k++) {
            int16_t s = dsp_ring_peek(f.dsp(), k).left;
            crossings += prev < 0 && s >= 0;
            peak = std::max(peak, std::abs((int)s));
            prev = s;
        }
        dsp_ring_consume(f.dsp(), n);
    }
    // 16 source samples at pitch $0800 = 32 output frames: 32,040 / 32 Hz
    double seconds = 60.0 * 534 / 32040.0;
    EXPECT_NEAR(crossings / seconds, 1001.25, 3.0);
    EXPECT_GT(peak, 2000);
}

} // namespace
