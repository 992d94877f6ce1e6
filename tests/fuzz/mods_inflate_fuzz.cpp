// Raw DEFLATE decoding of arbitrary bytes: the first four bytes give the
// expected output size (kept small), the rest is the stream. Nothing may
// read or write out of bounds, and a success holds exactly that many bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mods/archive/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint64_t expected = (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                         uint32_t(data[3]) << 24) % (256u << 10);
    std::vector<uint8_t> out;
    if (inflate_raw(data + 4, size - 4, expected, out) && out.size() != expected)
        std::abort();
    return 0;
}
