// dma_run moves a general DMA in bulk where it can; whatever the channel,
// source and target, the machine must end exactly as after stepping the same
// DMA byte by byte with dma_step: picture-processor memories, registers and
// ports, the frame's register capture and write log, work RAM and the
// channel's registers.
#include <cstring>
#include <string>
#include <vector>

#include "chips/gsu/gsu.h"
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/runtime/game_info.h"
#include "machine_fixture.h"

using namespace machine_test;

namespace {

// Runs each general DMA twice, once stepped byte by byte and once through dma_run, and requires
// both to leave the same state behind. A RunCase gives the cartridge, channel registers and start
// position; run() builds a fresh machine from it, performs the transfer and copies what it may
// have changed into an Outcome. The test then compares the two Outcomes part by part. The stepped
// run is the reference, so a mistake shared by both paths would not show. Machine, capture and
// frame number are global state, which run() sets anew each time and TearDown clears.
struct RunCase {
    const char *name;
    uint8_t mapper;
    uint8_t dmap;
    uint8_t b;
    uint32_t source;
    uint16_t size;  // 0: 65,536 bytes
    bool gsu_running = false;  // the GSU runs and owns ROM and RAM
    uint16_t h = 700;          // H position of the MDMAEN write, on line 40
};

// googletest finds this by name and prints the case name in a failure rather than the raw bytes of
// the struct.
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

// Everything a general DMA can change.
struct Outcome {
    // Copies, not pointers: the next run destroys the machine these came from.
    std::vector<uint16_t> vram, cgram;
    std::vector<uint8_t> oam, wram;
    PpuRegs regs{};
    uint16_t vram_addr = 0;
    // Address, flip and latch bytes of the colour, sprite and scroll ports, packed in the order
    // run() lists them. A transfer of odd length can stop halfway through a pair, and only these
    // show that.
    uint8_t latches[8] = {};
    DmaChannel channel{};
    uint8_t open_bus = 0, dma_active = 0;
    std::vector<PpuCaptureWrite> captured;
    int32_t dropped = 0;
    std::vector<PpuWriteLogEntry> log;
};

bool same_writes(const std::vector<PpuCaptureWrite> &a, const std::vector<PpuCaptureWrite> &b)
{
    if (a.size() != b.size())
        return false;
    // Order counts as well as content: the same writes in another sequence are a difference.
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].line_code != b[i].line_code || a[i].reg != b[i].reg || a[i].value != b[i].value)
            return false;
    return true;
}

bool same_log(const std::vector<PpuWriteLogEntry> &a, const std::vector<PpuWriteLogEntry> &b)
{
    if (a.size() != b.size())
        return false;
    // The source is compared too, so a bulk path that wrote the right values but logged them under
    // another origin would fail.
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].line != b[i].line || a[i].reg != b[i].reg || a[i].value != b[i].value || a[i].source != b[i].source)
            return false;
    return true;
}

class DmaRun : public MachineTest, public ::testing::WithParamInterface<RunCase> {
protected:
    Outcome run(const RunCase &c, bool bulk)
    {
        // Both runs must start from the same state, or a difference could come from the run before
        // instead of from the DMA.
        snes_machine_destroy();
        ppu_reset_machine_link();
        ppu_capture_reset();
        ppu_capture_disabled = 0;
        build(c.mapper, 0x80000, c.mapper == CART_SUPERFX ? 0x10000 : 0x2000);
        EXPECT_NE(m_, nullptr);
        PpuState *ppu = m_->ppu;
        // bytes that differ from offset to offset (no short period)
        for (uint32_t i = 0; i < 0x20000; i++)
            m_->wram[i] = uint8_t((i * 2654435761u) >> 24);
        // A cartridge without battery RAM ends the loop at once. The offset and multiplier differ
        // from those for work RAM, so bytes taken from the wrong memory are likely to show up as a
        // mismatch.
        for (uint32_t i = 0; m_->cart->sram && i < m_->cart->sram_size; i++)
            m_->cart->sram[i] = uint8_t(((i + 77) * 2246822519u) >> 24);
        // Must be the number passed to ppu_write_log_collect below, which picks the log entries of
        // this frame.
        snes_frame = 7;
        ppu_capture_begin(ppu);
        m_->v = 40;
        m_->h = c.h;
        // Gives each port a known, nonzero start: VRAM word 0x1240 stepping after the high byte,
        // colour 0x10, sprite address 0x20 and work RAM 0x13000. A bulk path that ignored the
        // current port address would write elsewhere.
        snes_write(m_, 0x2115, 0x80);
        snes_write(m_, 0x2116, 0x40);
        snes_write(m_, 0x2117, 0x12);
        snes_write(m_, 0x2121, 0x10);
        snes_write(m_, 0x2102, 0x20);
        snes_write(m_, 0x2103, 0x00);
        snes_write(m_, 0x2181, 0x00);
        snes_write(m_, 0x2182, 0x30);
        snes_write(m_, 0x2183, 0x01);
        // Needs a cartridge with a GSU, so only SuperFX cases may set this. The bits go straight
        // into its state, after the set-up writes and before the DMA reads its first byte.
        if (c.gsu_running) {
            m_->cart->gsu->sfr |= GSU_SFR_GO;
            m_->cart->gsu->scmr |= 0x18;
        }
        // Taken after the port set-up, so that those writes can be left out of the log compared
        // later.
        uint32_t log_before = ppu_write_log_count();

        const int ch = 3;
        // Channel 3 has its registers at $4330 to $4336.
        const uint32_t base = 0x4300 + ch * 0x10;
        snes_write(m_, base + 0, c.dmap);
        snes_write(m_, base + 1, c.b);
        snes_write(m_, base + 2, uint8_t(c.source));
        snes_write(m_, base + 3, uint8_t(c.source >> 8));
        snes_write(m_, base + 4, uint8_t(c.source >> 16));
        snes_write(m_, base + 5, uint8_t(c.size));
        snes_write(m_, base + 6, uint8_t(c.size >> 8));
        // Starts the channel directly instead of writing $420B, which leaves the choice of how to
        // move the bytes to the branch below.
        dma_start(m_->dma, uint8_t(1u << ch), 0);
        if (bulk)
            dma_run(m_->dma);
        else
            while (dma_step(m_->dma)) {
            }

        Outcome o;
        o.vram.assign(ppu->vram, ppu->vram + 0x8000);
        o.cgram.assign(ppu->cgram, ppu->cgram + 256);
        o.oam.assign(ppu->oam, ppu->oam + 512);
        // The 32 bytes of high sprite bits follow the 512 of the main table, making 544 bytes
        // compared as one.
        o.oam.insert(o.oam.end(), ppu->oam_hi, ppu->oam_hi + 32);
        o.wram.assign(m_->wram, m_->wram + 0x20000);
        o.regs = ppu->r;
        o.vram_addr = ppu->vram_addr;
        const uint8_t latches[8] = {ppu->cg_addr, ppu->cg_flip, ppu->cg_latch, ppu->oam_addr,
                                    ppu->oam_high, ppu->oam_flip, ppu->oam_latch, ppu->bg_latch};
        std::memcpy(o.latches, latches, sizeof latches);
        o.channel = m_->dma->channels[ch];
        o.open_bus = m_->dma->open_bus;
        o.dma_active = m_->dma->dma_active;
        const PpuCaptureFrame *f = ppu_capture_buffer(ppu_capture_open_index());
        o.captured.assign(f->writes, f->writes + f->write_count);
        // Compared as well, because two captures could hold equal entries and still have lost
        // different numbers of writes.
        o.dropped = f->writes_dropped;
        uint32_t logged = ppu_write_log_count() - log_before;
        std::vector<PpuWriteLogEntry> all(PPU_WRITE_LOG_SIZE);
        int n = ppu_write_log_collect(7, all.data(), int(all.size()), nullptr);
        // Keeps the newest entries, as many as were logged since log_before. With n = 8 and logged
        // = 5 the loop starts at 3 and skips three set-up writes. If more were logged than
        // collected, logged is limited to n and the loop starts at 0, not at a negative index.
        for (int i = n - int(logged < uint32_t(n) ? logged : uint32_t(n)); i < n; i++)
            o.log.push_back(all[size_t(i)]);
        return o;
    }
    void TearDown() override
    {
        ppu_capture_reset();
        snes_frame = 0;
        MachineTest::TearDown();
    }
};

TEST_P(DmaRun, BulkEndsAsByteSteps)
{
    const RunCase &c = GetParam();
    // a is the byte-stepped reference and b the bulk run.
    Outcome a = run(c, false);
    Outcome b = run(c, true);
    // Whole memories are compared as one truth value, so a failure names the memory instead of
    // listing its contents.
    EXPECT_TRUE(a.vram == b.vram) << "VRAM";
    EXPECT_TRUE(a.cgram == b.cgram) << "CGRAM";
    EXPECT_TRUE(a.oam == b.oam) << "OAM";
    EXPECT_TRUE(a.wram == b.wram) << "work RAM";
    EXPECT_EQ(std::memcmp(&a.regs, &b.regs, sizeof a.regs), 0) << "registers";
    EXPECT_EQ(a.vram_addr, b.vram_addr);
    EXPECT_EQ(std::memcmp(a.latches, b.latches, sizeof a.latches), 0) << "port latches";
    EXPECT_EQ(std::memcmp(&a.channel, &b.channel, sizeof a.channel), 0) << "channel";
    EXPECT_EQ(a.open_bus, b.open_bus);
    // Each is checked against 0 and not against the other, so two transfers that both failed to
    // finish do not pass as equal.
    EXPECT_EQ(a.dma_active, 0);
    EXPECT_EQ(b.dma_active, 0);
    EXPECT_TRUE(same_writes(a.captured, b.captured)) << a.captured.size() << " vs " << b.captured.size();
    EXPECT_EQ(a.dropped, b.dropped);
    EXPECT_TRUE(same_log(a.log, b.log)) << a.log.size() << " vs " << b.log.size();
    // Two empty logs would be equal and prove nothing, so a case aimed at a logged register must
    // have entries. Exempt are targets from $2134 up and the data ports $2104, $2118, $2119 and
    // $2122: an empty log is accepted for b = 0x18 but fails for b = 0x32. Looking at a is enough,
    // as the logs were just found equal.
    EXPECT_FALSE(a.log.empty() && c.b < 0x34 && c.b != 0x04 && c.b != 0x18 && c.b != 0x19 && c.b != 0x22)
        << "the case logs nothing";
}

// Many cases are placed on a boundary: 0x001FFF starts on the last byte of low RAM with registers
// next, and 0x80FF00 reaches the bank end after 256 of its 1,024 bytes. Size 0 sweeps a whole
// bank, registers included. The name becomes part of the test name, so it must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DmaRun,
    ::testing::Values(
        RunCase{"WramToVramWords", CART_LOROM, 0x01, 0x18, 0x7E1234, 0x2000},
        RunCase{"WramToVramHighPort", CART_LOROM, 0x00, 0x19, 0x7F0FFF, 0x0801},
        RunCase{"FixedWramToVramLowPort", CART_LOROM, 0x08, 0x18, 0x000100, 0x1000},
        RunCase{"RomToCgramOddLength", CART_LOROM, 0x00, 0x22, 0x818000, 0x0133},
        RunCase{"MirrorIntoRegistersToOam", CART_LOROM, 0x00, 0x04, 0x001F80, 0x0300},
        RunCase{"RomAcrossBankEndToVram", CART_LOROM, 0x01, 0x18, 0x80FF00, 0x0400},
        RunCase{"OddStretchesToVramWords", CART_LOROM, 0x01, 0x18, 0x001FFF, 0x0302},
        RunCase{"SweepOfBankZeroToInidisp", CART_LOROM, 0x00, 0x00, 0x009000, 0x0000},
        // reading $4212 moves H past 600: the writes after it belong to the next line
        RunCase{"CpuRegistersToFixedColourAcrossH600", CART_LOROM, 0x00, 0x32, 0x004000, 0x0400, false, 560},
        RunCase{"SweepToScrollWriteTwice", CART_LOROM, 0x02, 0x0D, 0x00A000, 0x0000},
        RunCase{"WramToFixedColourComponents", CART_LOROM, 0x00, 0x32, 0x7E4000, 0x0040},
        RunCase{"WramToCgramPairMode", CART_LOROM, 0x01, 0x21, 0x7E2000, 0x0101},
        RunCase{"ModeFourToWindowRegisters", CART_LOROM, 0x04, 0x26, 0x7E2000, 0x0100},
        RunCase{"DecrementingToVram", CART_LOROM, 0x11, 0x18, 0x7E8000, 0x0400},
        RunCase{"WramToWramPort", CART_LOROM, 0x00, 0x80, 0x7E0000, 0x0800},
        RunCase{"BatteryRamToVram", CART_LOROM, 0x01, 0x18, 0x700000, 0x3000},
        RunCase{"HiRomToVram", CART_HIROM, 0x01, 0x18, 0xC12345, 0x4000},
        RunCase{"HiRomBatteryWindowToCgram", CART_HIROM, 0x00, 0x22, 0x206000, 0x2200},
        RunCase{"SuperFxRamToVram", CART_SUPERFX, 0x01, 0x18, 0x70F000, 0x2000},
        RunCase{"SuperFxWindowAndRomToVram", CART_SUPERFX, 0x01, 0x18, 0x007000, 0x2000},
        RunCase{"SuperFxUpperRomToInidisp", CART_SUPERFX, 0x00, 0x00, 0xC08000, 0x0000},
        RunCase{"SuperFxSweepOfBankZeroToInidisp", CART_SUPERFX, 0x00, 0x00, 0x809000, 0x0000},
        RunCase{"HiRomSweepOfBankZeroToCgram", CART_HIROM, 0x00, 0x22, 0x001000, 0x0000},
        RunCase{"SuperFxRamWhileTheGsuOwnsIt", CART_SUPERFX, 0x01, 0x18, 0x700000, 0x2000, true},
        RunCase{"SuperFxRomWhileTheGsuOwnsIt", CART_SUPERFX, 0x00, 0x22, 0x008000, 0x0400, true}),
    [](const ::testing::TestParamInfo<RunCase> &i) { return std::string(i.param.name); });

}  // namespace
