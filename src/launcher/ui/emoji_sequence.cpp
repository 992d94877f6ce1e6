// Emoji clusters in UTF-8 text: decoding, the emoji sequence at a position
// (flag pairs, keycaps, presentation forms, skin tones, tag runs) and
// joiner sequences.
#include "launcher/ui/emoji.h"

#include <cstdint>
#include <iterator>

namespace {

// Finds emoji clusters in UTF-8 text and reports their place and length in bytes, leaving the text
// unchanged. The search steps through the text by code point, asks for a sequence length at each
// position and extends a hit across joiners. The sequence test sorts the first code point by two
// range tables and a few fixed ranges, then a small cursor takes in what may follow it. All of
// this rests on the decoder, which consumes at least one byte of non-empty input, so the search
// moves forward even through malformed text.
struct Range {
    uint32_t first, last;
};

// Code points drawn as emoji without a variation selector.
constexpr Range kEmojiPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Code points drawn as emoji only when U+FE0F follows.
constexpr Range kTextPresentation[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

constexpr uint32_t kVariationEmoji = 0xFE0F;
constexpr uint32_t kKeycap = 0x20E3;
constexpr uint32_t kJoiner = 0x200D;
constexpr uint32_t kTagEnd = 0xE007F;

template <size_t N>
bool in_table(const Range (&table)[N], uint32_t c)
{
    for (const Range &r : table)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

bool is_regional_indicator(uint32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool is_skin_tone(uint32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// Leaves out U+E007F, which closes a run and is matched on its own by presentation_tail.
bool is_tag(uint32_t c)
{
    return c >= 0xE0020 && c <= 0xE007E;
}

// Reads code points one after another from a byte range.
struct Reader {
    const char *bytes;
    int length;
    int pos = 0;

    // The code point at pos (0 at the end) and its byte count.
    uint32_t peek(int *used) const
    {
        uint32_t c = 0;
        *used = pvs_emoji_utf8_decode(bytes + pos, length - pos, &c);
        return c;
    }
    // Moves pos only on a match, so optional parts can be tried one after another. The bounds test
    // keeps the 0 that peek gives at the end from counting as a code point.
    bool take_if(uint32_t wanted)
    {
        int used = 0;
        if (pos < length && peek(&used) == wanted) {
            pos += used;
            return true;
        }
        return false;
    }
};

// After an emoji-presentation character: optional U+FE0F, a skin tone
// (unless the base is one), then a tag run closed by U+E007F.
int presentation_tail(Reader &r, uint32_t base)
{
    r.take_if(kVariationEmoji);
    int used = 0;
    // The tones lie inside the range 1F300 to 1F64F of the presentation table, so a tone can
    // itself be the base. Two tones in a row then stay two clusters.
    if (!is_skin_tone(base) && r.pos < r.length && is_skin_tone(r.peek(&used)))
        r.pos += used;
    int tags_start = r.pos;
    // The run is read on a copy, because it counts only if the closing tag is found; an unclosed
    // run leaves r before its first tag. The flag of England is U+1F3F4, five tags and U+E007F,
    // which makes 4 + 20 + 4 = 28 bytes.
    Reader t = r;
    int tags = 0;
    while (t.pos < t.length && is_tag(t.peek(&used))) {
        t.pos += used;
        tags++;
    }
    if (tags > 0 && t.take_if(kTagEnd))
        r.pos = t.pos;
    else
        r.pos = tags_start;
    return r.pos;
}

} // namespace

// Returns the number of bytes consumed: 0 only for null or empty input, and 1 with U+FFFD for a
// bad or cut-off sequence, so that the caller can pick up again at the very next byte.
extern "C" int pvs_emoji_utf8_decode(const char *bytes, int length, uint32_t *code_point)
{
    uint32_t dummy = 0;
    if (!code_point)
        code_point = &dummy;
    if (!bytes || length <= 0) {
        *code_point = 0;
        return 0;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    unsigned char b = s[0];
    int need = 0;
    uint32_t c = 0;
    if (b < 0x80) {
        *code_point = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        need = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        need = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        need = 3;
        c = b & 0x07;
    }
    // need counts the bytes after the lead, so need + 1 bytes must be present. A three-byte lead
    // with length 2 has need 2 and stops here, before s[2] is read.
    if (need == 0 || need >= length) {
        *code_point = 0xFFFD;
        return 1;
    }
    for (int i = 1; i <= need; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            *code_point = 0xFFFD;
            return 1;
        }
        // Each continuation byte adds six bits. For E2 82 AC, c goes from 0x02 to 0x82 to 0x20AC.
        c = (c << 6) | (s[i] & 0x3F);
    }
    *code_point = c;
    return need + 1;
}

extern "C" int pvs_emoji_sequence_length(const char *bytes, int length)
{
    if (!bytes || length <= 0)
        return 0;
    Reader r{bytes, length};
    int used = 0;
    uint32_t c = r.peek(&used);
    r.pos = used;
    if (is_regional_indicator(c)) {
        int next = 0;
        // At most two indicators are taken, so a run of four splits into two flags of 8 bytes
        // each. A lone one is still a sequence, of 4 bytes.
        if (r.pos < length && is_regional_indicator(r.peek(&next)))
            r.pos += next;
        return r.pos;
    }
    if (c == '#' || c == '*' || (c >= '0' && c <= '9')) {
        r.take_if(kVariationEmoji);
        // Plain digits, '#' and '*' are ordinary text and give 0. The digit 1 with U+FE0F and
        // U+20E3 gives 1 + 3 + 3 = 7, and 4 without the selector.
        return r.take_if(kKeycap) ? r.pos : 0;
    }
    if (in_table(kEmojiPresentation, c))
        return presentation_tail(r, c);
    if (in_table(kTextPresentation, c)) {
        // The selector is what makes these emoji: U+2764 alone gives 0, and with U+FE0F it gives
        // 6.
        if (!r.take_if(kVariationEmoji))
            return 0;
        if (r.pos < length && is_skin_tone(r.peek(&used)))
            r.pos += used;
        return r.pos;
    }
    return 0;
}

extern "C" int pvs_emoji_next_cluster(const char *text, int length, int start, int *out_start, int *out_length)
{
    if (!text || length <= 0 || start < 0)
        return 0;
    for (int pos = start; pos < length;) {
        int seq = pvs_emoji_sequence_length(text + pos, length - pos);
        if (seq <= 0) {
            uint32_t c = 0;
            int used = pvs_emoji_utf8_decode(text + pos, length - pos, &c);
            pos += used > 0 ? used : 1;
            continue;
        }
        int end = pos + seq;
        for (;;) {
            Reader r{text, length, end};
            if (!r.take_if(kJoiner))
                break;
            // A joiner belongs to the cluster only if another sequence follows it; otherwise end
            // stays before the joiner. Two four-byte emoji around a joiner give 4 + 3 + 4 = 11.
            int more = pvs_emoji_sequence_length(text + r.pos, length - r.pos);
            if (more <= 0)
                break;
            end = r.pos + more;
        }
        // Either output may be null, and neither is written when no cluster is found.
        if (out_start)
            *out_start = pos;
        if (out_length)
            *out_length = end - pos;
        return 1;
    }
    return 0;
}
