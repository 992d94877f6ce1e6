// Machine save states: round trips, older versions, corrupted values.
#include <algorithm>
#include <cstring>
#include <string>

#include "chips/apu/module/apu.h"
#include "chips/ppu/ppu.h"
#include "core/runtime/game_info.h"
#include "core/state/le_bytes.h"
#include "machine_fixture.h"

using namespace machine_test;

namespace {

// The sound module's block (RAM and registers, S-DSP, SPC700) and the
// picture processor's "PPU0" chunk, when the machine has them.
size_t chip_bytes(const SnesMachine *m)
{
    return (m->apu ? 65576u + 33664u + 15u : 0u) + (m->ppu ? 66664u : 0u);
}


std::vector<uint8_t> save(SnesMachine *m)
{
    StateStreamBuffer count;
    savestate_stream_buffer(&count, nullptr, 0, 1);
    snes_serialize(m, &count.base);
    std::vector<uint8_t> out(count.position);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    snes_serialize(m, &w.base);
    EXPECT_EQ(w.failed, 0);
    EXPECT_EQ(w.position, out.size());
    return out;
}

bool load(SnesMachine *m, std::vector<uint8_t> &bytes)
{
    StateStreamBuffer r;
    savestate_stream_buffer(&r, bytes.data(), bytes.size(), 0);
    snes_serialize(m, &r.base);
    return !r.failed && r.position == bytes.size();
}

constexpr size_t CPU = 0, DMA = 24, CART = DMA + 222;
// The clock record behind a version-11 machine with an empty sound queue:
// its length, the fixed part, the length of the title's part.
constexpr size_t CLOCK_RECORD = 4 + 804 + 4;
// The ROM record before the cartridge's part: "ROMCRC32" and the CRC-32.
constexpr size_t ROM_RECORD = 8 + 4;

// CRC-32 (reflected, polynomial 0xEDB88320), bit by bit.
uint32_t reference_crc32(const uint8_t *p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

class MachineState : public MachineTest {
protected:
    void scramble(SnesMachine *m)
    {
        for (uint32_t i = 0; i < SNES_WRAM_SIZE; i++) m->wram[i] = uint8_t(i * 13 + (i >> 9));
        for (uint32_t i = 0; i < g_cart->sram_size; i++) g_cart->sram[i] = uint8_t(i ^ 0x5A);
        m->cpu_block->a = 0x1234;
        m->cpu_block->pc = 0x8000;
        m->cpu_block->emulation = 1;
        m->master_clock = 0x123456789ull;
        g_cpu.master_clock = m->master_clock + 48; // between frames the CPU is a little ahead
        m->h = 777;
        m->v = 123;
        m->apu_owed = 12.5;
        m->hirq_enable = 1;
        m->htime = 0x155;
        m->vtime = 0x0AB;
        m->irq_count = 99;
        m->missed_irq_pos = 0x00400010;
        m->timing_reserved_60[3] = 0xEE;
        m->timing_reserved_4[1] = 0xDD;
        m->autojoy_enable = 1;
        m->autojoy_busy = 1000;
        m->mul_a = 3;
        m->quotient = 0x4321;
        m->wram_port = 0x1ABCD;
        m->latch_strobe = 1;
        m->serial_shift2 = 0x0FED;
        m->nmi_flag = 1;
        for (int i = 0; i < 0x80; i++) snes_write(m, 0x4300 + i, uint8_t(i * 3 + 1));
        joypad_set_multitap(1, 1);
        joypad_set_pad(6, 0x0ABC);
    }
};

// A state records the CRC-32 of the image its machine runs; a machine
// built from another image refuses it and says so, the same image loads it,
// and the same bytes without the record (a version-10 state of earlier
// builds) load as version 10; as version 11 they lack a record and are
// refused.
TEST_F(MachineState, AStateRecordsItsRomAndAnotherRomRefusesIt)
{
    build(CART_LOROM, 0x80000, 0x2000);
    const uint32_t crc = reference_crc32(rom_.data(), rom_.size());
    std::vector<uint8_t> state = save(m_);
    const size_t at = 24 + chip_bytes(m_) + 222;
    ASSERT_GE(state.size(), at + ROM_RECORD);
    EXPECT_EQ(std::string(state.begin() + at, state.begin() + at + 8), "ROMCRC32");
    EXPECT_EQ(le_get32(state.data() + at + 8), crc);
    EXPECT_TRUE(load(m_, state));
    EXPECT_TRUE(snes_state_rom_recorded());

    std::vector<uint8_t> older = state;
    older.erase(older.begin() + at, older.begin() + at + ROM_RECORD);
    EXPECT_FALSE(load(m_, older)) << "version 11 without its ROM record";
    snes_set_state_version(10);
    EXPECT_TRUE(load(m_, older));
    EXPECT_FALSE(snes_state_rom_recorded());
    EXPECT_TRUE(load(m_, state)) << "version 10 with the records, as earlier builds wrote it";
    EXPECT_TRUE(snes_state_rom_recorded());

    std::vector<uint8_t> other_image = rom_;
    other_image[0x1234] ^= 0x01;
    m_ = snes_machine_build_as(other_image.data(), uint32_t(other_image.size()), CART_LOROM, 0x2000);
    ASSERT_NE(m_, nullptr);
    EXPECT_FALSE(load(m_, state));
    EXPECT_TRUE(snes_state_other_rom());
    EXPECT_TRUE(load(m_, older)) << "a state without the record loads as before";
    EXPECT_FALSE(snes_state_other_rom());
    snes_set_state_version(SNES_STATE_VERSION_RECORDS);
}

TEST_F(MachineState, RoundTripGivesIdenticalBytes)
{
    build(CART_LOROM, 0x80000, 0x2000);
    scramble(m_);
    std::vector<uint8_t> first = save(m_);
    EXPECT_EQ(first.size(),
              24u + chip_bytes(m_) + 222 + ROM_RECORD + 0x2000 + 96 + SNES_WRAM_SIZE + 4 + 7 + JOYPAD_STATE_SIZE + 1 +
                  CLOCK_RECORD);
    EXPECT_EQ(m_->cpu_block->emulation, 0); // cleared after every pass
    // The clocks outside the machine record come back with it.
    const uint64_t master = m_->master_clock, cpu_clock = g_cpu.master_clock;
    const uint32_t frame = snes_frame;
    g_cpu.master_clock += 5000;
    snes_frame += 7;

    std::vector<uint8_t> rom = rom_;
    snes_machine_destroy();
    joypad_set_multitap(1, 0);
    joypad_reset();
    SnesMachine *fresh = snes_machine_build_as(rom.data(), uint32_t(rom.size()), CART_LOROM, 0x2000);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(load(fresh, first));
    EXPECT_EQ(fresh->h, 777);
    EXPECT_EQ(fresh->htime, 0x155);
    EXPECT_EQ(fresh->wram_port, 0x1ABCDu);
    EXPECT_EQ(fresh->timing_reserved_60[3], 0xEE);
    EXPECT_EQ(g_joypad.pads[6], 0x0ABC);
    EXPECT_EQ(fresh->dma->channels[2].b_addr, uint8_t(0x21 * 3 + 1));
    EXPECT_EQ(fresh->master_clock, master);
    EXPECT_EQ(g_cpu.master_clock, cpu_clock);
    EXPECT_EQ(snes_frame, frame);
    std::vector<uint8_t> second = save(fresh);
    EXPECT_EQ(first, second);
}

TEST_F(MachineState, OlderVersionsLeaveOutNewerParts)
{
    build(CART_LOROM, 0x80000, 0);
    scramble(m_);
    snes_set_state_version(5);
    std::vector<uint8_t> v5 = save(m_);
    EXPECT_EQ(v5.size(), 24u + chip_bytes(m_) + 222 + SNES_WRAM_SIZE + 4);
    // a version-5 state has no timing block: loading keeps the current one
    m_->h = 5;
    m_->latch_strobe = 1;
    m_->nmi_flag = 1;
    ASSERT_TRUE(load(m_, v5));
    EXPECT_EQ(m_->h, 5);
    EXPECT_EQ(m_->latch_strobe, 0);
    EXPECT_EQ(m_->serial_shift2, 0);
    EXPECT_EQ(m_->nmi_flag, 0);

    snes_set_state_version(9);
    scramble(m_);
    std::vector<uint8_t> v9 = save(m_);
    EXPECT_EQ(v9.size(), 24u + chip_bytes(m_) + 222 + 96 + SNES_WRAM_SIZE + 4 + 7 + JOYPAD_STATE_SIZE);
    m_->nmi_flag = 1;
    ASSERT_TRUE(load(m_, v9));
    EXPECT_EQ(m_->nmi_flag, 0);
    EXPECT_EQ(m_->latch_strobe, 1);

    // version 10: version 9's layout and the NMI flag, nothing else
    snes_set_state_version(10);
    m_->nmi_flag = 1;
    std::vector<uint8_t> v10 = save(m_);
    EXPECT_EQ(v10.size(), v9.size() + 1);
    EXPECT_TRUE(std::equal(v9.begin(), v9.end(), v10.begin()));
    m_->nmi_flag = 0;
    ASSERT_TRUE(load(m_, v10));
    EXPECT_EQ(m_->nmi_flag, 1);
    snes_set_state_version(0);
    EXPECT_EQ(snes_get_state_version(), 10);
}

// The bytes a chip's serialiser writes for its current state.
template <typename Fn> std::vector<uint8_t> chip_block(Fn serialize)
{
    StateStreamBuffer count;
    savestate_stream_buffer(&count, nullptr, 0, 1);
    serialize(&count.base);
    std::vector<uint8_t> out(count.position);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, out.data(), out.size(), 1);
    serialize(&w.base);
    return out;
}

TEST_F(MachineState, HandBuiltOlderDmaAndTimingForm)
{
    build(CART_LOROM, 0x80000, 0);
    // version 7: CPU block, the sound module, the 216-byte DMA block, the
    // picture processor's "PPU0" chunk, the cartridge, then the older
    // 40-byte timing block
    snes_set_state_version(7);
    std::vector<uint8_t> apu = chip_block([&](StateStream *st) { if (m_->apu) apu_serialize(m_->apu, st); });
    std::vector<uint8_t> ppu = chip_block([&](StateStream *st) { if (m_->ppu) ppu_serialize(m_->ppu, st); });
    std::vector<uint8_t> cart = chip_block([&](StateStream *st) { cart_serialize(m_->cart, st); });
    ASSERT_TRUE(ppu.empty() || std::memcmp(ppu.data(), "PPU0", 4) == 0);
    const size_t dma = CPU + 24 + apu.size();
    const size_t t = dma + 216 + ppu.size() + cart.size();
    std::vector<uint8_t> b(t + 40 + SNES_WRAM_SIZE + 4 + 7, 0);
    std::copy(apu.begin(), apu.end(), b.begin() + CPU + 24);
    std::copy(ppu.begin(), ppu.end(), b.begin() + dma + 216);
    std::copy(cart.begin(), cart.end(), b.begin() + dma + 216 + ppu.size());
    le_put16(&b[CPU + 0], 0xBEEF);
    b[dma + 0] = 0x42;                  // channel 0 b_addr
    le_put16(&b[dma + 2], 0x1234);          // channel 0 a_addr
    b[dma + 26 * 3 + 16] = 4;           // channel 3 mode
    le_put32(&b[dma + 208], 6);             // dma_wait
    le_put16(&b[t + 0], 0x9999);            // H out of range: refused
    b[t + 16] = 1;                      // hirq_enable
    le_put16(&b[t + 20], 0x0120);           // htime
    le_put16(&b[t + 22], 0x0033);           // vtime
    b[t + 26] = 7;                      // in_vblank (non-zero = 1)
    b[t + 27] = 9;                      // autojoy_enable
    le_put16(&b[t + 28], 100);              // autojoy_busy
    le_put16(&b[t + 32], 0x5555);           // mul_div_result
    le_put16(&b[t + 36], 0x0102);           // quotient
    size_t w = t + 40;
    b[w + 0x100] = 0x77;
    le_put32(&b[w + SNES_WRAM_SIZE], 0x00010);
    if (ppu.empty()) {
        // Without a picture processor the old-form test looks for the chunk
        // head where the timing block starts.
        GTEST_SKIP() << "the old DMA form is recognised by the picture processor's chunk";
    }
    m_->dma->hdma_init_mask = 0xFF;
    m_->irq_count = 55;
    ASSERT_TRUE(load(m_, b));
    EXPECT_EQ(m_->cpu_block->a, 0xBEEF);
    EXPECT_EQ(m_->dma->channels[0].b_addr, 0x42);
    EXPECT_EQ(m_->dma->channels[0].a_addr, 0x1234);
    EXPECT_EQ(m_->dma->channels[3].mode, 4);
    EXPECT_EQ(m_->dma->dma_wait, 6u);
    EXPECT_EQ(m_->dma->hdma_init_mask, 0);
    EXPECT_EQ(m_->h, 0);
    EXPECT_EQ(m_->v, 0);
    EXPECT_EQ(m_->hirq_enable, 1);
    EXPECT_EQ(m_->htime, 0x120);
    EXPECT_EQ(m_->vtime, 0x33);
    EXPECT_EQ(m_->autojoy_enable, 1);
    EXPECT_EQ(m_->autojoy_busy, 100);
    EXPECT_EQ(m_->mul_div_result, 0x5555);
    EXPECT_EQ(m_->quotient, 0x0102);
    EXPECT_EQ(m_->irq_count, 0u);
    EXPECT_EQ(m_->in_vblank, 0); // follows V
    EXPECT_EQ(m_->wram[0x100], 0x77);
    EXPECT_EQ(m_->wram_port, 0x10u);
}

TEST_F(MachineState, DmaBlockOlderFormReadsSameChannels)
{
    build(CART_LOROM);
    for (int i = 0; i < 0x80; i++) snes_write(m_, 0x4300 + i, uint8_t(0xA0 ^ i));
    std::vector<uint8_t> cur(DMA_STATE_SIZE);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, cur.data(), cur.size(), 1);
    dma_serialize(m_->dma, &w.base);
    ASSERT_EQ(w.position, DMA_STATE_SIZE);
    std::vector<uint8_t> old(cur.begin(), cur.begin() + 208);
    old.resize(DMA_STATE_SIZE_OLD + 8, 0);
    memcpy(&old[216], "PPU0", 4);
    le_put32(&old[220], 66656);
    DmaBlock copy{};
    copy.machine = m_;
    StateStreamBuffer r;
    savestate_stream_buffer(&r, old.data(), old.size(), 0);
    ASSERT_TRUE(dma_state_is_old_form(&r.base));
    dma_serialize_old(&copy, &r.base);
    EXPECT_EQ(r.position, DMA_STATE_SIZE_OLD);
    EXPECT_EQ(memcmp(copy.channels, m_->dma->channels, sizeof copy.channels), 0);
}

TEST_F(MachineState, CorruptedValuesAreMaskedAndNothingHangs)
{
    build(CART_LOROM, 0x80000, 0x800);
    std::vector<uint8_t> b = save(m_);
    size_t t = CART + 0x800;
    le_put16(&b[t + 0], 0xFFFF);   // H
    le_put16(&b[t + 2], 0xFFFF);   // V
    le_put16(&b[t + 20], 0xFFFF);  // HTIME
    le_put16(&b[t + 22], 0xFFFF);  // VTIME
    b[t + 16] = 0xFF;          // hirq_enable
    b[t + 17] = 0xFF;          // virq_enable
    le_put16(&b[t + 84], 0xFFFF);  // autojoy_busy
    uint64_t nan_bits = 0x7FF8000000000001ull;
    for (int i = 0; i < 8; i++) b[t + 8 + i] = uint8_t(nan_bits >> (8 * i));
    le_put32(&b[t + 96 + SNES_WRAM_SIZE], 0xFFFFFFFF); // WRAM port
    for (int c = 0; c < 8; c++) {
        b[DMA + 26 * c + 14] = 0xFF; // dma_enabled
        b[DMA + 26 * c + 16] = 0xFF; // mode
        b[DMA + 26 * c + 24] = 0xFF; // unit
    }
    le_put32(&b[DMA + 210], 0xFFFFFFFF); // dma_wait
    b[DMA + 214] = 0xFF;             // dma_active
    ASSERT_TRUE(load(m_, b));
    EXPECT_LT(m_->h, SNES_CLOCKS_PER_LINE);
    EXPECT_LT(m_->v, SNES_LINES_PER_FRAME);
    EXPECT_LE(m_->htime, 0x1FF);
    EXPECT_LE(m_->vtime, 0x1FF);
    EXPECT_LE(m_->autojoy_busy, SNES_AUTOJOY_CLOCKS);
    EXPECT_EQ(m_->apu_owed, 0.0);
    EXPECT_LE(m_->wram_port, 0x1FFFFu);
    for (int c = 0; c < 8; c++) {
        EXPECT_LE(m_->dma->channels[c].mode, 7);
        EXPECT_LE(m_->dma->channels[c].unit, 3);
    }
    EXPECT_EQ(m_->dma->dma_wait % 2, 0u);
    EXPECT_LE(m_->dma->dma_wait, 0xFFFFu);
    // the machine still runs: a frame, a WMDATA access and a DMA
    snes_run_clocks(m_, SNES_CLOCKS_PER_FRAME);
    snes_write(m_, 0x2180, 1);
    snes_read(m_, 0x2180);
    for (int c = 0; c < 8; c++) snes_write(m_, 0x4305 + c * 0x10, 2), snes_write(m_, 0x4306 + c * 0x10, 0);
    snes_write(m_, 0x420B, 0xFF);
    EXPECT_EQ(m_->dma->dma_active, 0);
}

TEST_F(MachineState, OddDmaWaitDoesNotSpin)
{
    build(CART_LOROM);
    m_->dma->dma_wait = 3;
    m_->dma->dma_active = 1;
    int steps = 0;
    while (dma_step(m_->dma) && steps < 100) steps++;
    EXPECT_LT(steps, 100);
}

TEST_F(MachineState, TruncatedBufferFailsWithoutReadingPastIt)
{
    build(CART_LOROM);
    std::vector<uint8_t> b = save(m_);
    b.resize(b.size() / 2);
    EXPECT_FALSE(load(m_, b));
}

TEST_F(MachineState, ResetValues)
{
    build(CART_LOROM);
    m_->master_clock = 1234;
    m_->wram[5] = 9;
    snes_reset_machine(m_, 0);
    EXPECT_EQ(m_->wram[5], 9);
    snes_reset_machine(m_, 1);
    EXPECT_EQ(m_->wram[5], 0);
    EXPECT_EQ(m_->master_clock, 1234u);
    EXPECT_EQ(m_->htime, 0x1FF);
    EXPECT_EQ(m_->vtime, 0x1FF);
    EXPECT_EQ(m_->mul_a, 0xFF);
    EXPECT_EQ(m_->mul_div_result, 0xFE01);
    EXPECT_EQ(m_->dividend, 0xFFFF);
    EXPECT_EQ(m_->quotient, 0x0101);
    EXPECT_EQ(m_->cpu_block->s, 0x0100);
    EXPECT_EQ(m_->cpu_block->emulation, 1);
    EXPECT_EQ(m_->cpu_block->acc_width, 1);
}

} // namespace
