// Shared fixtures of the diagnostics tests: a fake machine and readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/diag/diag_machine.h"

namespace diagtest {

struct FakeMachine {
    uint32_t frame = 0;
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000, 0);
    DiagCpuRegs regs{};
    uint32_t interp_pc = 0;
    const char *function = nullptr;
    std::vector<uint32_t> peeks;   // addresses peeked
    std::vector<uint32_t> fb;      // host frame buffer, empty: none
    uint32_t pitch = 0;
    int left = 0;
    int height = 0;
};

// Installs the fake as the diagnostics' machine for the life of the object.
class MachineScope {
public:
    MachineScope();
    ~MachineScope();
    FakeMachine m;
};

// Decodes a BMP into 0x00RRGGBB words; empty on failure.
std::vector<uint32_t> decode_bmp(const std::filesystem::path &p, int *w, int *h);
// Bitwise CRC-32 (reflected 0xEDB88320), independent of the project's table.
uint32_t crc32_bitwise(const uint8_t *data, size_t len);
// True when python3's json module parses the file.
bool json_ok(const std::filesystem::path &p);

} // namespace diagtest
