// Reset, the "PPU0" state chunk, the host snapshot part, margins and the
// layer-mask switch.
#include <cstdlib>
#include <random>

#include "ppu_fixture.h"
#include "test_util.h"

using namespace ppu_test;

namespace {

// Gives the PPU repeatable noise: the same seed yields the same registers and memories, so a
// failing comparison can be run again.
void fill_random(PpuState *p, uint32_t seed)
{
    std::mt19937 rng(seed);
    // The data ports $2104, $2118, $2119 and $2122 are left out; the memories behind them are
    // filled directly below, in full and without depending on the random port addresses.
    for (int i = 0; i < 0x34; i++)
        if (i != 0x04 && i != 0x18 && i != 0x19 && i != 0x22)
            ppu_write_register(p, (uint8_t)i, (uint8_t)rng());
    for (auto &w : p->vram)
        w = (uint16_t)rng();
    for (auto &w : p->cgram)
        w = (uint16_t)rng();
    for (auto &b : p->oam)
        b = (uint8_t)rng();
    for (auto &b : p->oam_hi)
        b = (uint8_t)rng();
}

// Saves into a buffer 16 bytes longer than the chunk and cuts it to the stream's position, so a
// chunk that is slightly too long shows up as a wrong size in the caller.
std::vector<uint8_t> save_chunk(PpuState *p)
{
    std::vector<uint8_t> buf(PPU_STATE_CHUNK_SIZE + 16, 0xCC);
    StateStreamBuffer s;
    savestate_stream_buffer(&s, buf.data(), buf.size(), 1);
    ppu_serialize(p, &s.base);
    EXPECT_FALSE(s.failed);
    buf.resize(s.position);
    return buf;
}

// The last argument 0 makes the stream a reader, where save_chunk passes 1. The load must consume
// exactly one chunk.
void load_chunk(PpuState *p, std::vector<uint8_t> &buf)
{
    StateStreamBuffer s;
    savestate_stream_buffer(&s, buf.data(), buf.size(), 0);
    ppu_serialize(p, &s.base);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.position, PPU_STATE_CHUNK_SIZE);
}

// A writer without a buffer only counts. The total is 8 header bytes + 64 of registers + 512 CGRAM
// + 512 OAM + 32 high OAM + 65536 VRAM = 66664.
TEST_F(PpuTest, ChunkSizeCounted)
{
    StateStreamBuffer s;
    savestate_stream_buffer(&s, nullptr, 0, 1);
    ppu_serialize(ppu, &s.base);
    EXPECT_EQ(s.position, 66664u);
}

TEST_F(PpuTest, ChunkLayout)
{
    fill_random(ppu, 1);
    auto buf = save_chunk(ppu);
    ASSERT_EQ(buf.size(), 66664u);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "PPU0");
    // The little-endian length excludes the tag and the length field itself: 66664 - 8 = 66656.
    EXPECT_EQ(buf[4] | buf[5] << 8 | buf[6] << 16 | buf[7] << 24, 66656);
    // The register block starts after the 8-byte header, so the second number in these indexes is
    // the offset within that block.
    EXPECT_EQ(buf[8 + 0], ppu->r.inidisp);
    EXPECT_EQ(buf[8 + 14] | buf[8 + 15] << 8, ppu->r.hofs[0]);
    EXPECT_EQ(buf[8 + 46] | buf[8 + 47] << 8, ppu->r.fixed_color);
    EXPECT_EQ(buf[8 + 51], 0);
    EXPECT_EQ(buf[8 + 62], ppu->r.cgadsub);
    EXPECT_EQ(buf[8 + 63], ppu->r.cgwsel);
    // CGRAM starts at 8 + 64 = 72, OAM at 584, the high table at 1096 and VRAM at 1128. Words are
    // stored low byte first.
    EXPECT_EQ(buf[72 + 2 * 7] | buf[73 + 2 * 7] << 8, ppu->cgram[7]);
    EXPECT_EQ(buf[584 + 9], ppu->oam[9]);
    EXPECT_EQ(buf[1096 + 31], ppu->oam_hi[31]);
    // The last VRAM word takes bytes 66662 and 66663, the end of the chunk.
    EXPECT_EQ(buf[1128 + 2 * 0x7FFF] | buf[1129 + 2 * 0x7FFF] << 8, ppu->vram[0x7FFF]);
}

TEST_F(PpuTest, RoundTripCountsNoChange)
{
    fill_random(ppu, 2);
    // Taken after the random fill, so that only the load can move the counters. Loading contents
    // the PPU already holds must not count as a change.
    uint32_t vram_changes = ppu->vram_changes, oam_changes = ppu->oam_changes;
    PpuRegs before = ppu->r;
    auto buf = save_chunk(ppu);
    load_chunk(ppu, buf);
    EXPECT_EQ(ppu->vram_changes, vram_changes);
    EXPECT_EQ(ppu->oam_changes, oam_changes);
    EXPECT_EQ(std::memcmp(&before, &ppu->r, sizeof before), 0);
}

TEST_F(PpuTest, LoadIntoOtherPpuRestoresEverythingAndCountsOnce)
{
    fill_random(ppu, 3);
    auto buf = save_chunk(ppu);
    PpuState *other = ppu_create();
    load_chunk(other, buf);
    EXPECT_EQ(std::memcmp(&ppu->r, &other->r, sizeof ppu->r), 0);
    EXPECT_EQ(std::memcmp(ppu->vram, other->vram, sizeof ppu->vram), 0);
    EXPECT_EQ(std::memcmp(ppu->cgram, other->cgram, sizeof ppu->cgram), 0);
    EXPECT_EQ(std::memcmp(ppu->oam, other->oam, sizeof ppu->oam), 0);
    EXPECT_EQ(std::memcmp(ppu->oam_hi, other->oam_hi, sizeof ppu->oam_hi), 0);
    // A load that differs counts as one change per memory, not one per differing word.
    EXPECT_EQ(other->vram_changes, 1u);
    EXPECT_EQ(other->oam_changes, 1u);
    ppu_destroy(other);
}

TEST_F(PpuTest, OnlyHighTableDifferenceCountsOamChange)
{
    auto buf = save_chunk(ppu);
    // Byte 5 of the high OAM table, the only difference from what the PPU holds. It must raise the
    // OAM counter even though the 512-byte main table is equal, and leave the VRAM counter at 0.
    buf[1096 + 5] = 0x40;
    load_chunk(ppu, buf);
    EXPECT_EQ(ppu->oam_hi[5], 0x40);
    EXPECT_EQ(ppu->oam_changes, 1u);
    EXPECT_EQ(ppu->vram_changes, 0u);
}

// A chunk may hold bits that no register write could produce. The load cuts 0xFFFF to 10 bits for
// a scroll, 13 for M7X and 15 for a colour, and clears the pad byte.
TEST_F(PpuTest, LoadMasksOutOfRangeFields)
{
    auto buf = save_chunk(ppu);
    buf[8 + 14] = 0xFF; // BG1HOFS
    buf[8 + 15] = 0xFF;
    buf[8 + 38] = 0xFF; // M7X
    buf[8 + 39] = 0xFF;
    buf[8 + 46] = 0xFF; // fixed colour
    buf[8 + 47] = 0xFF;
    buf[8 + 51] = 0x12; // always 0
    load_chunk(ppu, buf);
    EXPECT_EQ(ppu->r.hofs[0], 0x3FF);
    EXPECT_EQ(ppu->r.m7x, 0x1FFF);
    EXPECT_EQ(ppu->r.fixed_color, 0x7FFF);
    EXPECT_EQ(ppu->r.wsel_pad, 0);
}

TEST_F(PpuTest, SkippingAndShortReadersChangeNothing)
{
    fill_random(ppu, 4);
    auto buf = save_chunk(ppu);
    PpuState *other = ppu_create();
    fill_random(other, 5);
    // The raw copy covers the whole structure, so a change to any field, saved in the chunk or
    // not, is noticed.
    std::vector<uint8_t> before(sizeof(PpuState));
    std::memcpy(before.data(), other, sizeof(PpuState));

    // A skipping reader moves past the full chunk but stores nothing.
    StateStreamBuffer skip;
    savestate_stream_skip(&skip, buf.data(), buf.size());
    ppu_serialize(other, &skip.base);
    EXPECT_EQ(skip.position, PPU_STATE_CHUNK_SIZE);
    EXPECT_EQ(std::memcmp(before.data(), other, sizeof(PpuState)), 0);

    // 1000 bytes end inside OAM (584 to 1095), after complete registers and CGRAM. Those parts
    // must not be stored either: a load takes effect as a whole or not at all.
    StateStreamBuffer shrt;
    savestate_stream_buffer(&shrt, buf.data(), 1000, 0);
    ppu_serialize(other, &shrt.base);
    EXPECT_TRUE(shrt.failed);
    EXPECT_EQ(std::memcmp(before.data(), other, sizeof(PpuState)), 0);
    ppu_destroy(other);
}

TEST_F(PpuTest, HostStateRoundTrip)
{
    // The record is compared as raw bytes, so its size and field offsets are fixed: track_line at
    // 4, track_x at 6, two zero bytes at 262, track_key at 264, track_seen at 776, track_countdown
    // at 792, and 792 + 128 = 920.
    EXPECT_EQ(sizeof(PpuHostState), 920u);
    ppu->oam_addr = 0x42;
    ppu->oam_high = 1;
    ppu->oam_flip = 1;
    ppu->oam_latch = 0x99;
    ppu->track_line = 17;
    ppu->track_x[5] = -30;
    ppu->track_key[127] = 0x01ABCDEF;
    ppu->track_seen[15] = 0x80;
    ppu->track_countdown[3] = 4;
    PpuHostState hs;
    ppu_host_state_save(ppu, &hs);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&hs);
    EXPECT_EQ(raw[0], 0x42);
    EXPECT_EQ(raw[4] | raw[5] << 8, 17);
    // Entry 5 of the 16-bit positions lies at 6 + 2 * 5; the cast brings back the sign.
    EXPECT_EQ((int16_t)(raw[6 + 10] | raw[7 + 10] << 8), -30);
    EXPECT_EQ(raw[262], 0);
    EXPECT_EQ(raw[264 + 4 * 127], 0xEF);
    EXPECT_EQ(raw[776 + 15], 0x80);
    EXPECT_EQ(raw[792 + 3], 4);

    PpuState *other = ppu_create();
    ppu_host_state_load(other, &hs);
    EXPECT_EQ(other->oam_addr, 0x42);
    EXPECT_EQ(other->oam_high, 1);
    EXPECT_EQ(other->oam_flip, 1);
    EXPECT_EQ(other->oam_latch, 0x99);
    EXPECT_EQ(other->track_line, 17);
    EXPECT_EQ(other->track_x[5], -30);
    EXPECT_EQ(other->track_key[127], 0x01ABCDEFu);
    EXPECT_EQ(other->track_countdown[3], 4);
    ppu_destroy(other);

    hs.oam_high = 7; // flags load as 0 or 1
    ppu_host_state_load(ppu, &hs);
    EXPECT_EQ(ppu->oam_high, 1);
    // Null arguments must be accepted; a crash here is the failure.
    ppu_host_state_save(nullptr, &hs);
    ppu_host_state_load(ppu, nullptr);
}

TEST_F(PpuTest, ResetKeepsOutputAndMargins)
{
    // Four pixels are enough because nothing is drawn; only the pointer is compared.
    uint32_t pixels[4];
    ppu_set_output(ppu, pixels, 1600, PPU_RENDER_COMPOSITOR | PPU_RENDER_NO_SPRITE_LIMIT);
    ppu_set_wide_margin(ppu, 64);
    fill_random(ppu, 6);
    // Sets a VRAM step other than 1, so the check after the reset can tell that it was restored.
    wr(ppu, 0x2115, 0x03);
    ppu_reset(ppu);
    EXPECT_EQ(ppu->output, pixels);
    EXPECT_EQ(ppu->pitch, 1600u);
    EXPECT_EQ(ppu->render_flags, PPU_RENDER_COMPOSITOR | PPU_RENDER_NO_SPRITE_LIMIT);
    EXPECT_EQ(ppu->margin_left, 64);
    EXPECT_EQ(ppu->margin_right, 64);
    EXPECT_EQ(ppu->margin_widest, 64);
    EXPECT_EQ(ppu->vram_step, 1);
    EXPECT_EQ(ppu->track_line, -1);
    EXPECT_EQ(ppu->track_on, 1);
    EXPECT_EQ(ppu->r.inidisp, 0);
    EXPECT_EQ(ppu->vram[100], 0);
    EXPECT_EQ(ppu->cgram[1], 0);
}

TEST_F(PpuTest, MarginIsClamped)
{
    ppu_set_wide_margin(ppu, 300);
    EXPECT_EQ(ppu->margin_left, 272);
    ppu_set_wide_margin(ppu, -5);
    EXPECT_EQ(ppu->margin_right, 0);
}

TEST_F(PpuTest, FrameStartLatches)
{
    // Bit 2 is overscan, bit 0 interlace. Overscan is latched by its own call, interlace together
    // with the OAM address reload.
    wr(ppu, 0x2133, 0x05);
    ppu_latch_overscan(ppu);
    EXPECT_EQ(ppu->overscan, 1);
    wr(ppu, 0x2102, 0x30);
    wr(ppu, 0x2103, 0x01);
    wr(ppu, 0x2104, 0x00); // moves the port
    ppu_reload_oam_address(ppu);
    EXPECT_EQ(ppu->oam_addr, 0x30);
    EXPECT_EQ(ppu->oam_high, 1);
    EXPECT_EQ(ppu->oam_flip, 0);
    EXPECT_EQ(ppu->interlace, 1);
    // forced blank keeps the port where it is
    wr(ppu, 0x2100, 0x80);
    // This single byte leaves oam_flip at 1. The value surviving the reload shows that the port
    // was left alone, while interlace is still latched in forced blank.
    wr(ppu, 0x2104, 0x00);
    wr(ppu, 0x2133, 0x00);
    ppu_reload_oam_address(ppu);
    EXPECT_EQ(ppu->oam_flip, 1);
    EXPECT_EQ(ppu->interlace, 0);
}

TEST_F(PpuTest, SpriteTrackingReset)
{
    // The fields first get values unlike those a reset leaves, so an untouched one is noticed.
    ppu->track_line = 50;
    ppu->track_on = 0;
    ppu->track_countdown[9] = 3;
    ppu->track_seen[1] = 0xFF;
    ppu_reset_sprite_tracking(ppu);
    EXPECT_EQ(ppu->track_line, -1);
    EXPECT_EQ(ppu->track_on, 1);
    EXPECT_EQ(ppu->track_countdown[9], 0);
    EXPECT_EQ(ppu->track_seen[1], 0);
}

// The layer mask is read once per process, at the first output set-up: the
// check runs in a child copy of this test program.
TEST(PpuLayerMaskChild, ReadsSwitchAtFirstOutput)
{
    // The parent test sets this variable; in an ordinary run it is missing and the test skips
    // itself.
    const char *expected = std::getenv("PPU_CHILD_EXPECT_MASK");
    if (!expected)
        GTEST_SKIP() << "runs as a child process only";
    EXPECT_EQ(ppu_layer_mask, 0xFF);
    ppu_set_output(nullptr, nullptr, 0, 0);
    EXPECT_EQ(ppu_layer_mask, (uint8_t)std::strtol(expected, nullptr, 0));
    // A later change of the environment must have no effect, since the first set-up has already
    // read it.
    setenv("ORVANE_LAYER_MASK", "0x01", 1);
    ppu_set_output(nullptr, nullptr, 0, 0);
    EXPECT_EQ(ppu_layer_mask, (uint8_t)std::strtol(expected, nullptr, 0));
}

// Both members are text because they travel to the child through its environment.
struct MaskCase {
    const char *value;
    const char *expected;
};

class PpuLayerMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PpuLayerMask, ParsedInAnyBase)
{
    std::string self = std::string(ORVANE_BINARY_DIR) + "/chips_tests";
    // A new process is needed for each value, as the mask is read only once. 020 is octal and
    // gives 16, the same as 0x10.
    auto r = testutil::run_process({self, "--gtest_filter=PpuLayerMaskChild.*"}, "",
                                   {std::string("ORVANE_LAYER_MASK=") + GetParam().value,
                                    std::string("PPU_CHILD_EXPECT_MASK=") + GetParam().expected});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // A skipped test or a filter that matches nothing also exits with 0, so the output must show
    // that the test really ran and passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Values, PpuLayerMask,
                         ::testing::Values(MaskCase{"0x10", "0x10"}, MaskCase{"16", "0x10"}, MaskCase{"020", "0x10"},
                                           MaskCase{"0x1FF", "0xFF"}, MaskCase{"", "0xFF"},
                                           MaskCase{"none", "0xFF"}));

} // namespace
