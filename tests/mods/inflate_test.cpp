// Raw DEFLATE decoding against python's zlib and gzip, and hand-made
// streams for the cases encoders never produce.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/archive/inflate.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Writes DEFLATE bits: header fields and extra bits least significant bit
// first, Huffman codes most significant bit first.
class BitWriter {
public:
    void bits(uint32_t value, int n)
    {
        for (int i = 0; i < n; i++)
            put((value >> i) & 1);
    }
    void code(uint32_t code, int len)
    {
        for (int i = len - 1; i >= 0; i--)
            put((code >> i) & 1);
    }
    std::vector<uint8_t> bytes() const { return out_; }

private:
    void put(uint32_t bit)
    {
        if (n_ % 8 == 0)
            out_.push_back(0);
        out_.back() |= uint8_t(bit << (n_ % 8));
        n_++;
    }
    std::vector<uint8_t> out_;
    size_t n_ = 0;
};

// Canonical codes for a set of lengths (RFC 1951 3.2.2).
std::vector<uint32_t> canonical(const std::vector<uint8_t> &lengths)
{
    uint32_t count[16] = {}, next[16] = {};
    for (uint8_t l : lengths)
        count[l]++;
    count[0] = 0;
    uint32_t code = 0;
    for (int b = 1; b < 16; b++) {
        code = (code + count[b - 1]) << 1;
        next[b] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    return codes;
}

// A dynamic block header whose code-length code gives every symbol 0-18
// five bits, followed by the literal/length and distance lengths written
// one symbol each. Returns the literal/length and distance codes.
struct Dynamic {
    std::vector<uint8_t> lit_len, dist_len;
    std::vector<uint32_t> lit, dist;
};

Dynamic dynamic_header(BitWriter &w, bool final_block, std::vector<uint8_t> lit_len, std::vector<uint8_t> dist_len,
                       int first_cl_symbol = -1)
{
    w.bits(final_block, 1);
    w.bits(2, 2);
    w.bits(uint32_t(lit_len.size() - 257), 5);
    w.bits(uint32_t(dist_len.size() - 1), 5);
    w.bits(19 - 4, 4);
    for (int i = 0; i < 19; i++)
        w.bits(5, 3);
    std::vector<uint32_t> cl = canonical(std::vector<uint8_t>(19, 5));
    if (first_cl_symbol >= 0)
        w.code(cl[size_t(first_cl_symbol)], 5);
    for (uint8_t l : lit_len)
        w.code(cl[l], 5);
    for (uint8_t l : dist_len)
        w.code(cl[l], 5);
    return {lit_len, dist_len, canonical(lit_len), canonical(dist_len)};
}

bool decode(const std::vector<uint8_t> &in, uint64_t expected, std::vector<uint8_t> *out = nullptr)
{
    std::vector<uint8_t> local;
    return inflate_raw(in.data(), in.size(), expected, out ? *out : local);
}

// A fixed block: 'A', then length 258 at distance 1, then end of block.
std::vector<uint8_t> fixed_repeat(bool with_literal)
{
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    if (with_literal)
        w.code(0x30 + 'A', 8);
    w.code(0xC0 + (285 - 280), 8);
    w.code(0, 5);
    w.code(0, 7);
    return w.bytes();
}

TEST(Inflate, HandMadeStreams)
{
    // The empty fixed block decodes to nothing; trailing bytes are ignored.
    EXPECT_TRUE(decode({0x03, 0x00}, 0));
    EXPECT_TRUE(decode({0x03, 0x00, 0xDE, 0xAD}, 0));
    EXPECT_FALSE(decode({0x03, 0x00}, 1)) << "fewer bytes than expected";
    EXPECT_FALSE(decode({0x03}, 0)) << "input ends inside the end-of-block code";
    EXPECT_FALSE(decode({0x07}, 0)) << "block type 3";

    // Stored blocks: NLEN must be the complement of LEN.
    EXPECT_TRUE(decode({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}, 3));
    EXPECT_FALSE(decode({0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'}, 3));
    EXPECT_FALSE(decode({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b'}, 3)) << "short input";
    EXPECT_FALSE(decode({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}, 2)) << "more than expected";

    // Length 258 at distance 1 repeats the last byte; with nothing before
    // it the distance reaches before the output.
    std::vector<uint8_t> out;
    ASSERT_TRUE(decode(fixed_repeat(true), 259, &out));
    EXPECT_EQ(out, std::vector<uint8_t>(259, 'A'));
    EXPECT_FALSE(decode(fixed_repeat(true), 258)) << "one byte past the expected size";
    EXPECT_FALSE(decode(fixed_repeat(false), 258));
}

TEST(Inflate, DynamicBlocks)
{
    std::vector<uint8_t> lit(257, 0), dist(1, 0);
    lit['A'] = 1;
    lit[256] = 1;
    {
        // Literals only: no distance code at all is allowed.
        BitWriter w;
        Dynamic d = dynamic_header(w, true, lit, dist);
        w.code(d.lit['A'], 1);
        w.code(d.lit['A'], 1);
        w.code(d.lit[256], 1);
        std::vector<uint8_t> out;
        ASSERT_TRUE(decode(w.bytes(), 2, &out));
        EXPECT_EQ(out, std::vector<uint8_t>(2, 'A'));
    }
    {
        // ... but a length symbol then has no distance to use.
        std::vector<uint8_t> lit2(258, 0);
        lit2['A'] = 1;
        lit2[256] = 2;
        lit2[257] = 2;
        BitWriter w;
        Dynamic d = dynamic_header(w, true, lit2, dist);
        w.code(d.lit['A'], 1);
        w.code(d.lit[257], 2);
        w.code(d.lit[256], 2);
        EXPECT_FALSE(decode(w.bytes(), 4));
    }
    {
        // A single distance code of length 1 decodes.
        std::vector<uint8_t> lit2(258, 0), dist1(1, 1);
        lit2['A'] = 1;
        lit2[256] = 2;
        lit2[257] = 2;
        BitWriter w;
        Dynamic d = dynamic_header(w, true, lit2, dist1);
        w.code(d.lit['A'], 1);
        w.code(d.lit[257], 2); // length 3
        w.code(d.dist[0], 1);  // distance 1
        w.code(d.lit[256], 2);
        std::vector<uint8_t> out;
        ASSERT_TRUE(decode(w.bytes(), 4, &out));
        EXPECT_EQ(out, std::vector<uint8_t>(4, 'A'));
    }
    {
        // The code-length sequence may not start with a repeat.
        BitWriter w;
        dynamic_header(w, true, lit, dist, 16);
        EXPECT_FALSE(decode(w.bytes(), 0));
    }
    {
        // Over-subscribed literal/length lengths.
        std::vector<uint8_t> bad(257, 0);
        bad[0] = bad[1] = bad[256] = 1;
        BitWriter w;
        dynamic_header(w, true, bad, dist);
        w.bits(0, 16);
        EXPECT_FALSE(decode(w.bytes(), 0));
    }
}

TEST(Inflate, HuffmanTableRules)
{
    InflateHuffman h;
    EXPECT_FALSE(inflate_build_huffman({0, 0, 0}, h)) << "no codes";
    EXPECT_FALSE(inflate_build_huffman({1, 1, 1}, h)) << "over-subscribed";
    EXPECT_FALSE(inflate_build_huffman({16, 1}, h)) << "too long";
    EXPECT_TRUE(inflate_build_huffman({0, 1}, h)) << "one code of length 1 is incomplete but usable";
    ASSERT_TRUE(inflate_build_huffman({3, 3, 3, 3, 3, 2, 4, 4}, h));
    EXPECT_EQ(h.counts[2], 1);
    EXPECT_EQ(h.counts[3], 5);
    EXPECT_EQ(h.counts[4], 2);
    EXPECT_EQ(h.symbols, (std::vector<uint16_t>{5, 0, 1, 2, 3, 4, 6, 7}));
}

// Every level and strategy of python's zlib on text, random and repetitive
// data, and gzip's own output with its header and trailer cut off.
TEST(Inflate, DecodesWhatRealEncodersWrite)
{
    testutil::TempDir dir;
    const char *script = R"PY(
import os, random, sys, zlib
out = sys.argv[1]
random.seed(7)
data = {
    "text": (b"The quick brown fox jumps over the lazy dog. " * 300) + bytes(range(32, 127)) * 20,
    "random": bytes(random.getrandbits(8) for _ in range(40000)),
    "repeat": b"abcabcabd" * 5000 + b"\x00" * 70000,
    "empty": b"",
}
strategies = {"default": zlib.Z_DEFAULT_STRATEGY, "filtered": zlib.Z_FILTERED,
              "huffman": zlib.Z_HUFFMAN_ONLY, "fixed": zlib.Z_FIXED}
for name, raw in data.items():
    open(os.path.join(out, name + ".raw"), "wb").write(raw)
    for level in range(10):
        for sname, strategy in strategies.items():
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
            packed = c.compress(raw) + c.flush()
            open(os.path.join(out, "%s.%d.%s.deflate" % (name, level, sname)), "wb").write(packed)
)PY";
    auto r = testutil::run_process({"python3", "-c", script, dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    int streams = 0;
    for (const auto &entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".deflate")
            continue;
        auto raw = testutil::read_file(dir / (name.substr(0, name.find('.')) + ".raw"));
        auto packed = testutil::read_file(entry.path());
        std::vector<uint8_t> out;
        EXPECT_TRUE(decode(packed, raw.size(), &out)) << name;
        EXPECT_TRUE(out == raw) << name;
        streams++;
    }
    EXPECT_EQ(streams, 4 * 10 * 4);

    // gzip -n: a 10-byte header without a name, then raw deflate, then an
    // 8-byte trailer.
    auto text = testutil::read_file(dir / "text.raw");
    auto gz = testutil::run_process({"gzip", "-n", "-c", (dir / "text.raw").string()});
    ASSERT_EQ(gz.exit_code, 0);
    std::vector<uint8_t> body(gz.out.begin() + 10, gz.out.end() - 8), out;
    EXPECT_TRUE(decode(body, text.size(), &out));
    EXPECT_TRUE(out == text);
}

} // namespace
