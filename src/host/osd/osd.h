/* On-screen display: software drawing primitives and the 8x8 font, the
 * toast line, the frames-per-second meter with its turbo marker and the
 * volume indicator, drawn into 32-bit 0xAARRGGBB buffers that the video
 * output composes over each presented frame. */
#ifndef ORVANE_HOST_OSD_H
#define ORVANE_HOST_OSD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OSD_TEXT_MAX 63
#define OSD_TEXT_IMAGE_MAX_W 1032
#define OSD_TEXT_IMAGE_MAX_H 42
#define OSD_VOLUME_W 60
#define OSD_VOLUME_H 160
#define OSD_TOAST_DEFAULT_MS 2000
#define OSD_VOLUME_SHOW_MS 1500

/* Font: 8 rows of one glyph (bit 0 leftmost). The OSD glyph covers 32..126,
 * the overlay glyph 32..90 with a-z folded to upper case; others are "?". */
const uint8_t *osd_glyph(int code);
const uint8_t *osd_overlay_glyph(int code);

/* Primitives; every one clips to its buffer (the width is the row length). */
void osd_blit_scaled(uint32_t *dst, int dst_row_bytes, int width, int height, const uint32_t *src, int src_w,
                     int src_h);
void osd_blit(uint32_t *dst, int dst_row_bytes, int width, int height, const uint32_t *src, int src_w, int src_h,
              int x, int y, int dw, int dh);
void osd_fill_rect(uint32_t *buf, int width, int height, int x, int y, int w, int h, uint32_t colour);
void osd_frame_rect(uint32_t *buf, int width, int height, int x, int y, int w, int h, uint32_t colour);
void osd_fill_circle(uint32_t *buf, int width, int height, int cx, int cy, int radius, uint32_t colour);
void osd_draw_glyph(uint32_t *buf, int width, int height, int x, int y, int ch, uint32_t colour, int scale);
void osd_draw_text_scaled(uint32_t *buf, int width, int height, int x, int y, const char *text, uint32_t colour,
                          int scale);
void osd_draw_badge(uint32_t *buf, int width, int height, int x, int y, int letter, uint32_t colour);
void osd_scale_copy(uint32_t *dst, int dst_row_bytes, int width, int height, const uint32_t *src, int src_row_bytes,
                    int src_w, int src_h);
/* OSD text at twice the size; x and y in half-size units. */
void osd_draw_text(uint32_t *pixels, int width, int height, int x, int y, const char *text, uint32_t colour);

/* Toasts. */
void osd_show_toast(const char *text, int duration_ms);
void osd_toast_slot_empty(int slot);
void osd_toast_slot_loaded(int slot);
void osd_toast_slot_saved(int slot);

/* Frames-per-second meter and turbo marker. */
void osd_fps_tick(void);
void osd_set_fps_visible(int on);
void osd_toggle_fps(void);
void osd_set_turbo(int on);

void osd_show_volume(int value);

/* The images to compose: 1 and the image when there is something to show,
 * else 0 with null and zeros. */
int osd_get_text_image(const uint32_t **pixels, int *width, int *height);
int osd_get_volume_image(const uint32_t **pixels, int *width, int *height);
void osd_image_shown(void);

/* Draws both images over a frame at 1/divisor of their size: the text image
 * at the top left, the volume image at the right edge, vertically centred. */
void osd_compose(uint32_t *pixels, int row_bytes, int width, int height, int divisor);

/* Clocks: the millisecond tick and the performance counter with its
 * frequency (null restores SDL's). Tests use their own. */
void osd_set_clock(uint32_t (*ticks_ms)(void), uint64_t (*counter)(void), uint64_t (*frequency)(void));
/* Back to the start-up state (tests). */
void osd_reset(void);
/* The FPS text shown ("" when none). */
const char *osd_fps_text(void);
/* The toast text last shown ("" when none, or once it expired and the
 * image was asked for). */
const char *osd_toast_text(void);

#ifdef __cplusplus
}
#endif
#endif
