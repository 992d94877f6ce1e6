// The launcher's one-shot digests against published vectors and digests
// computed independently for every padding boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"

namespace {

// Writes two digits per byte, high nibble first, so 0xCB comes out as "cb". The case has to be
// lower, because the expected digests below are compared as plain strings.
std::string hex(const uint8_t *d, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += kDigits[d[i] >> 4];
        s += kDigits[d[i] & 15];
    }
    return s;
}

std::string sha256_hex(const std::vector<uint8_t> &v)
{
    uint8_t d[32];
    sha256_digest(v.data(), v.size(), d);
    return hex(d, 32);
}

std::string sha1_hex(const std::vector<uint8_t> &v)
{
    uint8_t d[20];
    sha1_digest(v.data(), v.size(), d);
    // 20 bytes make 40 digits, and the last place is for the terminator that std::string(out)
    // reads up to.
    char out[41];
    pvs_hex_lower(d, out);
    // Checks pvs_hex_lower against the local hex; a mismatch fails the test but still returns the
    // text, so the caller's comparison runs too.
    EXPECT_EQ(std::string(out), hex(d, 20));
    return out;
}

// strlen leaves the terminator out, so "" becomes an empty vector and the digests are asked for
// zero bytes.
std::vector<uint8_t> bytes(const char *s)
{
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

TEST(LauncherHash, Crc32OfCheckString)
{
    // The three calls also show that nothing carries over: "" gives 0 right after a longer input.
    EXPECT_EQ(crc32_update("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update("", 0), 0u);
    EXPECT_EQ(crc32_update("a", 1), 0xE8B7BE43u);
}

// The third message is 56 bytes long, one too many for its padding to fit in the first 64-byte
// block.
TEST(LauncherHash, PublishedVectors)
{
    struct Case {
        const char *message, *sha256, *sha1;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(sha256_hex(bytes(c.message)), c.sha256);
        EXPECT_EQ(sha1_hex(bytes(c.message)), c.sha1);
    }
}

// Bytes (i * 7 + 3) mod 256; digests from an independent implementation.
TEST(LauncherHash, PaddingBoundaries)
{
    // Both digests append a 0x80 byte and an 8-byte length, then fill up to 64-byte blocks. 55 + 9
    // = 64 fits one block and 56 needs a second; 119 + 9 = 128 fits two and 120 needs a third. 63
    // and 64 lie on either side of a full data block.
    struct Case {
        size_t length;
        const char *sha256, *sha1;
    } cases[] = {
        {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b",
         "ddf57317ef34bfee3b6df83d359098930eb278bc"},
        {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27",
         "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
        {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055",
         "c55856749bef509bdfe6bfebfc7bf4e793e82132"},
        {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241",
         "bede92be29c3874e1b54ddc77988d606fc857a8e"},
        {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e",
         "504e27376a6e0f0dba8295b85cb25dc4dfa17d23"},
        {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5",
         "82134b02fb3f702491be9bed581eeab59334acb2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> v(c.length);
        // The bytes run 3, 10, 17 and so on; at i = 36 the value is 255, and at i = 37 the cast
        // wraps 262 to 6.
        for (size_t i = 0; i < v.size(); i++)
            v[i] = (uint8_t)(i * 7 + 3);
        EXPECT_EQ(sha256_hex(v), c.sha256);
        EXPECT_EQ(sha1_hex(v), c.sha1);
    }
}

} // namespace
