/* Colour emoji through FreeType and HarfBuzz: a colour bitmap font (CBDT or
 * sbix strikes, such as Noto Color Emoji) opened once, then any short UTF-8
 * text shaped into one line of colour glyphs and scaled to a pixel height.
 * Linux stand-in for the system's colour-text renderer. */
#ifndef ORVANE_PLATFORM_EMOJI_COLOR_EMOJI_H
#define ORVANE_PLATFORM_EMOJI_COLOR_EMOJI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlatColorEmoji PlatColorEmoji;

/* Opens a colour bitmap font; null when the file is missing, is not a
 * colour font with bitmap strikes, or the libraries are not built in. */
PlatColorEmoji *plat_color_emoji_open(const char *font_path);
void plat_color_emoji_close(PlatColorEmoji *font);

/* Shapes the text (ligatures join ZWJ sequences and flag pairs into one
 * glyph), draws the glyphs side by side by their advances at the font's
 * strike, and scales the line by area averaging so that it is pixel_size
 * high. Both sides of the result are 1..1024. On success returns 1 and
 * hands out malloc'd straight-alpha RGBA rows, top to bottom (free with
 * plat_color_emoji_free); returns 0 on any failure, including a glyph the
 * font does not have. */
int plat_color_emoji_render(PlatColorEmoji *font, const char *utf8, int length, int pixel_size, int32_t *width,
                            int32_t *height, uint8_t **rgba);
void plat_color_emoji_free(uint8_t *rgba);

/* Straight-alpha form of one premultiplied component: c x 255 / a (integer
 * division, at most 255) when 0 < a < 255, else c unchanged. */
uint8_t plat_color_emoji_unpremultiply(uint8_t c, uint8_t a);

#ifdef __cplusplus
}
#endif
#endif
