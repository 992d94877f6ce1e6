// An encoder written from the same description as the decompressor (context
// model, probability estimation, run-length generators, Golomb codewords),
// and round trips through the chip: whatever it encodes, the chip's DMA path
// gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "chips/sdd1/sdd1.h"

namespace {

class BitWriter {
public:
    // Bits fill each byte from the top down, and a new zero byte is appended only when bits
    // reaches a multiple of 8, so the unused tail of the last byte stays 0.
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    void put(unsigned bit)
    {
        if (bits % 8 == 0) bytes.push_back(0);
        if (bit) bytes.back() |= uint8_t(0x80u >> (bits % 8));
        bits++;
    }
};

// Encodes `plain` as a stream with the given bitplane type ($00-$C0) and
// context kind ($00-$30).
class Encoder {
public:
    Encoder(uint8_t type, uint8_t kind) : type_(type), kind_(kind)
    {
        // Chosen so that the plane step in bit(), which runs before the first bit is coded, lands
        // on plane 0. For type 0x40, 7 ^ 1 = 6, then (6 + 2) & 7 = 0.
        static const uint8_t first[4] = {1, 7, 3, 0};
        plane_ = first[type >> 6];
        for (unsigned i = 0; i < 256; i++) {
            // 0 has no leading one, so the search below would never end properly, and 1 means
            // order 0, whose entry is already 0.
            if (i < 2) continue;
            unsigned n = 7;
            while (!(i >> n)) n--;
            // Inverts sdd1_run_count: the leading one of i gives the order n, the bits below it
            // are the codeword tail, and the index is the run length they stand for.
            lps_code_[n][sdd1_run_count(uint8_t(i))] = uint8_t(i & ((1u << n) - 1));
        }
    }

    std::vector<uint8_t> encode(const std::vector<uint8_t> &plain)
    {
        if (type_ == 0xC0) {
            for (uint8_t b : plain)
                for (int i = 0; i < 8; i++) bit((b >> i) & 1);
        } else {
            // Two bytes are interleaved bit by bit, top bit first, so b1 feeds the even planes and
            // b2 the odd ones. An odd-sized input gets a zero partner for its last byte.
            for (size_t k = 0; k < plain.size(); k += 2) {
                uint8_t b1 = plain[k], b2 = k + 1 < plain.size() ? plain[k + 1] : 0;
                for (int i = 7; i >= 0; i--) {
                    bit((b1 >> i) & 1);
                    bit((b2 >> i) & 1);
                }
            }
        }
        // A run still open holds fewer than 2^n zeros, yet is written as a full one. The surplus
        // zeros lie past the end of the input.
        for (auto &run : runs_)
            if (run.open) finish(run, false);
        BitWriter w;
        unsigned header = (type_ | kind_) >> 4;
        for (int i = 3; i >= 0; i--) w.put((header >> i) & 1);
        // Codewords go out in the order their runs were opened, not finished, because a decoder
        // needs the codeword before it can produce the run's first bit.
        for (const Slot &s : slots_)
            for (int i = int(s.length) - 1; i >= 0; i--) w.put((s.code >> i) & 1);
        std::vector<uint8_t> out = w.bytes;
        out[0] |= uint8_t(type_ | kind_);
        out.resize(out.size() + 4, 0);
        return out;
    }

private:
    struct Slot {
        unsigned code = 0, length = 0;
    };
    struct Run {
        bool open = false;
        unsigned zeros = 0;
        size_t slot = 0;
    };

    uint8_t type_, kind_, plane_;
    uint16_t prev_[8] = {};
    uint16_t bitnum_ = 0;
    uint8_t state_[32] = {}, mps_[32] = {};
    Run runs_[8];
    std::vector<Slot> slots_;
    uint8_t lps_code_[8][256] = {};

    void finish(Run &run, bool lps)
    {
        // The order is the position in runs_, so run must be an element of that array and never a
        // copy.
        unsigned n = unsigned(&run - runs_);
        Slot &s = slots_[run.slot];
        if (lps) {
            s.code = (1u << n) | lps_code_[n][run.zeros];
            s.length = n + 1;
        } else {
            s.code = 0;
            s.length = 1;
        }
        run.open = false;
    }

    // Feeds one generator bit; true when its run ended with it.
    bool generator(unsigned n, unsigned g)
    {
        Run &run = runs_[n];
        if (!run.open) {
            run.open = true;
            run.zeros = 0;
            // An index rather than a pointer, since slots_ may reallocate while this run is open.
            run.slot = slots_.size();
            slots_.push_back({});
        }
        if (g) {
            finish(run, true);
            return true;
        }
        // With n = 3, the eighth zero in a row closes the run as a single 0 bit; a one before that
        // costs 4 bits.
        if (++run.zeros == (1u << n)) {
            finish(run, false);
            return true;
        }
        return false;
    }

    void bit(unsigned b)
    {
        switch (type_) {
        case 0x00: plane_ ^= 1; break;
        case 0x40:
            plane_ ^= 1;
            // Every 128 bits (16 bytes) the plane pair advances: at bit 128, plane 1 toggles to 0
            // and then moves to 2. bitnum_ wraps at 65536, a multiple of 128, so the rhythm
            // survives long inputs.
            if (!(bitnum_ & 0x7F)) plane_ = uint8_t((plane_ + 2) & 7);
            break;
        case 0x80:
            plane_ ^= 1;
            if (!(bitnum_ & 0x7F)) plane_ ^= 2;
            break;
        default: plane_ = bitnum_ & 7; break;
        }
        unsigned p = prev_[plane_];
        static const unsigned mask[4] = {14, 12, 6, 12};
        // The context is below 32: 16 for an odd plane, plus older history bits of the same plane
        // (6 to 8, as masked) and the latest one or two bits.
        unsigned c = (plane_ & 1u) * 16u + (((p >> 5) & mask[kind_ >> 4]) | (p & (kind_ == 0x30 ? 3u : 1u)));
        uint8_t st = state_[c], code, on_mps, on_lps;
        sdd1_evolution(st, &code, &on_mps, &on_lps);
        unsigned g = b ^ mps_[c];
        // Contexts with the same code number share one run, and only the context whose bit ends it
        // changes state.
        if (generator(code, g)) {
            if (g) {
                if (st < 2) mps_[c] ^= 1;
                state_[c] = on_lps;
            } else {
                state_[c] = on_mps;
            }
        }
        prev_[plane_] = uint16_t((p << 1) | b);
        bitnum_++;
    }
};

class Sdd1Codec : public ::testing::Test {
protected:
    // Must stay declared before chip, whose initialiser uses this buffer.
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x40000, 0);
    Sdd1State *chip = sdd1_create(rom.data(), uint32_t(rom.size()));
    void TearDown() override { sdd1_destroy(chip); }

    // Places the stream at $C0:1000 and reads it back through a DMA channel.
    std::vector<uint8_t> through_dma(const std::vector<uint8_t> &stream, uint32_t n)
    {
        // Clears what a longer stream from an earlier call left behind, as one test reuses the
        // fixture many times.
        std::fill(rom.begin(), rom.end(), 0);
        std::memcpy(rom.data() + 0x1000, stream.data(), std::min<size_t>(stream.size(), rom.size() - 0x1000));
        sdd1_write_register(chip, 0x4800, 0x10);
        sdd1_write_register(chip, 0x4801, 0x10);
        sdd1_arm_channel(chip, 4, 0xC01000, n);
        std::vector<uint8_t> out;
        // A count of 0 means 65536 bytes, which WholeBankRoundTrip relies on.
        for (uint32_t i = 0; i < (n ? n : 0x10000); i++) out.push_back(sdd1_dma_read(chip, 4));
        return out;
    }
};

// Kinds 0 and 1 draw from rng, so their data depends on the calls made before; the others depend
// on i alone.
std::vector<uint8_t> sample(int kind, size_t n, std::mt19937 &rng)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        switch (kind) {
        case 0: v[i] = uint8_t(rng()); break;                                  // noise
        case 1: v[i] = (rng() % 8) ? 0x00 : uint8_t(1u << (rng() % 8)); break; // sparse
        case 2: v[i] = uint8_t((i / 16) % 3 == 0 ? 0xFF : (i % 7) * 0x11); break;
        default: v[i] = uint8_t((i * 37) ^ (i >> 3)); break;                   // tile-like ramps
        }
    }
    return v;
}

TEST_F(Sdd1Codec, RoundTripsEveryTypeAndKind)
{
    std::mt19937 rng(2024);
    const size_t sizes[] = {1, 2, 3, 17, 255, 256, 1000, 4096};
    int cases = 0;
    for (uint8_t type : {0x00, 0x40, 0x80, 0xC0})
        for (uint8_t kind : {0x00, 0x10, 0x20, 0x30})
            for (size_t n : sizes)
                for (int data = 0; data < 4; data++) {
                    std::vector<uint8_t> plain = sample(data, n, rng);
                    // A fresh Encoder each time, because encode() does not reset the histories,
                    // states or slots.
                    std::vector<uint8_t> stream = Encoder(type, kind).encode(plain);
                    ASSERT_EQ(through_dma(stream, uint32_t(n)), plain)
                        << "type " << int(type) << " kind " << int(kind) << " size " << n << " data " << data;
                    cases++;
                }
    EXPECT_EQ(cases, 512);
}

TEST_F(Sdd1Codec, WholeBankRoundTrip)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> plain = sample(3, 0x10000, rng);
    std::vector<uint8_t> stream = Encoder(0x80, 0x30).encode(plain);
    EXPECT_EQ(through_dma(stream, 0), plain);
}

// Structured data shrinks: runs of zeros cost a bit per long run.
TEST_F(Sdd1Codec, ZerosCompress)
{
    std::vector<uint8_t> plain(4096, 0);
    std::vector<uint8_t> stream = Encoder(0x00, 0x00).encode(plain);
    // All-zero input never leaves the initial likely symbol 0, so every run ends full. The 32768
    // bits would need 256 codeword bits at 128 zeros per run; the limit leaves room for shorter
    // runs while the states adapt.
    EXPECT_LT(stream.size(), 600u);
    EXPECT_EQ(through_dma(stream, 4096), plain);
}

} // namespace
