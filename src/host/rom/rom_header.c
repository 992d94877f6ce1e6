/* Internal header scoring, the computed checksum and the descriptions. */
#include "host/rom/rom.h"
#include "core/state/le_bytes.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Header offsets tried in this order; on equal scores the earlier one wins. */
static const uint32_t kCandidates[4] = {0x7FC0, 0xFFC0, 0x40FFC0, 0x407FC0};

static const char *const kRegions[18] = {
    "Japan",  "North America", "Europe",    "Sweden",      "Finland",       "Denmark",
    "France", "Netherlands",   "Spain",     "Germany",     "Italy",         "China",
    "Indonesia", "South Korea", "International", "Canada", "Brazil",        "Australia",
};

/* Appends after the existing text, which must already be terminated. A full buffer is left alone
   and its length returned; otherwise the result is vsnprintf's, which may exceed what fitted. */
int rom_text_appendf(char *text, size_t size, const char *format, ...)
{
    size_t len = strlen(text);
    if (len + 1 >= size)
        return (int)len;
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text + len, size - len, format, ap);
    va_end(ap);
    return n;
}

/* Scores up to 9: 6 for a complementary checksum pair with a fitting map byte, 2 for a readable
   title and 1 for the reset vector. Without the pair the most is 2 + 2 + 1 = 5. */
int rom_header_score(const uint8_t *image, size_t size, uint32_t offset)
{
    if (size < (size_t)offset + 64)
        return -1;
    const uint8_t *h = image + offset;
    unsigned complement = le_get16(h + 28);
    unsigned checksum = le_get16(h + 30);
    bool pair = (checksum ^ complement) == 0xFFFF;
    int score = pair ? 4 : 0;
    uint8_t map = h[21];
    if ((map & 0xE0) == 0x20) {
        uint8_t low = map & 0x0F;
        bool hi = offset == 0xFFC0 || offset == 0x40FFC0;
        /* The low digit of the map byte must agree with the offset: 1 or 5 for the two candidates
           ending in FFC0, 0, 2 or 3 for those ending in 7FC0. */
        bool fits = hi ? (low == 1 || low == 5) : (low == 0 || low == 2 || low == 3);
        if (fits)
            score = pair ? 6 : 2;
    }
    int printable = 0;
    for (int i = 0; i < 21; i++)
        if ((h[i] >= 32 && h[i] <= 126) || (h[i] >= 0xA0 && h[i] <= 0xDF))
            printable++;
    /* Two of the 21 title bytes may fall outside the accepted ranges. */
    if (printable >= 19)
        score += 2;
    /* The reset vector must point into the upper half of the bank, where cartridge ROM is mapped. */
    if (le_get16(h + 60) >= 0x8000)
        score += 1;
    return score;
}

uint16_t rom_computed_checksum(const uint8_t *image, size_t size)
{
    /* p becomes the largest power of two that fits. A 3 MB image gives p = 2 MB and a 1 MB rest,
       which the second loop adds twice to fill another 2 MB. */
    size_t p = 1;
    while (p * 2 <= size)
        p *= 2;
    uint16_t sum = 0;
    size_t first = p < size ? p : size;
    for (size_t i = 0; i < first; i++)
        sum = (uint16_t)(sum + image[i]);
    if (size > p) {
        size_t rest = size - p;
        for (size_t i = 0; i < p; i++)
            sum = (uint16_t)(sum + image[p + i % rest]);
    }
    return sum;
}

/* Skips a 512-byte copier header. */
static const uint8_t *strip_copier(const uint8_t *bytes, size_t *size)
{
    /* Dumps are whole kilobytes, so 512 bytes left over mean a prefix. The size shrinks with the
       pointer, keeping offsets and checksum free of it. */
    if (*size % 1024 == 512) {
        *size -= 512;
        return bytes + 512;
    }
    return bytes;
}

bool rom_describe_header(const uint8_t *bytes, size_t size, bool compact, char *text, size_t text_size)
{
    if (!bytes || !text || !text_size)
        return false;
    const uint8_t *image = strip_copier(bytes, &size);
    int best = -1;
    uint32_t at = 0;
    for (int i = 0; i < 4; i++) {
        int s = rom_header_score(image, size, kCandidates[i]);
        if (s > best) {
            best = s;
            at = kCandidates[i];
        }
    }
    /* Demands more than a header without the checksum pair can reach; text is left untouched on
       this return. */
    if (best <= 5)
        return false;
    const uint8_t *h = image + at;
    char title[22];
    /* Quotes become spaces because the title is printed inside quotes, and bytes outside printable
       ASCII are blanked too, even those the score accepted. */
    for (int i = 0; i < 21; i++)
        title[i] = (h[i] < 32 || h[i] > 126 || h[i] == '"') ? ' ' : (char)h[i];
    int n = 21;
    while (n > 0 && title[n - 1] == ' ')
        n--;
    title[n] = 0;
    unsigned version = h[27];
    const char *region = h[25] < 18 ? kRegions[h[25]] : NULL;
    unsigned complement = le_get16(h + 28);
    unsigned checksum = le_get16(h + 30);
    /* The stored pair must be consistent in itself and also equal the sum over the image. */
    bool matches = (checksum ^ complement) == 0xFFFF && checksum == rom_computed_checksum(image, size);
    /* rom_text_appendf looks for the end of the text, so it must start out empty. */
    text[0] = 0;
    if (compact) {
        rom_text_appendf(text, text_size, "header \"%s\" v1.%u", title, version);
        if (region)
            rom_text_appendf(text, text_size, ", %s", region);
        if (!matches)
            rom_text_appendf(text, text_size, ", checksum mismatch");
    } else {
        rom_text_appendf(text, text_size, "Its header reads \"%s\" v1.%u", title, version);
        if (region)
            rom_text_appendf(text, text_size, " (%s)", region);
        rom_text_appendf(text, text_size, "%s",
                         matches ? "." : ", but its checksum no longer matches, so it has been patched or is a bad dump.");
    }
    return true;
}

bool rom_describe_buffer(const uint8_t *bytes, size_t size, char *text, size_t text_size)
{
    return rom_describe_header(bytes, size, false, text, text_size);
}
