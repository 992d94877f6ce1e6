// Colour emoji through FreeType (colour bitmap strikes) and HarfBuzz
// (shaping of joiner sequences and flag pairs).
#include "platform/emoji/color_emoji.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/file_read.h"

#ifdef ORVANE_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#endif

namespace {

// Draws a short UTF-8 text as one line of colour emoji and returns it as straight RGBA at a
// requested height. Opening loads the font into memory, selects its largest bitmap strike and
// builds the HarfBuzz font on that face. Rendering shapes and composes the line on a premultiplied
// canvas at strike size, then averages it to the final size and hands over a buffer to be released
// with plat_color_emoji_free. Without FreeType the same entry points exist, but opening gives null
// and rendering gives 0.
constexpr int kMaxSide = 1024;
// The largest font file read (colour emoji fonts are ten to twenty
// megabytes).
constexpr uint64_t kMaxFontBytes = uint64_t(64) << 20;
// Largest line drawn at the font's own strike before scaling.
constexpr int kMaxCanvasSide = 4096;

// One line of premultiplied BGRA pixels.
struct Canvas {
    int width = 0;
    int height = 0;
    // Rows are packed top to bottom without padding, so pixel (x, y) starts at (y * width + x) *
    // 4.
    std::vector<uint8_t> bgra;
};

// Area-averages a premultiplied canvas to out_w x out_h and turns it into
// straight RGBA.
std::vector<uint8_t> scale_to_rgba(const Canvas &c, int out_w, int out_h)
{
    std::vector<uint8_t> out((size_t)out_w * out_h * 4);
    for (int y = 0; y < out_h; y++) {
        int y0 = (int)((int64_t)y * c.height / out_h);
        // At least one source row is taken even when enlarging. Shrinking 10 rows to 4, output row
        // 1 averages source rows 2 to 4; enlarging 2 rows to 4, output row 1 repeats source row 0.
        int y1 = std::max(y0 + 1, (int)((int64_t)(y + 1) * c.height / out_h));
        y1 = std::min(y1, c.height);
        for (int x = 0; x < out_w; x++) {
            int x0 = (int)((int64_t)x * c.width / out_w);
            int x1 = std::max(x0 + 1, (int)((int64_t)(x + 1) * c.width / out_w));
            x1 = std::min(x1, c.width);
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t n = 0;
            for (int sy = y0; sy < y1; sy++)
                for (int sx = x0; sx < x1; sx++) {
                    const uint8_t *p = &c.bgra[((size_t)sy * c.width + sx) * 4];
                    for (int k = 0; k < 4; k++)
                        sum[k] += p[k];
                    n++;
                }
            uint8_t *o = &out[((size_t)y * out_w + x) * 4];
            if (n == 0) {
                std::memset(o, 0, 4);
                continue;
            }
            // Adding n / 2 rounds to nearest. Averaging happens before alpha is divided out, so
            // transparent pixels do not tint the edges.
            uint8_t b = (uint8_t)((sum[0] + n / 2) / n), g = (uint8_t)((sum[1] + n / 2) / n);
            uint8_t r = (uint8_t)((sum[2] + n / 2) / n), a = (uint8_t)((sum[3] + n / 2) / n);
            o[0] = plat_color_emoji_unpremultiply(r, a);
            o[1] = plat_color_emoji_unpremultiply(g, a);
            o[2] = plat_color_emoji_unpremultiply(b, a);
            o[3] = a;
        }
    }
    return out;
}

} // namespace

extern "C" uint8_t plat_color_emoji_unpremultiply(uint8_t c, uint8_t a)
{
    // Zero alpha would divide by zero, and full alpha needs no change.
    if (a == 0 || a == 255)
        return c;
    // The division truncates: c 64 at a 128 gives 127. A colour above its alpha would exceed 255,
    // hence the clamp below.
    unsigned v = (unsigned)c * 255u / a;
    return (uint8_t)std::min(255u, v);
}

extern "C" void plat_color_emoji_free(uint8_t *rgba)
{
    std::free(rgba);
}

#ifdef ORVANE_HAVE_FREETYPE

struct PlatColorEmoji {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t *hb_font = nullptr;
    std::string bytes; // the font file, which the face reads from while it lives
};

namespace {

// Also cleans up a half-opened font, so members not yet created must be null. The order matters:
// the HarfBuzz font uses the face, the face belongs to the library and reads from bytes, which
// goes last with the object.
void close_font(PlatColorEmoji *f)
{
    if (f->hb_font)
        hb_font_destroy(f->hb_font);
    if (f->face)
        FT_Done_Face(f->face);
    if (f->library)
        FT_Done_FreeType(f->library);
    delete f;
}

// The largest bitmap strike of the face.
int largest_strike(FT_Face face)
{
    // Stays -1 when the face has no strikes; among equal sizes the first wins.
    int best = -1;
    for (int i = 0; i < face->num_fixed_sizes; i++)
        if (best < 0 || face->available_sizes[i].y_ppem > face->available_sizes[best].y_ppem)
            best = i;
    return best;
}

// Copies one glyph's premultiplied BGRA bitmap onto the canvas ("over").
void blit_glyph(Canvas &c, const FT_Bitmap &bm, int left, int top)
{
    for (unsigned row = 0; row < bm.rows; row++) {
        int y = top + (int)row;
        if (y < 0 || y >= c.height)
            continue;
        // Steps by pitch, since a bitmap row may take more bytes than width * 4.
        const uint8_t *src = bm.buffer + (ptrdiff_t)row * bm.pitch;
        for (unsigned col = 0; col < bm.width; col++) {
            int x = left + (int)col;
            if (x < 0 || x >= c.width)
                continue;
            const uint8_t *s = src + col * 4;
            uint8_t *d = &c.bgra[((size_t)y * c.width + x) * 4];
            unsigned inv = 255u - s[3];
            // The source is already premultiplied, so only the destination is weighted. Source 100
            // with alpha 128 over 200 gives 100 + (200 * 127 + 127) / 255 = 200.
            for (int k = 0; k < 4; k++)
                d[k] = (uint8_t)std::min(255u, s[k] + (d[k] * inv + 127u) / 255u);
        }
    }
}

// Shapes the text and draws it at the strike's size; false on any failure.
bool draw_line(PlatColorEmoji *f, const char *utf8, int length, int pixel_size, Canvas &out)
{
    // Works in two passes: the first checks every glyph and adds up the advances, so the canvas is
    // allocated only for a line that fits; the second draws.
    hb_buffer_t *buf = hb_buffer_create();
    if (!hb_buffer_allocation_successful(buf)) {
        hb_buffer_destroy(buf);
        return false;
    }
    // Joiners and variation selectors left over after shaping are removed instead of staying as
    // blank glyphs.
    hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_buffer_add_utf8(buf, utf8, length, 0, length);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(f->hb_font, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, nullptr);
    bool ok = count > 0 && info && pos;
    int64_t advance = 0;
    for (unsigned i = 0; ok && i < count; i++) {
        // After shaping, codepoint holds a glyph index, and index 0 is the missing glyph.
        if (info[i].codepoint == 0)
            ok = false;  // the font lacks a character of the text
        advance += pos[i].x_advance;
    }
    const FT_Size_Metrics &m = f->face->size->metrics;
    int ascender = (int)(m.ascender >> 6), descender = (int)(m.descender >> 6);
    // Advances are in 1/64 pixel and are rounded up: 8705 units, just over 136 pixels, give a
    // width of 137.
    int width = (int)((advance + 63) >> 6), height = ascender - descender;
    if (ok && (width < 1 || height < 1 || width > kMaxCanvasSide || height > kMaxCanvasSide))
        ok = false;
    // The scaled line must stay within 1024 pixels: checked before drawing.
    if (ok && ((int64_t)width * pixel_size + height / 2) / height > kMaxSide)
        ok = false;
    if (ok) {
        out.width = width;
        out.height = height;
        out.bgra.assign((size_t)width * height * 4, 0);
        int64_t pen = 0;
        for (unsigned i = 0; ok && i < count; i++) {
            if (FT_Load_Glyph(f->face, info[i].codepoint, FT_LOAD_COLOR) != 0) {
                ok = false;
                break;
            }
            FT_GlyphSlot slot = f->face->glyph;
            // A glyph without pixels, such as a space, only moves the pen.
            if (slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
                // A glyph that is not a colour bitmap fails the whole line, because the copy reads
                // four bytes per pixel.
                if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || !slot->bitmap.buffer) {
                    ok = false;
                    break;
                }
                int left = (int)((pen + pos[i].x_offset) >> 6) + slot->bitmap_left;
                // Canvas rows count downwards while bitmap_top and y_offset count upwards from the
                // baseline, so both are subtracted. With ascender 100, bitmap_top 90 and no
                // offset, the glyph starts at row 10.
                int top = ascender - slot->bitmap_top - (int)(pos[i].y_offset >> 6);
                // Copied at once, since the next FT_Load_Glyph reuses the slot.
                blit_glyph(out, slot->bitmap, left, top);
            }
            pen += pos[i].x_advance;
        }
    }
    // info and pos point into the buffer, so it is released only after the last glyph.
    hb_buffer_destroy(buf);
    return ok;
}

} // namespace

extern "C" PlatColorEmoji *plat_color_emoji_open(const char *font_path)
{
    if (!font_path || !*font_path)
        return nullptr;
    auto *f = new (std::nothrow) PlatColorEmoji;
    if (!f)
        return nullptr;
    if (FT_Init_FreeType(&f->library) != 0) {
        // Nulled so that close_font does not release a library that never started.
        f->library = nullptr;
        close_font(f);
        return nullptr;
    }
    // Read whole first, from a regular file only: FreeType would open a
    // FIFO and wait on it.
    if (!plat_read_regular_string(font_path, kMaxFontBytes, f->bytes, nullptr) ||
        FT_New_Memory_Face(f->library, reinterpret_cast<const FT_Byte *>(f->bytes.data()), FT_Long(f->bytes.size()), 0,
                           &f->face) != 0) {
        f->face = nullptr;
        close_font(f);
        return nullptr;
    }
    // Only a colour face with at least one bitmap strike is accepted.
    int strike = FT_HAS_COLOR(f->face) ? largest_strike(f->face) : -1;
    if (strike < 0 || FT_Select_Size(f->face, strike) != 0 || !f->face->size) {
        close_font(f);
        return nullptr;
    }
    // Created after the strike is selected, because HarfBuzz takes its scale from the face's
    // current size. It holds its own reference to the face.
    f->hb_font = hb_ft_font_create_referenced(f->face);
    if (!f->hb_font || hb_font_get_empty() == f->hb_font) {
        // HarfBuzz reports failure with its shared empty font, which is not this object's to
        // destroy.
        if (f->hb_font == hb_font_get_empty())
            f->hb_font = nullptr;
        close_font(f);
        return nullptr;
    }
    return f;
}

extern "C" void plat_color_emoji_close(PlatColorEmoji *font)
{
    if (font)
        close_font(font);
}

// Returns 1 and gives the caller the buffer, or returns 0 with the three outputs untouched. length
// counts bytes and must be positive; pixel_size becomes the exact output height.
extern "C" int plat_color_emoji_render(PlatColorEmoji *font, const char *utf8, int length, int pixel_size,
                                       int32_t *width, int32_t *height, uint8_t **rgba)
{
    if (!font || !utf8 || length <= 0 || pixel_size < 1 || pixel_size > kMaxSide || !width || !height || !rgba)
        return 0;
    Canvas canvas;
    try {
        if (!draw_line(font, utf8, length, pixel_size, canvas))
            return 0;
        // Keeps the proportions, rounded to nearest: a 272 x 128 canvas at pixel_size 64 becomes
        // 136 wide. This must stay the same formula as the limit check in draw_line.
        int64_t out_w = ((int64_t)canvas.width * pixel_size + canvas.height / 2) / canvas.height;
        out_w = std::max<int64_t>(1, out_w);
        if (out_w > kMaxSide)
            return 0;
        std::vector<uint8_t> pixels = scale_to_rgba(canvas, (int)out_w, pixel_size);
        // Taken from malloc because plat_color_emoji_free releases it with free.
        auto *mem = static_cast<uint8_t *>(std::malloc(pixels.size()));
        if (!mem)
            return 0;
        std::memcpy(mem, pixels.data(), pixels.size());
        *width = (int32_t)out_w;
        *height = pixel_size;
        *rgba = mem;
        return 1;
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes an ordinary failure, so that the exception does not reach
        // a C caller.
        return 0;
    }
}

#else

struct PlatColorEmoji {
    int unused;
};

extern "C" PlatColorEmoji *plat_color_emoji_open(const char *)
{
    return nullptr;
}

extern "C" void plat_color_emoji_close(PlatColorEmoji *) {}

extern "C" int plat_color_emoji_render(PlatColorEmoji *, const char *, int, int, int32_t *, int32_t *, uint8_t **)
{
    return 0;
}

#endif
