// IPS, IPS32 and BPS appliers: formats, growth, bounds and a mutation sweep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"
#include "launcher/rom_patch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the patch applier by building patches byte by byte, applying them to known sources and
// comparing the whole outcome. Most tests go through run_patch, which copies an accepted result
// into a vector and frees the applier's buffer, and which checks that a refusal leaves the output
// pointer null. IPS patches are put together with put and put_be, BPS ones with a small writer
// that adds the three closing CRCs. The mutation sweep calls the size-bounded entry point directly
// and frees its own buffers.
struct Result {
    bool ok = false;
    Bytes data;
};

Result run_patch(const Bytes &source, const Bytes &patch)
{
    uint8_t *out = nullptr;
    size_t size = 0;
    Result r;
    r.ok = pvs_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &out, &size) != 0;
    if (r.ok) {
        r.data.assign(out, out + size);
        std::free(out);
    } else {
        // A refused patch must hand back no buffer, because callers free one only on success.
        EXPECT_EQ(out, nullptr);
    }
    return r;
}

void put(Bytes &b, const char *text)
{
    b.insert(b.end(), text, text + std::strlen(text));
}

// Appends the low n bytes of v, highest first: 0x100000 with n = 3 becomes 10 00 00.
void put_be(Bytes &b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// Takes bits 16 to 23 of the state, as the lowest bits of such a generator repeat after a few
// steps.
Bytes seeded(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (uint8_t)(seed >> 16);
    }
    return b;
}

TEST(IpsPatch, HeaderAndEndMarkerOnlyIsIdentity)
{
    Bytes src = seeded(1000, 1), patch;
    put(patch, "PATCHEOF");
    Result r = run_patch(src, patch);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data, src);
}

TEST(IpsPatch, RecordsRunsAndGrowth)
{
    Bytes src = seeded(512 * 1024, 2), patch;
    put(patch, "PATCH");
    // A data record is a 3-byte offset, a 2-byte length and then that many bytes.
    put_be(patch, 0x10, 3);
    put_be(patch, 3, 2);
    put(patch, "xyz");
    put_be(patch, 0x20, 3); // run of 5 bytes of 0xAB
    // A length of zero marks a run: a 2-byte count and a single fill byte follow instead of data.
    put_be(patch, 0, 2);
    put_be(patch, 5, 2);
    patch.push_back(0xAB);
    // This offset lies past the 512 KiB source, so the output grows to 0x100000 + 2 bytes and the
    // gap must read as zeros.
    put_be(patch, 0x100000, 3);
    put_be(patch, 2, 2);
    patch.push_back(1);
    patch.push_back(2);
    put(patch, "EOF");
    Result r = run_patch(src, patch);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.data.size(), 0x100002u);
    EXPECT_EQ(std::memcmp(&r.data[0x10], "xyz", 3), 0);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(r.data[0x20 + i], 0xAB);
    // The run covers 0x20 to 0x24, so the byte at 0x25 must still be the source's.
    EXPECT_EQ(r.data[0x25], src[0x25]);
    EXPECT_EQ(r.data[512 * 1024 - 1], src[512 * 1024 - 1]);
    for (size_t i = 512 * 1024; i < 0x100000; i++)
        ASSERT_EQ(r.data[i], 0) << i;
    EXPECT_EQ(r.data[0x100000], 1);
    EXPECT_EQ(r.data[0x100001], 2);
}

TEST(IpsPatch, MissingEndMarkerIsAccepted)
{
    Bytes src(16, 0), patch;
    put(patch, "PATCH");
    put_be(patch, 4, 3);
    put_be(patch, 1, 2);
    // The patch stops right after its last record, with no bytes left over.
    patch.push_back(9);
    Result r = run_patch(src, patch);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data[4], 9);
}

TEST(IpsPatch, Ips32OffsetsAndMarkers)
{
    Bytes src(8, 0), patch;
    put(patch, "IPS32");
    // IPS32 offsets take four bytes; one byte written at 0x102 grows the 8-byte source to 0x103.
    put_be(patch, 0x00000102, 4);
    put_be(patch, 1, 2);
    patch.push_back(7);
    put(patch, "EEOF");
    Result r = run_patch(src, patch);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.data.size(), 0x103u);
    EXPECT_EQ(r.data[0x102], 7);
    // "EOF" after the last record: fewer than four bytes remain.
    patch.resize(patch.size() - 4);
    put(patch, "EOF");
    EXPECT_TRUE(run_patch(src, patch).ok);
    // "EOF" followed by one more byte reads as a record and fails.
    patch.push_back(0);
    EXPECT_FALSE(run_patch(src, patch).ok);
}

TEST(IpsPatch, RejectsMalformedAndOversizedPatches)
{
    Bytes src(64, 0);
    struct Case {
        const char *name;
        Bytes patch;
    };
    std::vector<Case> cases;
    cases.push_back({"too short", Bytes{'P', 'A', 'T', 'C'}});
    // Eight bytes, as long as the smallest valid patch, so the magic and not the length is what
    // gets it refused.
    cases.push_back({"wrong magic", Bytes{'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}});
    cases.push_back({"below minimum", Bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O'}});
    Bytes data_past_end;
    put(data_past_end, "PATCH");
    put_be(data_past_end, 0, 3);
    // Claims 40 bytes where only three follow.
    put_be(data_past_end, 40, 2);
    put(data_past_end, "abc");
    cases.push_back({"data past the end", data_past_end});
    Bytes run_cut;
    put(run_cut, "PATCH");
    put_be(run_cut, 0, 3);
    put_be(run_cut, 0, 2);
    // The run count is there but its fill byte is not.
    put_be(run_cut, 4, 2);
    cases.push_back({"cut run record", run_cut});
    Bytes huge;
    put(huge, "IPS32");
    put_be(huge, 0xFFFFFFF0u, 4);
    put_be(huge, 1, 2);
    huge.push_back(1);
    put(huge, "EEOF");
    cases.push_back({"offset near 4 GiB", huge});
    Bytes huge_run;
    put(huge_run, "PATCH");
    // The highest offset and the longest run the 3-byte and 2-byte fields can hold: the output
    // ends at 16777215 + 65535 = 16842750 bytes and must still be accepted.
    put_be(huge_run, 0xFFFFFF, 3);
    put_be(huge_run, 0, 2);
    put_be(huge_run, 0xFFFF, 2);
    huge_run.push_back(1);
    put(huge_run, "EOF");
    cases.push_back({"run within bound", huge_run});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run_patch(src, c.patch);
        // The one case that must succeed is picked out by its name, so the two strings have to
        // change together.
        if (std::string(c.name) == "run within bound") {
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.data.size(), 0xFFFFFFu + 0xFFFFu);
        } else {
            EXPECT_FALSE(r.ok);
        }
    }
}

// A small BPS writer for the tests.
struct BpsWriter {
    Bytes b;
    // Writes seven bits at a time, lowest first, with the top bit set on the last byte. The
    // decrement after each continued byte is part of the format, giving each value one encoding:
    // 128 becomes 00 80, and 256 becomes 00 81.
    void number(uint64_t v)
    {
        for (;;) {
            uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                b.push_back(0x80 | x);
                break;
            }
            b.push_back(x);
            v--;
        }
    }
    // The kind sits in the low two bits and count - 1 above them, so count must be at least 1.
    // Kind 2 with count 8 gives 7 * 4 + 2 = 30.
    void action(int kind, uint64_t count) { number(((count - 1) << 2) | (uint64_t)kind); }
    // The sign goes in bit 0 and the magnitude above it: 100 becomes 200, and -1 becomes 3.
    void relative(int64_t d) { number((uint64_t)(d < 0 ? -d : d) << 1 | (d < 0 ? 1 : 0)); }
    // Works on a copy of the body, so one writer can be finished several times with different
    // sources or targets. The patch CRC goes last because it also covers the two CRCs before it.
    Bytes finish(const Bytes &source, const Bytes &target)
    {
        Bytes p = b;
        auto le = [&p](uint32_t v) {
            for (int i = 0; i < 4; i++)
                p.push_back((uint8_t)(v >> (8 * i)));
        };
        le(crc32_update(source.data(), source.size()));
        le(crc32_update(target.data(), target.size()));
        le(crc32_update(p.data(), p.size()));
        return p;
    }
};

// Target: 16 source bytes as they stand, "NEW!", 8 source bytes from
// offset 100, then 8 bytes repeating the last one.
Bytes bps_fixture(const Bytes &source, Bytes &target, BpsWriter &w)
{
    target.assign(source.begin(), source.begin() + 16);
    target.insert(target.end(), {'N', 'E', 'W', '!'});
    target.insert(target.end(), source.begin() + 100, source.begin() + 108);
    target.insert(target.end(), 8, target.back());
    put(w.b, "BPS1");
    w.number(source.size());
    w.number(target.size());
    // Length of the metadata, the three bytes "abc" that follow.
    w.number(3);
    put(w.b, "abc");
    w.action(0, 16);
    w.action(1, 4);
    put(w.b, "NEW!");
    w.action(2, 8);
    w.relative(100);
    w.action(3, 8);
    // The target is 16 + 4 + 8 + 8 = 36 bytes, so this is offset 27, the last byte of the source
    // copy. Source and target copies each keep their own position, starting at 0, so both offsets
    // here are absolute.
    w.relative((int64_t)target.size() - 8 - 1);
    return w.finish(source, target);
}

TEST(BpsPatch, RoundTripsAllFourActions)
{
    Bytes src = seeded(256, 3), target;
    BpsWriter w;
    Bytes patch = bps_fixture(src, target, w);
    Result r = run_patch(src, patch);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data, target);
    // The target copy one byte behind repeats that byte.
    for (size_t i = target.size() - 8; i < target.size(); i++)
        EXPECT_EQ(r.data[i], src[107]);
}

TEST(BpsPatch, RejectsDamageBeforeAnyOutput)
{
    Bytes src = seeded(256, 3), target;
    BpsWriter w;
    Bytes patch = bps_fixture(src, target, w);
    Bytes flipped = patch;
    // The last byte belongs to the patch's own CRC.
    flipped.back() ^= 1;
    EXPECT_FALSE(run_patch(src, flipped).ok);
    Bytes other = src;
    other[5] ^= 0xFF;
    EXPECT_FALSE(run_patch(other, patch).ok);
    // Trailing bytes after the last action, with every CRC made right.
    BpsWriter trailing = w;
    // 0x80 decodes to 0, which is one more action, kind 0 with count 1, after the target is
    // already full.
    trailing.b.push_back(0x80);
    EXPECT_FALSE(run_patch(src, trailing.finish(src, target)).ok);
    // A wrong target CRC.
    Bytes wrong_target = target;
    wrong_target[0] ^= 1;
    EXPECT_FALSE(run_patch(src, w.finish(src, wrong_target)).ok);
}

TEST(BpsPatch, CopiesOutsideTheirBuffersFail)
{
    Bytes src = seeded(64, 4);
    Bytes target(8, 0);
    // The source has 64 bytes, so an 8-byte copy from 60 would end at 68. The third case is the
    // first action, when nothing has been written to the target yet.
    struct Case {
        const char *name;
        int kind;
        int64_t relative;
    } cases[] = {{"source copy before start", 2, -1}, {"source copy past end", 2, 60},
                 {"target copy of unwritten byte", 3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BpsWriter w;
        put(w.b, "BPS1");
        w.number(src.size());
        w.number(target.size());
        w.number(0);
        w.action(c.kind, 8);
        w.relative(c.relative);
        // The target is all zeros, so reading unwritten zeroed output would even match its CRC;
        // the position check has to refuse that copy.
        EXPECT_FALSE(run_patch(src, w.finish(src, target)).ok);
    }
}

// Mutated IPS, IPS32 and BPS patches; half the BPS mutations get a fixed
// patch CRC so that the action reader sees them. Results are bounded to
// 1 MiB so that mutated offsets do not spend the run filling large zero
// gaps.
TEST(PatchMutation, HundredThousandMutatedPatchesStayInBounds)
{
    Bytes src = seeded(256, 5), target;
    BpsWriter w;
    std::vector<Bytes> seeds;
    seeds.push_back(bps_fixture(src, target, w));
    Bytes ips;
    put(ips, "PATCH");
    put_be(ips, 0x10, 3);
    put_be(ips, 2, 2);
    put(ips, "hi");
    put_be(ips, 0x40, 3);
    put_be(ips, 0, 2);
    put_be(ips, 3, 2);
    ips.push_back(0x55);
    put(ips, "EOF");
    seeds.push_back(ips);
    Bytes ips32;
    put(ips32, "IPS32");
    put_be(ips32, 0x120, 4);
    put_be(ips32, 1, 2);
    ips32.push_back(1);
    put(ips32, "EEOF");
    seeds.push_back(ips32);
    uint32_t rng = 12345;
    // A xorshift generator with a fixed start, so a failing iteration comes back on every run. Its
    // state must not be zero, or it would stay zero.
    auto next = [&rng]() {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    int accepted = 0;
    for (int i = 0; i < 100000; i++) {
        Bytes p = seeds[i % seeds.size()];
        int edits = 1 + (int)(next() % 4);
        for (int e = 0; e < edits; e++) {
            uint32_t r = next();
            // Leaves the first four bytes alone, so that mutants are not all turned away at the
            // magic. The shortest seed has 16 bytes and loses at most four, so the divisor stays
            // above zero.
            size_t at = 4 + r % (p.size() - 4);
            switch ((r >> 24) % 4) {
            case 0: p[at] = (uint8_t)next(); break;
            case 1: p[at] ^= (uint8_t)(1u << (next() % 8)); break;
            case 2: p.insert(p.begin() + (long)at, (uint8_t)next()); break;
            default: if (p.size() > 6) p.erase(p.begin() + (long)at); break;
            }
        }
        // Seed 0 is the BPS patch; of its turns, every other one is repaired: i = 0, 6, 12 and so
        // on, but not 3 or 9.
        if (i % seeds.size() == 0 && (i / seeds.size()) % 2 == 0 && p.size() > 12) {
            // Computed after the edits, over everything but the last four bytes, which it then
            // replaces lowest byte first.
            uint32_t crc = crc32_update(p.data(), p.size() - 4);
            for (int k = 0; k < 4; k++)
                p[p.size() - 4 + k] = (uint8_t)(crc >> (8 * k));
        }
        uint8_t *out = nullptr;
        size_t size = 0;
        if (pvs_patch_apply_within(src.data(), src.size(), p.data(), p.size(), &out, &size, 1u << 20)) {
            accepted++;
            ASSERT_LE(size, 1u << 20);
            std::free(out);
        }
    }
    // Without this, an applier that refused every mutant would pass the sweep.
    EXPECT_GT(accepted, 0);
}

} // namespace
