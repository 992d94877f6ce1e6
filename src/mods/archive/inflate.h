// Raw DEFLATE decoding (no zlib or gzip wrapper) into a buffer of a known
// final size. Every table, length, distance and write is bounded; the output
// is reserved once and never grows past the expected size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Canonical Huffman code: how many codes of each length 0-15, and the
// symbols ordered by code length, then by value.
struct InflateHuffman {
    uint16_t counts[16] = {};
    std::vector<uint16_t> symbols;
};

// Builds a decoding table from one code length per symbol. False for a
// length above 15, no codes at all, or an over-subscribed set; incomplete
// codes are accepted.
bool inflate_build_huffman(const std::vector<uint8_t> &lengths, InflateHuffman &out);

// Decodes a whole stream; true only when it ends with a final block and the
// output holds exactly expected bytes. Bytes after the final block are
// ignored.
bool inflate_raw(const uint8_t *data, size_t size, uint64_t expected, std::vector<uint8_t> &out);
