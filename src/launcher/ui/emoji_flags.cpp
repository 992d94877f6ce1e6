// The flag sheet: a 26 x 26 grid of flag pictures indexed by the two
// letters of a regional-indicator pair, and area-averaged flag bitmaps.
#include "launcher/ui/emoji.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "platform/posix/file_read.h"

namespace {

// Loads one picture holding a grid of flags and cuts single flags out of it at a requested height.
// The loader decodes the sheet to RGBA, records which cells hold a visible pixel, and stores the
// result in the one process-wide sheet. The parser turns the UTF-8 text of a flag into two
// letters, which pick the row and the column. Rendering works only after a successful load, and
// refuses cells recorded as blank.
constexpr int kLetters = 26;
// The largest sheet read and decoded (the shipped one is 52 KB).
constexpr uint64_t kMaxSheetBytes = uint64_t(16) << 20;
constexpr uint64_t kMaxSheetPixels = 16777216;

struct FlagSheet {
    bool loaded = false;
    int width = 0, height = 0;
    int cell_width = 0, cell_height = 0;
    std::vector<uint8_t> rgba;
    uint8_t present[kLetters * kLetters] = {};
};

FlagSheet &sheet()
{
    static FlagSheet s;
    return s;
}

// Stops at the first pixel that is not fully transparent, so a cell counts as blank only when its
// alpha is 0 throughout.
bool cell_has_alpha(const std::vector<uint8_t> &rgba, int width, int cx, int cy, int cw, int ch)
{
    for (int y = cy * ch; y < (cy + 1) * ch; y++)
        for (int x = cx * cw; x < (cx + 1) * cw; x++)
            if (rgba[((size_t)y * width + x) * 4 + 3] != 0)
                return true;
    return false;
}

// Letter index 0..25 of A-Z or a-z; -1 otherwise.
int letter_index(int letter)
{
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A';
    if (letter >= 'a' && letter <= 'z')
        return letter - 'a';
    return -1;
}

} // namespace

extern "C" int pvs_emoji_load_flag_sheet(const char *path)
{
    if (!path || !*path)
        return 0;
    int w = 0, h = 0, n = 0;
    // A regular file of a bounded size whose header (read before decoding)
    // declares a picture of bounded size; never waits on a FIFO.
    std::string bytes;
    // stb_image takes the length as an int, so larger sizes must be turned away before the casts
    // below.
    if (!plat_read_regular_string(path, kMaxSheetBytes, bytes, nullptr) || bytes.size() > size_t(INT32_MAX))
        return 0;
    const stbi_uc *data = reinterpret_cast<const stbi_uc *>(bytes.data());
    if (!stbi_info_from_memory(data, int(bytes.size()), &w, &h, &n) || w <= 0 || h <= 0 ||
        (uint64_t)w * (uint64_t)h > kMaxSheetPixels)
        return 0;
    unsigned char *pixels = stbi_load_from_memory(data, int(bytes.size()), &w, &h, &n, 4);
    if (!pixels)
        return 0;
    // Both sides must divide by 26 so that cells tile the sheet exactly: 1872 x 1248 gives cells
    // of 72 x 48, while a width of 1870 is refused.
    bool fits = w > 25 && h > 25 && w % kLetters == 0 && h % kLetters == 0 &&
                (uint64_t)w * (uint64_t)h <= (uint64_t)SIZE_MAX / 4;
    if (!fits) {
        stbi_image_free(pixels);
        return 0;
    }
    FlagSheet fresh;
    fresh.width = w;
    fresh.height = h;
    fresh.cell_width = w / kLetters;
    fresh.cell_height = h / kLetters;
    fresh.rgba.assign(pixels, pixels + (size_t)w * h * 4);
    stbi_image_free(pixels);
    // The first letter is the row and the second the column: F and R give 5 * 26 + 17 = 147.
    for (int row = 0; row < kLetters; row++)
        for (int col = 0; col < kLetters; col++)
            fresh.present[row * kLetters + col] =
                cell_has_alpha(fresh.rgba, w, col, row, fresh.cell_width, fresh.cell_height) ? 1 : 0;
    fresh.loaded = true;
    // The shared sheet is replaced only here, so a failed load leaves the earlier one in use.
    sheet() = std::move(fresh);
    return 1;
}

extern "C" int pvs_emoji_flag_sheet_loaded(void)
{
    return sheet().loaded ? 1 : 0;
}

extern "C" void pvs_emoji_unload_flag_sheet(void)
{
    sheet() = FlagSheet{};
}

extern "C" int pvs_emoji_parse_flag_pair(const char *bytes, int length, int *first, int *second)
{
    // A regional indicator takes four bytes in UTF-8, so a pair is exactly 8.
    if (!bytes || length != 8)
        return 0;
    uint32_t a = 0, b = 0;
    if (pvs_emoji_utf8_decode(bytes, 4, &a) != 4 || pvs_emoji_utf8_decode(bytes + 4, 4, &b) != 4)
        return 0;
    if (a < 0x1F1E6 || a > 0x1F1FF || b < 0x1F1E6 || b > 0x1F1FF)
        return 0;
    // U+1F1EB is 5 past U+1F1E6, which gives 'F'.
    if (first)
        *first = 'A' + (int)(a - 0x1F1E6);
    if (second)
        *second = 'A' + (int)(b - 0x1F1E6);
    return 1;
}

extern "C" int pvs_emoji_flag_cell_present(int first, int second)
{
    int r = letter_index(first), c = letter_index(second);
    const FlagSheet &s = sheet();
    if (!s.loaded || r < 0 || c < 0)
        return 0;
    return s.present[r * kLetters + c];
}

extern "C" int pvs_emoji_render_flag(int first, int second, int pixel_size, EmojiBitmap *out)
{
    // The presence test also proves that a sheet is loaded and both letters are valid, so the
    // indexes and the division by the cell height below hold.
    if (!out || pixel_size < 1 || pixel_size > 1024 || !pvs_emoji_flag_cell_present(first, second))
        return 0;
    const FlagSheet &s = sheet();
    int row = letter_index(first), col = letter_index(second);
    int ch = s.cell_height, cw = s.cell_width;
    int out_h = pixel_size;
    // The width keeps the cell's proportions: a 72 x 48 cell at pixel_size 24 becomes 36 wide.
    int out_w = (int)std::lround((double)pixel_size * cw / ch);
    if (out_w < 1 || out_w > 1024)
        return 0;
    auto *pixels = static_cast<uint8_t *>(std::calloc((size_t)out_w * out_h, 4));
    if (!pixels)
        return 0;
    for (int y = 0; y < out_h; y++) {
        int y0 = (int)((int64_t)y * ch / out_h);
        int y1 = (int)((int64_t)(y + 1) * ch / out_h);
        // When enlarging, a span can round to nothing: 48 rows drawn as 96 give 0 to 0 for y = 0.
        // Widening it to one source row keeps the output filled.
        if (y1 <= y0)
            y1 = y0 + 1;
        for (int x = 0; x < out_w; x++) {
            int x0 = (int)((int64_t)x * cw / out_w);
            int x1 = (int)((int64_t)(x + 1) * cw / out_w);
            if (x1 <= x0)
                x1 = x0 + 1;
            double alpha_sum = 0, colour_sum[3] = {0, 0, 0};
            int count = 0;
            for (int sy = y0; sy < y1 && sy < ch; sy++)
                for (int sx = x0; sx < x1 && sx < cw; sx++) {
                    const uint8_t *p = &s.rgba[((size_t)(row * ch + sy) * s.width + (col * cw + sx)) * 4];
                    double a = p[3] / 255.0;
                    alpha_sum += a;
                    // Colour is weighted by alpha so that transparent pixels do not tint the
                    // edges. One opaque red and one transparent green pixel average to red 255,
                    // green 0, with alpha 128.
                    for (int k = 0; k < 3; k++)
                        colour_sum[k] += p[k] * a;
                    count++;
                }
            uint8_t *o = &pixels[((size_t)y * out_w + x) * 4];
            // calloc has already zeroed this pixel, and skipping it avoids dividing by zero.
            if (count == 0 || alpha_sum <= 0)
                continue;  // transparent black
            o[3] = (uint8_t)std::lround(alpha_sum / count * 255.0);
            for (int k = 0; k < 3; k++)
                o[k] = (uint8_t)std::lround(colour_sum[k] / alpha_sum);
        }
    }
    // The record is written only on success, and the caller then owns the pixels and releases them
    // with pvs_emoji_bitmap_free.
    out->width = out_w;
    out->height = out_h;
    out->pixels = pixels;
    return 1;
}
