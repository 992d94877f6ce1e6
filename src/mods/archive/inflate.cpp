// Raw DEFLATE decoder: stored, fixed and dynamic blocks, decoded a bit at a
// time against canonical code counts.
#include "mods/archive/inflate.h"

namespace {

// Turns a raw DEFLATE stream into bytes. inflate_raw reads each block's header and either copies
// stored bytes or builds two Huffman tables and decodes symbols with them until the end-of-block
// symbol. One BitReader runs through the whole stream, so a block starts at the bit where the last
// one stopped. The output vector is also the history that matches copy from, so it has to keep
// everything decoded so far. The first failure ends decoding and may leave partial output.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Extra bits are added to the base: symbol 266 is index 9, with base 13 and one extra bit, so it
// gives length 13 or 14.
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The stream sends code-length lengths in this order and may stop early; the ones left out stay
// zero.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class BitReader {
public:
    // Borrows the input without copying, so data must outlive the reader.
    BitReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    // Reads n bits (n <= 16), least significant first; false past the end.
    bool bits(int n, uint32_t &value)
    {
        value = 0;
        for (int i = 0; i < n; i++) {
            if (pos_ >= size_)
                return false;
            uint32_t bit = (data_[pos_] >> bit_) & 1u;
            value |= bit << i;
            if (++bit_ == 8) {
                bit_ = 0;
                pos_++;
            }
        }
        return true;
    }

    void align()
    {
        // On a byte boundary nothing is skipped, otherwise a whole unread byte would be lost.
        if (bit_ != 0) {
            bit_ = 0;
            pos_++;
        }
    }

    bool bytes(size_t n, const uint8_t *&start)
    {
        // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + n could.
        if (bit_ != 0 || n > size_ - pos_)
            return false;
        start = data_ + pos_;
        pos_ += n;
        return true;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    int bit_ = 0;
};

// Walks the canonical code one bit at a time: at each length, codes below
// first + count belong to that length.
bool decode_symbol(BitReader &in, const InflateHuffman &h, int &symbol)
{
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; len++) {
        uint32_t bit;
        if (!in.bits(1, bit))
            return false;
        code |= int(bit);
        int count = h.counts[len];
        // With code lengths 1, 2, 2, the bits 1, 0 go like this: code 1 is not below the one code
        // of length 1, so index becomes 1 and first and code both 2. The next bit leaves code at
        // 2, an offset of 0, which picks symbols[1].
        if (code - first < count) {
            symbol = h.symbols[size_t(index + code - first)];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    // Reached when fifteen bits match no code, which an incomplete table allows.
    return false;
}

struct Block {
    InflateHuffman lit;
    InflateHuffman dist;
    bool has_dist = false; // a block may carry literals only
};

bool copy_stored(BitReader &in, uint64_t expected, std::vector<uint8_t> &out)
{
    in.align();
    uint32_t len, nlen;
    // The second field must be the complement of the first: a length of 5 needs 0xFFFA.
    if (!in.bits(16, len) || !in.bits(16, nlen) || (len ^ 0xFFFFu) != nlen)
        return false;
    if (out.size() + len > expected)
        return false;
    const uint8_t *src;
    if (!in.bytes(len, src))
        return false;
    out.insert(out.end(), src, src + len);
    return true;
}

void fixed_tables(Block &b)
{
    std::vector<uint8_t> lit(288);
    for (int i = 0; i < 288; i++)
        lit[size_t(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    inflate_build_huffman(lit, b.lit);
    // All 32 five-bit codes are needed to fill the table, but decode_block refuses symbols 30 and
    // 31.
    inflate_build_huffman(std::vector<uint8_t>(32, 5), b.dist);
    b.has_dist = true;
}

// Literal and distance lengths are read as one list, because a repeat may run across the border
// between them.
bool read_code_lengths(BitReader &in, const InflateHuffman &cl, size_t total, std::vector<uint8_t> &lengths)
{
    lengths.clear();
    while (lengths.size() < total) {
        int sym;
        if (!decode_symbol(in, cl, sym))
            return false;
        uint32_t extra, repeat;
        uint8_t value = 0;
        if (sym < 16) {
            lengths.push_back(uint8_t(sym));
            continue;
        }
        if (sym == 16) {
            // Symbol 16 repeats the previous length, so it cannot come first.
            if (lengths.empty() || !in.bits(2, extra))
                return false;
            value = lengths.back();
            repeat = 3 + extra;
        } else if (sym == 17) {
            if (!in.bits(3, extra))
                return false;
            repeat = 3 + extra;
        } else if (sym == 18) {
            if (!in.bits(7, extra))
                return false;
            repeat = 11 + extra;
        } else {
            return false;
        }
        // A repeat that overshoots the total fails instead of being cut short.
        if (lengths.size() + repeat > total)
            return false;
        lengths.insert(lengths.end(), repeat, value);
    }
    return true;
}

bool dynamic_tables(BitReader &in, Block &b)
{
    uint32_t hlit, hdist, hclen;
    if (!in.bits(5, hlit) || !in.bits(5, hdist) || !in.bits(4, hclen))
        return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    std::vector<uint8_t> cl_lengths(19, 0);
    for (uint32_t i = 0; i < hclen; i++) {
        uint32_t v;
        if (!in.bits(3, v))
            return false;
        cl_lengths[kCodeLengthOrder[i]] = uint8_t(v);
    }
    InflateHuffman cl;
    if (!inflate_build_huffman(cl_lengths, cl))
        return false;
    std::vector<uint8_t> lengths;
    if (!read_code_lengths(in, cl, hlit + hdist, lengths))
        return false;
    std::vector<uint8_t> lit(lengths.begin(), lengths.begin() + hlit), dist(lengths.begin() + hlit, lengths.end());
    if (!inflate_build_huffman(lit, b.lit))
        return false;
    // All-zero distance lengths are legal for a block of literals only: it
    // fails later, when a length symbol asks for a distance.
    bool any_dist = false;
    for (uint8_t l : dist)
        any_dist = any_dist || l != 0;
    b.has_dist = any_dist;
    return !any_dist || inflate_build_huffman(dist, b.dist);
}

// Returns true only at symbol 256; running out of input or exceeding expected fails.
bool decode_block(BitReader &in, const Block &b, uint64_t expected, std::vector<uint8_t> &out)
{
    for (;;) {
        int sym;
        if (!decode_symbol(in, b.lit, sym))
            return false;
        if (sym < 256) {
            if (out.size() >= expected)
                return false;
            out.push_back(uint8_t(sym));
            continue;
        }
        if (sym == 256)
            return true;
        if (sym > 285 || !b.has_dist)
            return false;
        uint32_t extra, dextra;
        if (!in.bits(kLengthExtra[sym - 257], extra))
            return false;
        uint64_t length = kLengthBase[sym - 257] + extra;
        int dsym;
        if (!decode_symbol(in, b.dist, dsym) || dsym > 29 || !in.bits(kDistExtra[dsym], dextra))
            return false;
        uint64_t distance = kDistBase[dsym] + dextra;
        // A match may not reach back before the first output byte.
        if (distance > out.size() || out.size() + length > expected)
            return false;
        // Copies byte by byte because a match may overlap its own output: after "abc", distance 2
        // and length 4 give "abcbcbc".
        for (uint64_t i = 0; i < length; i++)
            out.push_back(out[out.size() - distance]);
    }
}

} // namespace

bool inflate_build_huffman(const std::vector<uint8_t> &lengths, InflateHuffman &out)
{
    out = InflateHuffman{};
    for (uint8_t l : lengths) {
        if (l > 15)
            return false;
        out.counts[l]++;
    }
    if (out.counts[0] == lengths.size())
        return false;
    int left = 1;
    for (int len = 1; len <= 15; len++) {
        // Tracks the codes still free at this length: three codes of length 1 give 2 - 3 = -1,
        // which is over-subscribed.
        left = (left << 1) - out.counts[len];
        if (left < 0)
            return false;
    }
    // Length must be the outer loop, since decode_symbol's index counts through symbols in that
    // order.
    for (int len = 1; len <= 15; len++)
        for (size_t sym = 0; sym < lengths.size(); sym++)
            if (lengths[sym] == len)
                out.symbols.push_back(uint16_t(sym));
    // Zero-length symbols have no code; their count served only the check for an empty set.
    out.counts[0] = 0;
    return true;
}

bool inflate_raw(const uint8_t *data, size_t size, uint64_t expected, std::vector<uint8_t> &out)
{
    out.clear();
    // Room for the full output is taken once, so later appends do not move it.
    out.reserve(size_t(expected));
    BitReader in(data, size);
    uint32_t final_block = 0;
    while (!final_block) {
        uint32_t type;
        if (!in.bits(1, final_block) || !in.bits(2, type))
            return false;
        bool ok = false;
        if (type == 0) {
            ok = copy_stored(in, expected, out);
        } else if (type == 1 || type == 2) {
            // Fresh for each block, so no table carries over.
            Block b;
            if (type == 1)
                fixed_tables(b);
            ok = (type == 1 || dynamic_tables(in, b)) && decode_block(in, b, expected, out);
        }
        if (!ok)
            return false;
    }
    return out.size() == expected;
}
