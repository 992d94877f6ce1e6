/* The toast line, the frames-per-second meter and the volume indicator, and
 * the two images they are drawn into. Images live in static buffers and are
 * redrawn only when what they show changed. */
#include <stdio.h>
#include <string.h>

#include <SDL3/SDL_timer.h>

#include "host/osd/osd.h"

static uint32_t sdl_ticks(void) { return (uint32_t)SDL_GetTicks(); }
static uint64_t sdl_counter(void) { return SDL_GetPerformanceCounter(); }
static uint64_t sdl_frequency(void) { return SDL_GetPerformanceFrequency(); }

/* Time is read through these pointers so that osd_set_clock can drive expiry and the meter from
   another clock. osd_reset leaves them as they are. */
static uint32_t (*g_ticks)(void) = sdl_ticks;
static uint64_t (*g_counter)(void) = sdl_counter;
static uint64_t (*g_frequency)(void) = sdl_frequency;

/* A null argument puts the SDL clock back for that one source. Expiries already stored are not
   converted to the new clock. */
void osd_set_clock(uint32_t (*ticks_ms)(void), uint64_t (*counter)(void), uint64_t (*frequency)(void))
{
    g_ticks = ticks_ms ? ticks_ms : sdl_ticks;
    g_counter = counter ? counter : sdl_counter;
    g_frequency = frequency ? frequency : sdl_frequency;
}

/* Expiry across the wrap of the 32-bit tick: reached once the signed
 * difference is not negative. */
static int tick_reached(uint32_t now, uint32_t expiry)
{
    /* With expiry 0x10 and now 0xFFFFFFF0 the difference is -32, so it is not reached although now
       is the larger number. This holds for spans below 2^31 ms. */
    return (int32_t)(now - expiry) >= 0;
}

static struct {
    char text[OSD_TEXT_MAX + 1];
    int active;
    uint32_t expiry;
} g_toast;

/* ring holds the latest 64 instantaneous rates and index is the slot to overwrite next. mean is
   kept as the ring's sum over 64 even while unfilled slots are zero, and prev = 0 means there is
   no earlier tick to measure from. */
static struct {
    int visible, turbo;
    uint64_t prev;
    float ring[64];
    int index, full;
    float mean;
    char text[OSD_TEXT_MAX + 1];
} g_fps;

/* A value of -1 lies outside the 0 to 100 that osd_show_volume stores, so the first call counts as
   a change and the image gets drawn. */
static struct {
    int value, visible, redraw;
    uint32_t expiry;
    uint32_t image[OSD_VOLUME_W * OSD_VOLUME_H];
} g_volume = {.value = -1};

static struct {
    uint32_t image[OSD_TEXT_IMAGE_MAX_W * OSD_TEXT_IMAGE_MAX_H];
    int width, height, redraw;
} g_text = {.redraw = 1};

void osd_reset(void)
{
    memset(&g_toast, 0, sizeof g_toast);
    memset(&g_fps, 0, sizeof g_fps);
    memset(&g_volume, 0, sizeof g_volume);
    /* Left at the 0 from memset, a first volume of 0 would look unchanged and the blank image
       would be handed out. */
    g_volume.value = -1;
    g_text.width = g_text.height = 0;
    g_text.redraw = 1;
}

const char *osd_fps_text(void) { return g_fps.text; }
const char *osd_toast_text(void) { return g_toast.active ? g_toast.text : ""; }

/* Toasts */

void osd_show_toast(const char *text, int duration_ms)
{
    if (!text || !text[0])
        return;
    if (duration_ms < 1)
        duration_ms = OSD_TOAST_DEFAULT_MS;
    snprintf(g_toast.text, sizeof g_toast.text, "%s", text);
    g_toast.active = 1;
    g_toast.expiry = g_ticks() + (uint32_t)duration_ms;
    g_text.redraw = 1;
}

/* The format must take exactly one int. */
static void slot_toast(const char *format, int slot)
{
    char text[OSD_TEXT_MAX + 1];
    snprintf(text, sizeof text, format, slot);
    osd_show_toast(text, OSD_TOAST_DEFAULT_MS);
}

void osd_toast_slot_empty(int slot) { slot_toast("Slot %d empty", slot); }
void osd_toast_slot_loaded(int slot) { slot_toast("Slot %d loaded", slot); }
void osd_toast_slot_saved(int slot) { slot_toast("Slot %d saved", slot); }

/* FPS meter */

static int fps_value(void)
{
    float v;
    /* Until the ring is full, mean is too low by the share of empty slots. Sixteen samples of 60
       give a mean of 15, and 15 * 64 / 16 restores 60. */
    if (g_fps.full)
        v = g_fps.mean;
    else if (g_fps.index == 0)
        v = 0.0f;
    else
        v = g_fps.mean * 64.0f / (float)g_fps.index;
    return (int)(v + 0.5f);
}

static void fps_refresh_text(void)
{
    char text[OSD_TEXT_MAX + 1];
    if (g_fps.visible && g_fps.turbo)
        snprintf(text, sizeof text, "%d FPS  TURBO", fps_value());
    else if (g_fps.visible)
        snprintf(text, sizeof text, "%d FPS", fps_value());
    else if (g_fps.turbo)
        snprintf(text, sizeof text, "TURBO");
    else
        text[0] = 0;
    /* The meter is refreshed on ticks while visible, so comparing first avoids redrawing the image
       when the rounded number is the same. */
    if (strcmp(text, g_fps.text) != 0) {
        memcpy(g_fps.text, text, sizeof text);
        g_text.redraw = 1;
    }
}

/* The ring and the mean must be cleared together, since later ticks change the mean by differences
   from the ring. With prev at 0 the next tick only records its time. */
static void fps_clear_samples(void)
{
    memset(g_fps.ring, 0, sizeof g_fps.ring);
    g_fps.index = 0;
    g_fps.full = 0;
    g_fps.mean = 0.0f;
    g_fps.prev = 0;
}

/* Turns the time since the previous call into a rate: a frequency of 10,000,000 and a gap of
   166,667 counts give about 60. Samples are gathered while the meter is hidden too; only the text
   waits. */
void osd_fps_tick(void)
{
    uint64_t p = g_counter(), f = g_frequency();
    if (g_fps.prev != 0 && f != 0 && p != g_fps.prev) {
        float s = (float)f / (float)(p - g_fps.prev);
        /* The outgoing sample is subtracted here, so this must come before its slot is
           overwritten. */
        g_fps.mean += (s - g_fps.ring[g_fps.index]) / 64.0f;
        g_fps.ring[g_fps.index] = s;
        g_fps.index = (g_fps.index + 1) % 64;
        if (g_fps.index == 0)
            g_fps.full = 1;
        if (g_fps.visible)
            fps_refresh_text();
    }
    g_fps.prev = p;
}

void osd_set_fps_visible(int on)
{
    on = on != 0;
    /* Only the change from hidden to shown starts a new average; showing a visible meter again
       keeps its samples. */
    if (on && !g_fps.visible)
        fps_clear_samples();
    g_fps.visible = on;
    fps_refresh_text();
}

void osd_toggle_fps(void) { osd_set_fps_visible(!g_fps.visible); }

void osd_set_turbo(int on)
{
    /* Reduced to 0 or 1 so that the comparison with the stored flag holds for any nonzero
       argument. */
    on = on != 0;
    if (on == g_fps.turbo)
        return;
    g_fps.turbo = on;
    fps_refresh_text();
}

/* Volume */

void osd_show_volume(int value)
{
    if (value < 0)
        value = 0;
    if (value > 100)
        value = 100;
    if (value != g_volume.value) {
        g_volume.value = value;
        g_volume.redraw = 1;
    }
    /* Visibility and expiry are renewed even when the value is unchanged, so repeated calls keep
       the indicator up without a redraw. */
    g_volume.visible = 1;
    g_volume.expiry = g_ticks() + OSD_VOLUME_SHOW_MS;
}

static void draw_volume(void)
{
    uint32_t *img = g_volume.image;
    const int w = OSD_VOLUME_W, h = OSD_VOLUME_H;
    int value = g_volume.value;
    osd_fill_rect(img, w, h, 0, 0, w, h, 0xC0202020u);
    osd_fill_rect(img, w, h, 22, 4, 16, 128, 0xFF505050u);
    /* b is the bar's height in two-pixel steps, 0 to 64, rounded to nearest. A value of 50 gives
       32, a bar 64 pixels high from y = 68 down to the groove's end at 132. */
    int b = (64 * value + 50) / 100;
    osd_fill_rect(img, w, h, 22, 132 - 2 * b, 16, 2 * b, value == 0 ? 0xFF808080u : 0xFFFFFFFFu);
    /* These rows are the bar's top at 75, 50 and 25 percent: b is 48, 32 and 16, and 132 - 2 * b
       gives 36, 68 and 100. */
    static const int tick_rows[3] = {36, 68, 100};
    for (int i = 0; i < 3; i++) {
        osd_fill_rect(img, w, h, 20, tick_rows[i], 2, 2, 0xFFC0C0C0u);
        osd_fill_rect(img, w, h, 38, tick_rows[i], 2, 2, 0xFFC0C0C0u);
    }
    char text[8];
    int len = snprintf(text, sizeof text, "%d%%", value);
    /* Centred in 30 two-pixel units. "50%" starts at unit 3; "100%" is 32 units wide and starts at
       -1, so its outermost pixels are clipped. */
    osd_draw_text(img, w, h, (30 - 8 * len) / 2, 69, text, 0xFFFFFFFFu);
}

/* Expiry is noticed only when the image is asked for. The pixels point into the static buffer,
   which a later redraw overwrites. */
int osd_get_volume_image(const uint32_t **pixels, int *width, int *height)
{
    if (g_volume.visible && tick_reached(g_ticks(), g_volume.expiry))
        g_volume.visible = 0;
    if (!g_volume.visible) {
        *pixels = 0;
        *width = *height = 0;
        return 0;
    }
    if (g_volume.redraw) {
        draw_volume();
        g_volume.redraw = 0;
    }
    *pixels = g_volume.image;
    *width = OSD_VOLUME_W;
    *height = OSD_VOLUME_H;
    return 1;
}

/* Toast and FPS image */

static void draw_text_image(void)
{
    int fps_len = (int)strlen(g_fps.text), toast_len = g_toast.active ? (int)strlen(g_toast.text) : 0;
    int longest = fps_len > toast_len ? fps_len : toast_len;
    if (longest > 64)
        longest = 64;
    /* Each character takes 16 pixels, and the 8 extra give a 4-pixel margin on both sides, as text
       starts at unit 2. "60 FPS" makes a width of 104. */
    int w = longest * 16 + 8;
    if (w < 1)
        w = 1;
    if (w > OSD_TEXT_IMAGE_MAX_W)
        w = OSD_TEXT_IMAGE_MAX_W;
    /* The second line starts at pixel 22 and is 16 high, so two lines plus a margin of 4 need 42;
       one line needs 4 + 16 + 4 = 24. */
    int h = fps_len && toast_len ? 42 : 24;
    g_text.width = w;
    g_text.height = h;
    osd_fill_rect(g_text.image, w, h, 0, 0, w, h, 0xFF202020u);
    if (fps_len)
        osd_draw_text(g_text.image, w, h, 2, 2, g_fps.text, 0xFFFFFFFFu);
    if (toast_len)
        osd_draw_text(g_text.image, w, h, 2, fps_len ? 11 : 2, g_toast.text, 0xFFFFFFFFu);
}

/* An expired toast sets redraw so that a remaining meter line is drawn again without it. When both
   lines are empty the flag stays set until there is something to draw. */
int osd_get_text_image(const uint32_t **pixels, int *width, int *height)
{
    if (g_toast.active && tick_reached(g_ticks(), g_toast.expiry)) {
        g_toast.active = 0;
        g_toast.text[0] = 0;
        g_text.redraw = 1;
    }
    if (!g_fps.text[0] && !g_toast.active) {
        *pixels = 0;
        *width = *height = 0;
        return 0;
    }
    if (g_text.redraw) {
        draw_text_image();
        g_text.redraw = 0;
    }
    *pixels = g_text.image;
    *width = g_text.width;
    *height = g_text.height;
    return 1;
}

void osd_image_shown(void) {}

/* Draws whichever images are showing onto a finished frame. A divisor of 2 halves their size and
   margins for a small target. */
void osd_compose(uint32_t *pixels, int row_bytes, int width, int height, int divisor)
{
    const uint32_t *img;
    int w, h;
    if (divisor < 1)
        divisor = 1;
    if (osd_get_text_image(&img, &w, &h))
        osd_blit(pixels, row_bytes, width, height, img, w, h, 4 / divisor, 4 / divisor, w / divisor, h / divisor);
    /* Placed at the right edge and centred vertically: with width 512 and divisor 1 the left side
       is at 512 - 4 - 60 = 448. */
    if (osd_get_volume_image(&img, &w, &h))
        osd_blit(pixels, row_bytes, width, height, img, w, h, width - 4 / divisor - 60 / divisor,
                 (height - h / divisor) / 2, w / divisor, h / divisor);
    osd_image_shown();
}
