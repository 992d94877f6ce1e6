/* Colour emoji and flags in launcher texts: emoji clusters are found in
 * UTF-8 text, rendered once into RGBA bitmaps (flags from the flag sheet,
 * everything else through the colour font renderer), registered as
 * private-use glyphs (U+F0000 + n) of the main font, and swapped into the
 * text before it is drawn. Main thread only. */
#ifndef ORVANE_LAUNCHER_UI_EMOJI_H
#define ORVANE_LAUNCHER_UI_EMOJI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
struct ImFontAtlas;
struct ImFont;
struct ImGuiInputTextCallbackData;
extern "C" {
#else
typedef struct ImFontAtlas ImFontAtlas;
typedef struct ImFont ImFont;
typedef struct ImGuiInputTextCallbackData ImGuiInputTextCallbackData;
#endif

enum { PVS_EMOJI_FIRST_GLYPH = 0xF0000, PVS_EMOJI_MAX_GLYPHS = 1024, PVS_EMOJI_MAX_BYTES = 8388608 };

/* One rendered cluster: straight RGBA rows, top to bottom. */
typedef struct EmojiBitmap {
    int32_t width;
    int32_t height;
    uint8_t *pixels;
} EmojiBitmap;

/* Frees the pixels and zeroes the record. */
void pvs_emoji_bitmap_free(EmojiBitmap *bitmap);

/* Renderer ---------------------------------------------------------------- */
void pvs_emoji_probe(void);
int pvs_emoji_available(void);
/* "directwrite" (the system colour-emoji renderer: FreeType and HarfBuzz
 * over Noto Color Emoji on this platform) when the probe rendered U+1F600,
 * else "none". */
const char *pvs_emoji_backend_name(void);
int pvs_emoji_render_cluster(const char *bytes, int length, int pixel_size, EmojiBitmap *out);
/* The colour font renderer (FreeType and HarfBuzz over the colour emoji
 * font, found as "assets/fonts/NotoColorEmoji.ttf" beside the executable,
 * else in the system font folder). */
int pvs_emoji_render_freetype(const char *bytes, int length, int pixel_size, EmojiBitmap *out);

/* Replaces the colour font renderer (null restores it) and its backend
 * name, and forgets the probe result. */
typedef int (*PvsEmojiRenderer)(const char *bytes, int length, int pixel_size, EmojiBitmap *out);
void pvs_emoji_set_renderer(PvsEmojiRenderer renderer, const char *backend_name);
/* Uses this colour font file from now on (null: the usual places); closes
 * the open font and forgets the probe result. */
void pvs_emoji_set_font_path(const char *path);

/* Flag sheet -------------------------------------------------------------- */
int pvs_emoji_load_flag_sheet(const char *path);
int pvs_emoji_flag_sheet_loaded(void);
int pvs_emoji_parse_flag_pair(const char *bytes, int length, int *first, int *second);
int pvs_emoji_flag_cell_present(int first, int second);
int pvs_emoji_render_flag(int first, int second, int pixel_size, EmojiBitmap *out);
/* Forgets the loaded sheet. */
void pvs_emoji_unload_flag_sheet(void);

/* Segmentation ------------------------------------------------------------ */
int pvs_emoji_utf8_decode(const char *bytes, int length, uint32_t *code_point);
int pvs_emoji_sequence_length(const char *bytes, int length);
int pvs_emoji_next_cluster(const char *text, int length, int start, int *out_start, int *out_length);

/* Glyph cache ------------------------------------------------------------- */
uint32_t pvs_emoji_glyph_for_cluster(const char *bytes, int length);
/* Called by the font builder: renders the cache at the font size and
 * merges the ready glyphs into the font as coloured glyphs. */
void pvs_emoji_rebuild_glyphs(ImFontAtlas *atlas, ImFont *font, float pixel_size);
/* Set when a new glyph became ready; the font builder clears it. */
int pvs_emoji_glyphs_changed(void);
void pvs_emoji_clear_glyphs_changed(void);
/* Number of cached clusters and total bytes of their pixels. */
int pvs_emoji_cache_count(void);
size_t pvs_emoji_cache_bytes(void);
/* Empties the cache and sets the glyph pixel size back to 0. */
void pvs_emoji_cache_reset(void);

/* Texts ------------------------------------------------------------------- */
void pvs_emoji_substitute(const char *text, char *out, size_t size);
void pvs_emoji_expand(const char *text, char *out, size_t size);
int pvs_emoji_input_callback(ImGuiInputTextCallbackData *data);

#ifdef __cplusplus
}
#endif
#endif
