// A cartridge that is little more than its header: 32 KB of LoROM whose
// code at $8000 loops on itself, with the map mode, cartridge type, sub-type
// ($FFBF) and developer id ($FFDA) given and a checksum that matches.
#ifndef ORVANE_TESTS_SUPPORT_HEADER_ONLY_CART_H
#define ORVANE_TESTS_SUPPORT_HEADER_ONLY_CART_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace testutil {

inline std::vector<uint8_t> header_only_cartridge(uint8_t map_mode, uint8_t cart_type, uint8_t sub_type,
                                                  uint8_t developer_id = 0x33)
{
    std::vector<uint8_t> rom(0x8000, 0xFF);
    rom[0] = 0x80; // $8000: BRA $8000
    rom[1] = 0xFE;
    uint8_t *h = &rom[0x7FB0];
    std::memcpy(h, "00ORVT", 6);
    std::memset(h + 6, 0, 10);
    h[0x0F] = sub_type;
    const char title[] = "ORVANE HEADER ONLY   ";
    std::memcpy(h + 0x10, title, 21);
    h[0x25] = map_mode;
    h[0x26] = cart_type;
    h[0x27] = 0x05; // 32 KB
    h[0x28] = 0x00; // no battery RAM
    h[0x29] = 0x01; // North America
    h[0x2A] = developer_id;
    h[0x2B] = 0x00;
    for (int v = 0x30; v < 0x50; v += 2) { // every vector at $8000
        h[v] = 0x00;
        h[v + 1] = 0x80;
    }
    // checksum over the image with complement $FFFF and checksum $0000 in
    // place (their bytes sum to $1FE either way)
    h[0x2C] = h[0x2D] = 0xFF;
    h[0x2E] = h[0x2F] = 0x00;
    uint16_t sum = 0;
    for (uint8_t b : rom)
        sum = uint16_t(sum + b);
    h[0x2E] = uint8_t(sum);
    h[0x2F] = uint8_t(sum >> 8);
    h[0x2C] = uint8_t(~sum);
    h[0x2D] = uint8_t(~sum >> 8);
    return rom;
}

} // namespace testutil
#endif
