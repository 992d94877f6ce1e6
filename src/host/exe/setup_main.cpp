// Entry of the setup build. The host is not built yet: this only reports the
// identity of a ROM image given on the command line.
#include <cstdio>
#include <vector>

extern "C" {
#include "core/hash/hash.h"
}

int main(int argc, char **argv)
{
    std::printf("orvane: setup build (no recompiled game code)\n");
    if (argc < 2)
        return 0;
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "Error: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    unsigned char sha[32];
    sha256_buffer(data.data(), data.size(), sha);
    std::printf("%s: %zu bytes, CRC-32 %08X, SHA-256 ", argv[1], data.size(), crc32_buffer(data.data(), data.size()));
    for (unsigned char b : sha)
        std::printf("%02x", b);
    std::printf("\n");
    return 0;
}
