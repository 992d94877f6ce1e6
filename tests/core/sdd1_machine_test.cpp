// SDD-1 cartridges in the whole machine: decompressing DMAs against the
// reference decoder (tests/tools/sdd1_ref.py), the CPU-read path through the
// machine bus, the bank map through the cartridge routes, and save states.
#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "chips/ppu/ppu.h"
#include "chips/sdd1/sdd1.h"
#include "machine_fixture.h"
#include "test_util.h"

using namespace machine_test;
namespace fs = std::filesystem;

namespace {

// One megabyte, the size of the random images and also the page size that the bank registers
// select in.
constexpr uint32_t M1 = 0x100000;

// One compressed stream. The same offset serves both sides: the reference decoder reads it from
// the image file, the machine reads it at $C00000 + offset.
struct Request {
    uint32_t offset; // image offset = address - $C00000 with the reset banks
    uint32_t size;   // 0 means 65,536
};

// Runs the reference decoder over the image for every request.
std::vector<std::vector<uint8_t>> reference(const std::vector<uint8_t> &image, const std::vector<Request> &reqs)
{
    testutil::TempDir dir;
    testutil::write_file(dir / "image.bin", image.data(), image.size());
    std::ostringstream list;
    // Each line switches the base twice because hex and dec stay set on the stream. {0x2B000, 300}
    // becomes "2b000 300".
    for (const Request &r : reqs) list << std::hex << r.offset << " " << std::dec << r.size << "\n";
    testutil::write_text(dir / "requests.txt", list.str());
    fs::path tool = fs::path(ORVANE_SOURCE_DIR) / "tests/tools/sdd1_ref.py";
    testutil::ProcResult p = testutil::run_process({"python3", tool.string(), (dir / "image.bin").string(),
                                                    (dir / "requests.txt").string(), (dir / "out.bin").string()});
    // ASSERT macros need a void function, so a failure here is recorded and the run goes on.
    // Callers compare the number of returned blocks with their requests before using them.
    EXPECT_EQ(p.exit_code, 0) << p.err;
    std::vector<uint8_t> all = testutil::read_file(dir / "out.bin");
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    for (const Request &r : reqs) {
        size_t n = r.size ? r.size : 0x10000;
        // The tool's output is the decoded blocks end to end with no separators, so the requested
        // sizes alone place each block. A short file ends the split and yields fewer blocks.
        if (at + n > all.size()) {
            ADD_FAILURE() << "reference output too short";
            break;
        }
        out.emplace_back(all.begin() + at, all.begin() + at + n);
        at += n;
    }
    return out;
}

class Sdd1Machine : public MachineTest {
protected:
    // The type is passed explicitly because random bytes carry no usable cartridge header. The
    // last argument, 0, means no battery RAM, which sdd1_at relies on.
    SnesMachine *build_with(const std::vector<uint8_t> &image)
    {
        rom_ = image;
        m_ = snes_machine_build_as(rom_.data(), uint32_t(rom_.size()), CART_SDD1, 0);
        return m_;
    }
    void reg16(uint32_t addr, uint16_t v)
    {
        snes_write(m_, addr, uint8_t(v));
        snes_write(m_, addr + 1, uint8_t(v >> 8));
    }
    // A decompressing DMA of `size` bytes from 24-bit `source` on `ch` into
    // work RAM at 0 through WMDATA.
    std::vector<uint8_t> dma_to_wram(int ch, uint32_t source, uint32_t size)
    {
        // Each DMA channel has 16 register addresses: channel 5 starts at $4350.
        uint32_t base = 0x4300 + uint32_t(ch) * 16;
        // WMDATA advances the work-RAM address with each byte, so it goes back to 0 before every
        // transfer.
        reg16(0x2181, 0);
        snes_write(m_, 0x2183, 0);
        // Mode 0 moves bytes from the CPU bus to a single register with a rising source address;
        // $80 in the next register names $2180, WMDATA.
        snes_write(m_, base + 0, 0x00);
        snes_write(m_, base + 1, 0x80);
        reg16(base + 2, uint16_t(source));
        snes_write(m_, base + 4, uint8_t(source >> 16));
        // A size of 0 goes to the register unchanged, and the DMA counter takes it as 65,536, as
        // Request does.
        reg16(base + 5, uint16_t(size));
        // The channel needs its bit in both $4800 and $4801 before $420B starts the transfer; with
        // $4800 alone the raw bytes move.
        snes_write(m_, 0x4800, uint8_t(1u << ch));
        snes_write(m_, 0x4801, uint8_t(1u << ch));
        snes_write(m_, 0x420B, uint8_t(1u << ch));
        uint32_t n = size ? size : 0x10000;
        return std::vector<uint8_t>(m_->wram, m_->wram + n);
    }
};

std::vector<uint8_t> random_image(uint32_t size, uint32_t seed)
{
    // The standard fixes the mt19937 sequence, so a seed gives the same image on every platform.
    std::mt19937 rng(seed);
    std::vector<uint8_t> image(size);
    for (auto &b : image) b = uint8_t(rng());
    return image;
}

// 200 seeded streams over every bitplane type and context kind with sizes 1,
// 2, 255 and 4,096, a 65,536-byte block of each type, all-zero and all-$FF
// input, and a stream that runs past the end of the ROM.
TEST_F(Sdd1Machine, DmaBlocksEqualTheReferenceDecoder)
{
    std::vector<uint8_t> image = random_image(M1, 1234);
    std::mt19937 rng(99);
    std::vector<Request> reqs;
    const uint32_t sizes[] = {1, 2, 255, 4096};
    for (int i = 0; i < 200; i++) {
        // Offsets run from $1000 to $FDFFF, which keeps them clear of the filled areas below $1000
        // and leaves over 4,096 bytes before the end of the image.
        uint32_t off = 0x1000 + rng() % (M1 - 0x3000);
        // The high nibble of the first byte picks bitplane type and context kind; the low nibble
        // stays random. Stream 35 gets nibble 3 and size index (35 / 16) % 4 = 2, so 255 bytes.
        // All 64 pairs come up at least three times in 200 streams.
        image[off] = uint8_t((i % 16) << 4 | (image[off] & 0x0F));
        reqs.push_back({off, sizes[(i / 16) % 4]});
    }
    for (uint8_t type : {0x00, 0x40, 0x80, 0xC0}) {
        // The four blocks start at $2000, $6000, $A000 and $E000.
        uint32_t off = 0x2000 + type * 0x100;
        image[off] = uint8_t(type | 0x10);
        reqs.push_back({off, 0});
    }
    std::fill(image.begin() + 0x400, image.begin() + 0x800, 0x00);
    std::fill(image.begin() + 0x800, image.begin() + 0xC00, 0xFF);
    reqs.push_back({0x400, 255});
    reqs.push_back({0x800, 255});
    // Three input bytes remain for 255 bytes of output, so both decoders must agree on what
    // follows the end.
    reqs.push_back({M1 - 3, 255});

    // The reference runs only after the last edit, since a header written later may fall inside an
    // earlier stream.
    std::vector<std::vector<uint8_t>> want = reference(image, reqs);
    ASSERT_EQ(want.size(), reqs.size());
    ASSERT_NE(build_with(image), nullptr);
    for (size_t i = 0; i < reqs.size(); i++) {
        int ch = int(i % 8);
        std::vector<uint8_t> got = dma_to_wram(ch, 0xC00000 + reqs[i].offset, reqs[i].size);
        ASSERT_EQ(got, want[i]) << "stream " << i << " at " << std::hex << reqs[i].offset << " header "
                                << int(image[reqs[i].offset]);
        EXPECT_EQ(snes_read(m_, 0x4801), 0) << "the channel's $4801 bit clears at the end";
        EXPECT_EQ(sdd1_channel_armed(m_->cart->sdd1, ch), 0);
    }
    // The all-zero request is third from last, so this index depends on the order of the final
    // three pushes.
    EXPECT_EQ(want[want.size() - 3], std::vector<uint8_t>(255, 0)) << "all-zero input";
}

// Without $4801 the same DMA moves the raw ROM bytes.
TEST_F(Sdd1Machine, DmaWithoutDecompressionMovesRomBytes)
{
    std::vector<uint8_t> image = random_image(M1, 5);
    ASSERT_NE(build_with(image), nullptr);
    snes_write(m_, 0x4800, 0x01);
    reg16(0x2181, 0);
    snes_write(m_, 0x2183, 0);
    snes_write(m_, 0x4300, 0x00);
    snes_write(m_, 0x4301, 0x80);
    reg16(0x4302, 0x3456);
    snes_write(m_, 0x4304, 0xC1);
    reg16(0x4305, 64);
    snes_write(m_, 0x420B, 0x01);
    // $C1:3456 less $C00000 is image offset $13456.
    EXPECT_TRUE(std::equal(m_->wram, m_->wram + 64, image.begin() + 0x13456));
}

TEST_F(Sdd1Machine, CpuReadsServeTheMirroredBlock)
{
    std::vector<uint8_t> image = random_image(M1, 77);
    image[0x2B000] = 0x90;
    std::vector<std::vector<uint8_t>> want = reference(image, {{0x2B000, 300}});
    ASSERT_EQ(want.size(), 1u);
    ASSERT_NE(build_with(image), nullptr);
    // Channel 5's registers name $C2:B000 and 300 bytes; no DMA starts.
    reg16(0x4352, 0xB000);
    snes_write(m_, 0x4354, 0xC2);
    reg16(0x4355, 300);
    EXPECT_EQ(snes_read(m_, 0xC2B000), image[0x2B000]) << "not enabled: the ROM byte";
    snes_write(m_, 0x4800, 0x20);
    snes_write(m_, 0x4801, 0x20);
    // These two probes must come before the loop, whose first read hits the exact start address
    // and begins the stream.
    EXPECT_EQ(snes_read(m_, 0xC2B001), image[0x2B001]) << "another address starts nothing";
    EXPECT_EQ(snes_read(m_, 0xC23000), image[0x23000]) << "below $8000 the stream never claims";
    std::vector<uint8_t> got;
    for (int i = 0; i < 300; i++) got.push_back(snes_read(m_, 0xC2B000 + uint32_t(i)));
    EXPECT_EQ(got, want[0]);
    EXPECT_EQ(snes_read(m_, 0x4801), 0);
    EXPECT_EQ(snes_read(m_, 0xC2B000), image[0x2B000]) << "released after the last byte";
}

TEST_F(Sdd1Machine, BankMapThroughTheCartridge)
{
    std::vector<uint8_t> image = pattern_rom(0x200000);
    ASSERT_NE(build_with(image), nullptr);
    EXPECT_EQ(snes_machine_missing_parts(m_) & SNES_PART_SDD1, 0u) << "the chip is built";
    // Bits 4 to 6 are dropped, so $FF reads back as $8F: page 15 in the low nibble, with bit 7
    // folding the banks.
    snes_write(m_, 0x4805, 0xFF);
    EXPECT_EQ(snes_read(m_, 0x004805), 0x8F);
    EXPECT_EQ(snes_read(m_, 0x004802), 0);
    EXPECT_EQ(snes_read(m_, 0x258000), image[0x28000]) << "bank $25 folds onto bank 5";
    EXPECT_EQ(snes_read(m_, 0xD00010), 0) << "page 15 is beyond the ROM";
    snes_write(m_, 0x4805, 0x01);
    // With bit 7 clear, bank $25 is $25 * $8000 = $128000; folded, it was 5 * $8000 = $28000.
    EXPECT_EQ(snes_read(m_, 0x258000), image[0x128000]);
    EXPECT_EQ(snes_read(m_, 0xD00010), image[0x100010]);
    snes_write(m_, 0x4807, 0x80);
    EXPECT_EQ(snes_read(m_, 0xA58000), image[0x28000]);
    snes_write(m_, 0x4806, 0x01);
    // Page 1 gives $100000 + $12345.
    EXPECT_EQ(snes_read(m_, 0xE12345), image[0x112345]);
    EXPECT_EQ(cpu_read8(&g_cpu, 0xE1, 0x2345), image[0x112345]);
    snes_write(m_, 0x4806, 0x02);
    EXPECT_EQ(snes_read(m_, 0xE12345), 0) << "page 2 lies beyond a 2 MB ROM";
    snes_reset_machine(m_, 1);
    EXPECT_EQ(snes_read(m_, 0x004806), 2);
    EXPECT_EQ(snes_read(m_, 0x004805), 1);
}

std::vector<uint8_t> save(SnesMachine *m)
{
    // The first pass has no buffer and only counts the bytes; the second writes into a vector of
    // that size.
    StateStreamBuffer count;
    savestate_stream_buffer(&count, nullptr, 0, 1);
    snes_serialize(m, &count.base);
    std::vector<uint8_t> out(count.position);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    snes_serialize(m, &w.base);
    return out;
}

bool load(SnesMachine *m, std::vector<uint8_t> &bytes)
{
    StateStreamBuffer r;
    savestate_stream_buffer(&r, bytes.data(), bytes.size(), 0);
    snes_serialize(m, &r.base);
    // A state with bytes left over counts as a failure too.
    return !r.failed && r.position == bytes.size();
}

// CPU block, sound module, DMA block, picture processor, the 12-byte ROM
// record, then the cartridge, whose part on a board without battery RAM is
// the SDD-1 block.
size_t sdd1_at(const SnesMachine *m)
{
    // The sum must follow the order and sizes of the serialized blocks; a change to any earlier
    // block moves the SDD-1 part.
    return 24 + (m->apu ? 65576u + 33664u + 15u : 0u) + 222 + (m->ppu ? PPU_STATE_CHUNK_SIZE : 0u) + 12;
}

TEST_F(Sdd1Machine, StateRoundTripIsByteIdentical)
{
    std::vector<uint8_t> image = random_image(M1, 3);
    ASSERT_NE(build_with(image), nullptr);
    dma_to_wram(3, 0xC04000, 100);
    snes_write(m_, 0x4800, 0x42);
    snes_write(m_, 0x4801, 0x40);
    snes_write(m_, 0x4804, 0x81);
    snes_write(m_, 0x4807, 0x8E);
    std::vector<uint8_t> a = save(m_);
    const size_t SDD1_AT = sdd1_at(m_);
    ASSERT_GE(a.size(), SDD1_AT + SDD1_STATE_SIZE);
    EXPECT_EQ(a[SDD1_AT + 0], 0x42);
    EXPECT_EQ(a[SDD1_AT + 1], 0x40);
    EXPECT_EQ(a[SDD1_AT + 2], 0x81);
    EXPECT_EQ(a[SDD1_AT + 5], 0x8E);
    // Six register bytes come first, then 14 bytes per channel, so channel 3 starts at 6 + 42 =
    // 48.
    const uint8_t *ch3 = a.data() + SDD1_AT + 6 + 3 * 14;
    EXPECT_EQ(ch3[1] | ch3[2] << 8 | ch3[3] << 16, 0xC04000);
    EXPECT_EQ(ch3[13], 1) << "decompressed";

    // Registers, channel 6 and work RAM now differ from the saved state, so the equal bytes below
    // show that loading put them back.
    snes_write(m_, 0x4804, 0x00);
    snes_write(m_, 0x4800, 0x00);
    dma_to_wram(6, 0xC08000, 10);
    ASSERT_TRUE(load(m_, a));
    EXPECT_EQ(save(m_), a);
    EXPECT_EQ(snes_read(m_, 0x004804), 0x81);
}

// Garbage in every SDD-1 field of a state: the machine loads it and the
// channels serve without reading outside anything.
TEST_F(Sdd1Machine, GarbageChannelFieldsLoadSafely)
{
    std::vector<uint8_t> image = random_image(M1, 8);
    ASSERT_NE(build_with(image), nullptr);
    for (int ch = 0; ch < 8; ch++) dma_to_wram(ch, 0xC01000 + uint32_t(ch) * 0x100, 32);
    std::vector<uint8_t> a = save(m_);
    const size_t SDD1_AT = sdd1_at(m_);
    std::mt19937 rng(4);
    for (int round = 0; round < 20; round++) {
        std::vector<uint8_t> bad = a;
        for (size_t i = 0; i < SDD1_STATE_SIZE; i++)
            bad[SDD1_AT + i] = round == 0 ? 0xFF : uint8_t(rng());
        ASSERT_TRUE(load(m_, bad));
        for (int ch = 0; ch < 8; ch++) {
            // The bound is one above the longest transfer, 65,536 bytes, so a channel that never
            // finishes fails the next check instead of hanging the test.
            for (int k = 0; k < 0x10001 && sdd1_channel_armed(m_->cart->sdd1, ch); k++) sdd1_dma_read(m_->cart->sdd1, ch);
            EXPECT_EQ(sdd1_channel_armed(m_->cart->sdd1, ch), 0);
            uint8_t v;
            sdd1_cpu_read(m_->cart->sdd1, 0xC01000, &v);
        }
        // An ordinary transfer must still run to its end on the channel that held garbage.
        dma_to_wram(round % 8, 0xC02000, 16);
    }
}

} // namespace
