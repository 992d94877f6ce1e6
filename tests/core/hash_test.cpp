// Hash functions against published vectors and against independent tools
// (sha1sum, sha256sum, python3's zlib.crc32) on random buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/hash/hash.h"
#include "test_util.h"

namespace {

std::string hex(const uint8_t *p, size_t n)
{
    static const char *d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

std::string sha1_hex(const std::string &m)
{
    uint8_t out[20];
    sha1_buffer(m.data(), m.size(), out);
    return hex(out, 20);
}

std::string sha256_hex(const std::string &m)
{
    uint8_t out[32];
    sha256_buffer(m.data(), m.size(), out);
    return hex(out, 32);
}

TEST(Hash, FipsVectors)
{
    const std::string abc = "abc";
    const std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1000000, 'a');
    EXPECT_EQ(sha1_hex(abc), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_hex(m448), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1_hex(million), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha256_hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(m448), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256_hex(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Hash, BlockFormMatchesBufferForm)
{
    // One padded block by hand ("abc"), run through the block functions.
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24;
    uint32_t s1[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    sha1_block(s1, block);
    EXPECT_EQ(s1[0], 0xa9993e36u);
    EXPECT_EQ(s1[4], 0x9cd0d89du);
    uint32_t s2[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                      0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    sha256_block(s2, block);
    EXPECT_EQ(s2[0], 0xba7816bfu);
    EXPECT_EQ(s2[7], 0xf20015adu);
}

TEST(Hash, Sha256PerBlockMatchesWholeBuffer)
{
    // Every length around the one- and two-block tails.
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 7 + 3);
    for (size_t len : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        uint32_t st[8];
        sha256_init(st);
        size_t whole = len & ~(size_t)63;
        for (size_t off = 0; off < whole; off += 64)
            sha256_block(st, data.data() + off);
        uint8_t a[32], b[32];
        sha256_finish(st, data.data() + whole, len - whole, len, a);
        sha256_buffer(data.data(), len, b);
        EXPECT_EQ(0, memcmp(a, b, 32)) << len;
    }
}

TEST(Hash, Crc32Vectors)
{
    const char *m = "123456789";
    EXPECT_EQ(crc32_buffer(m, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_buffer("", 0), 0u);
    EXPECT_EQ(crc32_continue(0xFFFFFFFFu, m, 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < 9; i++)
        c = crc32_continue(c, m + i, 1);
    EXPECT_EQ(c ^ 0xFFFFFFFFu, 0xCBF43926u);
}

TEST(Hash, Crc32ContinueSplitAtEveryOffset)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> buf(300);
    for (auto &b : buf)
        b = (uint8_t)rng();
    const uint32_t whole = crc32_buffer(buf.data(), buf.size());
    for (size_t cut = 0; cut <= buf.size(); cut++) {
        uint32_t c = crc32_continue(0xFFFFFFFFu, buf.data(), cut);
        c = crc32_continue(c, buf.data() + cut, buf.size() - cut);
        ASSERT_EQ(c ^ 0xFFFFFFFFu, whole) << "cut at " << cut;
    }
}

TEST(Hash, Fnv1aVectors)
{
    EXPECT_EQ(fnv1a32("", 0), 0x811c9dc5u);
    EXPECT_EQ(fnv1a32("a", 1), 0xe40c292cu);
    EXPECT_EQ(fnv1a32("foobar", 6), 0xbf9cf968u);
    // Continued over pieces equals whole.
    EXPECT_EQ(fnv1a32_continue(fnv1a32("foo", 3), "bar", 3), 0xbf9cf968u);
}

// Random buffers of the lengths around the padding boundaries, compared with
// Debian's sha1sum/sha256sum and python3's zlib.crc32 (each tool started
// once for every buffer, one line per file).
TEST(Hash, MatchesIndependentToolsOnRandomBuffers)
{
    testutil::TempDir dir;
    std::mt19937 rng(12345);
    const std::vector<size_t> lengths = {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 65537u};
    std::vector<std::vector<uint8_t>> bufs;
    std::vector<std::string> files;
    for (size_t len : lengths) {
        std::vector<uint8_t> buf(len);
        for (auto &b : buf)
            b = (uint8_t)rng();
        auto file = dir / ("buf" + std::to_string(len));
        testutil::write_file(file, buf.data(), buf.size());
        bufs.push_back(std::move(buf));
        files.push_back(file.string());
    }
    auto tool = [&](std::vector<std::string> argv) {
        argv.insert(argv.end(), files.begin(), files.end());
        auto r = testutil::run_process(argv);
        EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(r.out.substr(at, nl - at));
        EXPECT_EQ(lines.size(), files.size()) << argv[0] << ": " << r.out;
        lines.resize(files.size());
        return lines;
    };
    const auto sha1 = tool({"sha1sum"});
    const auto sha256 = tool({"sha256sum"});
    const auto crc = tool({"python3", "-c",
        "import sys,zlib\nfor p in sys.argv[1:]: print('%08x'%zlib.crc32(open(p,'rb').read()))"});
    for (size_t i = 0; i < lengths.size(); i++) {
        const std::vector<uint8_t> &buf = bufs[i];
        uint8_t d1[20], d2[32];
        sha1_buffer(buf.data(), buf.size(), d1);
        sha256_buffer(buf.data(), buf.size(), d2);
        EXPECT_EQ(sha1[i].substr(0, 40), hex(d1, 20)) << "len " << lengths[i];
        EXPECT_EQ(sha256[i].substr(0, 64), hex(d2, 32)) << "len " << lengths[i];
        char c[16];
        snprintf(c, sizeof c, "%08x", crc32_buffer(buf.data(), buf.size()));
        EXPECT_EQ(crc[i].substr(0, 8), c) << "len " << lengths[i];
    }
}

} // namespace
