/* The presentation pass: output size, compose, blending, screenshots, the
 * present log and the hand-over to the back end. */
#include "host/video/video_output.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "core/hash/hash.h"
#include "core/state/le_bytes.h"
#include "host/config/config.h"
#include "host/crash/host_log.h"
#include "host/loop/host_profile.h"
#include "core/runtime/game_info.h"
#include "host/app/desktop_main.h"
#include "host/app/desktop_services.h"
#include "host/pacer/frame_blend.h"
#include "chips/ppu/ppu.h"
#include "host/diag/diag_bmp.h"
#include "host/diag/framedump.h"
#include "host/osd/osd.h"

/* Turns the guest frame buffer into the picture in the window, once per presentation. A pass sizes
   the frame from the settings and the output, points the picture processor at the shared buffer,
   composes into staging memory, blends, keeps a clean copy, draws the overlays, feeds the
   diagnostics and hands the pixels to the installed back end. Back end and window are installed
   from outside; with no back end a presentation does nothing. Size, blend factor and simulated
   frame number live in plain statics without locking, which the small accessors read and set.
   Screenshot files and window scaling sit beside that pass. */
static const VideoOutputOps *g_ops;
static SDL_Window *g_window;

/* The picture processor's frame buffer: room for the widest frame. */
static uint32_t g_host_frame[VIDEO_MAX_WIDE_WIDTH * VIDEO_MAX_HEIGHT];
/* Holds the composed frame with rows packed at width * 4 bytes. The largest frame the size rules
   allow, 800x240, takes 768000 bytes and fits. */
static uint32_t g_staging[VIDEO_STAGING_BYTES / 4];
/* Picture after blending but before the overlays, rows packed at g_shot_w pixels. The size stays 0
   until a first frame has been composed. */
static uint32_t g_shot[VIDEO_STAGING_BYTES / 4];
static int g_shot_w, g_shot_h;

static int g_frame_w = 256, g_frame_h = 224, g_frame_pitch = 256 * 4, g_wide_cols;
static uint32_t g_flags;
/* Last output size that could be read; it stands in when both size queries fail, and is 0 by 0
   before the first success. */
static int g_last_out_w, g_last_out_h;
/* What the picture processor was last told. video_update_output_size compares against these so
   that an unchanged setup makes no call into it. */
static int g_ppu_told;
static uint32_t *g_ppu_pixels;
static int g_ppu_pitch, g_ppu_margin;
static uint32_t g_ppu_flags;
static PpuState *g_ppu_seen;

static double g_alpha = 1.0;
static uint32_t g_sim_frame;
/* Simulated frame that last went through blending, or -1 for none. Being 64 bits wide, it keeps -1
   distinct from every 32-bit frame number. */
static int64_t g_last_blended = -1;
static uint64_t g_presentations;

static double (*g_now)(void) = desktop_now_seconds;

void video_set_clock(double (*now)(void))
{
    /* Null puts the desktop clock back. */
    g_now = now ? now : desktop_now_seconds;
}

void video_install_ops(const VideoOutputOps *ops) { g_ops = ops; }
const VideoOutputOps *video_ops(void) { return g_ops; }
void video_set_window(SDL_Window *window) { g_window = window; }
SDL_Window *video_window(void) { return g_window; }
uint32_t *video_host_frame(void) { return g_host_frame; }
int video_frame_width(void) { return g_frame_w; }
int video_frame_height(void) { return g_frame_h; }
int video_frame_pitch(void) { return g_frame_pitch; }
int video_wide_columns(void) { return g_wide_cols; }
uint32_t video_render_flags(void) { return g_flags; }
void video_set_blend_factor(double alpha) { g_alpha = alpha; }
double video_blend_factor(void) { return g_alpha; }
void video_set_simulated_frame(uint32_t frame) { g_sim_frame = frame; }
/* Makes the next blended presentation take the apply path even if the simulated frame number has
   not moved. */
void video_present_forget_blended(void) { g_last_blended = -1; }
uint64_t video_presentation_count(void) { return g_presentations; }

/* Runs at the start of each presentation, before begin_frame, because the frame size, pitch and
   margin it stores are what the rest of the pass uses. */
void video_update_output_size(void)
{
    const VideoSettings *cfg = video_settings();
    int ow = 0, oh = 0;
    /* The back end is asked first, then the window; a size that is not positive counts as a failed
       query. */
    int ok = g_ops && g_ops->output_size && g_ops->output_size(&ow, &oh) && ow > 0 && oh > 0;
    if (!ok && g_window)
        ok = SDL_GetWindowSizeInPixels(g_window, &ow, &oh) && ow > 0 && oh > 0;
    if (ok) {
        g_last_out_w = ow;
        g_last_out_h = oh;
    } else {
        ow = g_last_out_w;
        oh = g_last_out_h;
    }

    int fw = cfg->native_width, fh = cfg->native_height;
    if (cfg->output_size_hook)
        cfg->output_size_hook(ow, oh, &fw, &fh);
    /* Without widescreen the picture processor's rows are 256 pixels apart:
     * a wider frame would read past them. */
    int max_w = cfg->widescreen ? VIDEO_MAX_WIDE_WIDTH : 256;
    /* A size out of range falls back to the default instead of being clamped: with widescreen on,
       a width of 801 becomes 256, not 800. */
    if (fw < 1 || fw > max_w)
        fw = 256;
    if (fh < 1 || fh > VIDEO_MAX_HEIGHT)
        fh = 224;
    /* Extra columns on each side of the 256 wide picture: a frame 398 wide gives (398 - 256) / 2 =
       71. An odd width rounds down. */
    int cols = cfg->widescreen && fw > 256 ? (fw - 256) / 2 : 0;
    uint32_t flags = (g_config.new_renderer ? 1u : 0u) | (g_config.no_sprite_limits ? 8u : 0u);
    /* Without widescreen the pitch stays 1024 bytes even for a narrower frame, so rows are then
       not contiguous and video_present copies them one by one. */
    int pitch = (cfg->widescreen ? fw : 256) * 4;

    g_frame_w = fw;
    g_frame_h = fh;
    g_frame_pitch = pitch;
    g_wide_cols = cols;
    g_flags = flags;

    /* A side margin forces bit 0 on for the picture processor only; video_render_flags still
       reports the configured flags. */
    uint32_t ppu_flags = flags | (cols ? 1u : 0u);
    /* A replaced PpuState has a new address and so is told everything again, even when no size
       changed. */
    if (g_ppu && (!g_ppu_told || g_ppu_seen != g_ppu || g_ppu_pixels != g_host_frame || g_ppu_pitch != pitch ||
                  g_ppu_flags != ppu_flags || g_ppu_margin != cols)) {
        ppu_set_output(g_ppu, g_host_frame, (uint32_t)pitch, ppu_flags);
        /* a new margin clears the title's widescreen hints: only when it changes */
        if (!g_ppu_told || g_ppu_seen != g_ppu || g_ppu_margin != cols)
            ppu_set_wide_margin(g_ppu, cols);
        g_ppu_told = 1;
        g_ppu_seen = g_ppu;
        g_ppu_pixels = g_host_frame;
        g_ppu_pitch = pitch;
        g_ppu_flags = ppu_flags;
        g_ppu_margin = cols;
    }
}

/* Switch values read once: -2 not read yet. */
static long long env_number_once(long long *slot, const char *name, long long dflt)
{
    /* Base 0 lets the switch be written in decimal, in hex with 0x, or in octal with a leading 0,
       so "010" reads as 8. Text that is no number gives 0, not the default. */
    if (*slot == -2) {
        const char *v = desktop_getenv(name);
        *slot = v ? strtoll(v, 0, 0) : dflt;
    }
    return *slot;
}

/* Null means the variable is unset or has no text. The result points into buf, and a value longer
   than the buffer is cut. */
static const char *env_text_once(int *read, char *buf, size_t size, const char *name)
{
    if (!*read) {
        const char *v = desktop_getenv(name);
        snprintf(buf, size, "%s", v ? v : "");
        *read = 1;
    }
    return buf[0] ? buf : 0;
}

static long long g_shot_frame = -2, g_shot_from = -2, g_shot_to = -2;
static int g_shot_path_read, g_shot_dir_read, g_present_log_read, g_single_shot_done;
static char g_shot_path[1024], g_shot_dir[1024], g_present_log_path[1024];
static FILE *g_present_log;
static int g_present_log_failed;

/* Writes a binary PPM and returns 1 on success. The pitch is in bytes, and the top byte of each
   pixel is dropped. A failed write leaves the partial file in place. */
int video_screenshot_ppm(const char *path, const uint32_t *pixels, int pitch, int width, int height,
                         uint32_t frame, int log)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        crash_host_log("screenshot: cannot open %s", path);
        return 0;
    }
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    uint8_t *row = (uint8_t *)malloc((size_t)width * 3 + 1);
    int ok = row != 0;
    for (int y = 0; ok && y < height; y++) {
        const uint32_t *src = (const uint32_t *)((const uint8_t *)pixels + (size_t)y * (size_t)pitch);
        for (int x = 0; x < width; x++) {
            /* PPM wants red first: 0x00FF8040 is stored as FF 80 40. */
            row[x * 3 + 0] = (uint8_t)(src[x] >> 16);
            row[x * 3 + 1] = (uint8_t)(src[x] >> 8);
            row[x * 3 + 2] = (uint8_t)src[x];
        }
        ok = fwrite(row, 3, (size_t)width, f) == (size_t)width;
    }
    free(row);
    /* Buffered data may only reach the disk here, so a failed close counts as a failed write. */
    if (fclose(f) != 0)
        ok = 0;
    if (ok && log)
        crash_host_log("screenshot: wrote %s (%dx%d) at frame %u", path, width, height, frame);
    return ok;
}

static void present_diagnostics(const uint32_t *pixels, int pitch, int w, int h)
{
    /* Dumps are numbered one behind the simulated frame counter; a counter of 0 stays 0 instead of
       wrapping. */
    uint32_t dump_frame = g_sim_frame ? g_sim_frame - 1 : 0;
    framedump_bmp(dump_frame, pixels, (uint32_t)pitch, w, h);
    framedump_video(dump_frame, g_ppu);

    const char *single = env_text_once(&g_shot_path_read, g_shot_path, sizeof g_shot_path, "SCREENSHOT");
    /* Fires on the first presentation at or past the chosen frame, so a frame that was never
       presented itself cannot make it miss. The done mark is set before writing: a failed write is
       not tried again. */
    if (single && !g_single_shot_done && (long long)g_sim_frame >= env_number_once(&g_shot_frame, "SCREENSHOT_FRAME", 1)) {
        g_single_shot_done = 1;
        video_screenshot_ppm(single, pixels, pitch, w, h, g_sim_frame, 1);
    }

    const char *dir = env_text_once(&g_shot_dir_read, g_shot_dir, sizeof g_shot_dir, "SCREENSHOT_DIR");
    const char *log_path = env_text_once(&g_present_log_read, g_present_log_path, sizeof g_present_log_path, "PRESENT_LOG");
    if (!dir && !log_path)
        return;
    long long from = env_number_once(&g_shot_from, "SCREENSHOT_FROM", 0);
    long long to = env_number_once(&g_shot_to, "SCREENSHOT_TO", 2147483647LL);
    /* Both ends of the range are included. */
    if ((long long)g_sim_frame < from || (long long)g_sim_frame > to)
        return;
    /* Opened at the first presentation inside the range, replacing an older log. A failed open is
       remembered and not retried on later frames. */
    if (!g_present_log && !g_present_log_failed) {
        char path[1100];
        if (log_path)
            snprintf(path, sizeof path, "%s", log_path);
        else
            snprintf(path, sizeof path, "%s/presents.csv", dir);
        g_present_log = fopen(path, "w");
        if (g_present_log)
            fputs("present,frame,alpha,crc32,luma\n", g_present_log);
        else
            g_present_log_failed = 1;
    }
    unsigned present_no = (unsigned)g_presentations;
    if (g_present_log) {
        /* The checksum runs row by row over the visible pixels, so padding between rows never
           changes it. It starts from all ones and is inverted when printed. */
        uint32_t crc = 0xFFFFFFFFu;
        double luma = 0.0;
        for (int y = 0; y < h; y++) {
            const uint32_t *row = (const uint32_t *)((const uint8_t *)pixels + (size_t)y * (size_t)pitch);
            crc = crc32_continue(crc, row, (uint64_t)w * 4);
            for (int x = 0; x < w; x++)
                luma += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
        }
        /* Plain mean of the three channels, from 0 to 255, without weighting by colour: a pure red
           frame gives 85. */
        luma /= 3.0 * ((double)w * h);
        fprintf(g_present_log, "%u,%u,%.4f,%08x,%.3f\n", present_no, g_sim_frame, g_alpha, crc ^ 0xFFFFFFFFu, luma);
        /* Each row leaves the process at once, so the log keeps its rows if the program dies
           later. */
        fflush(g_present_log);
    }
    if (dir) {
        char path[1100];
        snprintf(path, sizeof path, "%s/present_%06u.ppm", dir, present_no);
        video_screenshot_ppm(path, pixels, pitch, w, h, g_sim_frame, 0);
    }
}

void video_present(void)
{
    const VideoSettings *cfg = video_settings();
    if (!g_ops)
        return;
    double t0 = g_now();
    video_update_output_size();
    int w = g_frame_w, h = g_frame_h;
    void *px = 0;
    int pitch = 0;
    /* The back end lends its pixel memory until present is called. Null means there is nothing to
       draw into: present still runs, but nothing is composed or counted. */
    g_ops->begin_frame(w, h, &px, &pitch);
    double t1 = g_now();
    host_profile_add(PROFILE_SURFACE_ACQUIRE, t1 - t0);
    if (!px) {
        g_ops->present();
        return;
    }

    int64_t bytes = (int64_t)w * h * 4;
    FrameBlendState *blend = video_frame_blend_state();
    /* Blending needs the setting, a state object and a frame within the limit, which is exactly
       800x240 at 4 bytes a pixel. */
    int blend_on = g_config.frame_blend && blend && bytes <= VIDEO_BLEND_MAX_BYTES;
    int staged = blend_on || bytes <= VIDEO_STAGING_BYTES;
    /* Later steps read the composed picture back, so it is built in staging memory and copied to
       the back end's pixels at the end. */
    uint32_t *target = staged ? g_staging : (uint32_t *)px;
    int tpitch = staged ? w * 4 : pitch;

    /* A title's hook may compose the picture itself from the blend factor; when it returns 0 the
       guest frame is copied unchanged. */
    if (!cfg->compose_hook || !cfg->compose_hook(target, tpitch, g_host_frame, w, h, g_alpha)) {
        if (g_frame_pitch == w * 4) /* contiguous rows: the frame-picture switches see them */
            framebmp_present(target, (uint32_t)tpitch, g_host_frame, w, h);
        else
            for (int y = 0; y < h; y++)
            memcpy((uint8_t *)target + (size_t)y * (size_t)tpitch,
                   (const uint8_t *)g_host_frame + (size_t)y * (size_t)g_frame_pitch, (size_t)w * 4);
    }
    if (blend_on) {
        /* Apply runs once per simulated frame and further presentations of it repeat: frames 7, 7,
           8 go apply, repeat, apply. */
        if ((int64_t)g_sim_frame == g_last_blended) {
            video_frame_blend_repeat(blend, target, w, h, tpitch);
        } else {
            video_frame_blend_apply(blend, target, w, h, tpitch);
            g_last_blended = g_sim_frame;
        }
    }
    /* Must come before the overlays are drawn, or the on-screen display would end up in the copy. */
    if (bytes <= VIDEO_STAGING_BYTES) {
        for (int y = 0; y < h; y++)
            memcpy(g_shot + (size_t)y * (size_t)w, (const uint8_t *)target + (size_t)y * (size_t)tpitch, (size_t)w * 4);
        g_shot_w = w;
        g_shot_h = h;
    }
    video_compose_overlays(target, tpitch, w, h, 2);
    double t2 = g_now();
    host_profile_add(PROFILE_COMPOSE, t2 - t1);

    /* Runs after the overlays, so these dumps do show them, and before the counter moves, so the
       first presentation is number 0. */
    present_diagnostics(target, tpitch, w, h);
    g_presentations++;

    /* The back end's rows may be further apart than the packed staging rows, hence one copy per
       row, finished before present. */
    if (staged) {
        for (int y = 0; y < h; y++)
            memcpy((uint8_t *)px + (size_t)y * (size_t)pitch, (const uint8_t *)g_staging + (size_t)y * (size_t)w * 4,
                   (size_t)w * 4);
    }
    g_ops->present();
    double t3 = g_now();
    host_profile_add(PROFILE_UPLOAD_PRESENT, t3 - t2);
    host_profile_timing_row(g_sim_frame, t3);
}

void video_compose_overlays(uint32_t *pixels, int pitch, int width, int height, int scale)
{
    osd_compose(pixels, pitch, width, height, scale);
}

const uint32_t *video_screenshot_copy(int *width, int *height)
{
    *width = g_shot_w;
    *height = g_shot_h;
    /* Points at the static copy, which the next composed frame overwrites. Both sizes are written
       even when the result is null. */
    return g_shot_w > 0 ? g_shot : 0;
}

/* Composes the current guest frame afresh at native size, without blending or overlays, and only
   when a title hook is set. Capacity counts pixels, not bytes: 256x224 needs 57344. On 0 the sizes
   are left untouched. */
int video_frame_capture(uint32_t *buffer, int64_t capacity, int *width, int *height)
{
    const VideoSettings *cfg = video_settings();
    int w = cfg->native_width, h = cfg->native_height;
    if (!cfg->compose_hook || !buffer || capacity < (int64_t)w * h)
        return 0;
    if (!cfg->compose_hook(buffer, w * 4, g_host_frame, w, h, 1.0))
        return 0;
    *width = w;
    *height = h;
    return 1;
}

/* Screenshots */

static double g_last_shot_request = -1e9;
static int g_gl_shot_pending;

int video_gl_screenshot_pending(void)
{
    /* Reading clears the flag, so one request is answered with 1 exactly once. */
    int p = g_gl_shot_pending;
    g_gl_shot_pending = 0;
    return p;
}

void video_screenshot_request(void)
{
    double now = g_now();
    /* A refused request does not move the stored time, so a held key still gets through about
       every half second. The limit covers the printed message too. */
    if (now - g_last_shot_request < 0.5)
        return;
    g_last_shot_request = now;
    if (g_config.output_method == 2)
        g_gl_shot_pending = 1;
    else
        printf("Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
}

int video_write_bmp(const char *path, const uint8_t *bgra, int width, int height, int top_down)
{
    if (width <= 0 || height <= 0)
        return 0;
    /* Rows of 4-byte pixels need no padding, so the size is a plain product: 256x224 gives 229376
       bytes, and 229430 with the 54-byte header. */
    uint32_t pixel_bytes = (uint32_t)width * (uint32_t)height * 4;
    uint8_t head[54] = {'B', 'M'};
    le_put32(head + 2, pixel_bytes + 54);
    le_put32(head + 10, 54);
    le_put32(head + 14, 40);
    le_put32(head + 18, (uint32_t)width);
    /* A positive height declares the rows bottom-up, which is why the loop below reverses top-down
       input. */
    le_put32(head + 22, (uint32_t)height);
    le_put16(head + 26, 1);
    le_put16(head + 28, 32);
    le_put32(head + 34, pixel_bytes);
    FILE *f = fopen(path, "wb");
    if (!f)
        return 0;
    int ok = fwrite(head, 1, sizeof head, f) == sizeof head;
    for (int y = 0; ok && y < height; y++) {
        /* For top-down input of 224 rows the first row written is row 223. */
        int src_row = top_down ? height - 1 - y : y;
        ok = fwrite(bgra + (size_t)src_row * (size_t)width * 4, 4, (size_t)width, f) == (size_t)width;
    }
    if (fclose(f) != 0)
        ok = 0;
    return ok;
}

/* On success the file already exists, empty, and the caller is expected to write over it. Tries at
   most 999 names. */
int video_screenshot_name(char *out, size_t size, const char *folder, const struct tm *t)
{
    char base[1024];
    snprintf(base, sizeof base, "%s/screenshot_%04d%02d%02d_%02d%02d%02d", folder, t->tm_year + 1900, t->tm_mon + 1,
             t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
    for (int n = 1; n < 1000; n++) {
        if (n == 1)
            snprintf(out, size, "%s.bmp", base);
        else
            snprintf(out, size, "%s_%d.bmp", base, n);
        /* Claim the name exclusively so two shots in one second never share it. */
        FILE *f = fopen(out, "wbx");
        if (f) {
            fclose(f);
            return 1;
        }
        /* Only a taken name is worth another number; a missing folder, for instance, would fail
           the same way each time. */
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

/* Window scale */

void video_window_scale_step(int step)
{
    const VideoSettings *cfg = video_settings();
    if (!g_window)
        return;
    SDL_WindowFlags wf = SDL_GetWindowFlags(g_window);
    /* The size of a fullscreen, minimised or maximised window is not ours to set, so the step is
       ignored and the stored scale stays. */
    if (wf & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
        return;
    /* Five quarters of the native width, rounded: 256 gives 1282 / 4 = 320. */
    int base_w = cfg->window_width_hook ? cfg->window_width_hook(cfg->native_width) : (cfg->native_width * 5 + 2) / 4;
    int base_h = cfg->window_height_hook ? cfg->window_height_hook() : 240;
    /* Both sizes are divisors below, so a hook's 0 must not get through. */
    if (base_w < 1)
        base_w = 1;
    if (base_h < 1)
        base_h = 1;
    int top = 31, left = 1, bottom = 1, right = 1;
    /* The failed call may have overwritten the sizes, so the assumed borders are set again. */
    if (!SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right)) {
        top = 31;
        left = bottom = right = 1;
    }
    SDL_DisplayID display = SDL_GetDisplayForWindow(g_window);
    SDL_Rect usable;
    int known = display && SDL_GetDisplayUsableBounds(display, &usable);
    int max_scale = 10;
    if (known) {
        /* A quarter of the base size may hang over the edge. With a base of 320, 1920 usable
           pixels and borders of 1, (80 + 1918) / 320 gives 6, where a strict fit would give 5. */
        int sx = (base_w / 4 + usable.w - left - right) / base_w;
        int sy = (base_h / 4 + usable.h - top - bottom) / base_h;
        max_scale = sx < sy ? sx : sy;
    }
    /* [Graphics] WindowScale as the desktop main applied it (no setting is
     * the default scale the window opened at). */
    int current = desktop_window_scale(g_config.window_scale);
    int scale = current + step;
    /* The lower limit is applied last, so a display too small even for scale 1 still gets 1 and
       not 0. */
    if (scale > max_scale)
        scale = max_scale;
    if (scale < 1)
        scale = 1;
    g_config.window_scale = (uint8_t)scale;
    int w = base_w * scale, h = base_h * scale;
    crash_host_log("window scale: %d -> %d (%dx%d)", current, scale, w, h);
    SDL_SetWindowSize(g_window, w, h);
    if (known) {
        float mx = 0, my = 0;
        SDL_GetGlobalMouseState(&mx, &my);
        /* Centres the window on the mouse pointer, then pushes it back inside the usable area. */
        int x = (int)mx - w / 2, y = (int)my - h / 2;
        if (x + w > usable.x + usable.w - right)
            x = usable.x + usable.w - right - w;
        /* Left and top are checked after right and bottom, so a window larger than the area keeps
           its title bar and left edge on screen. */
        if (x < usable.x + left)
            x = usable.x + left;
        if (y + h > usable.y + usable.h - bottom)
            y = usable.y + usable.h - bottom - h;
        if (y < usable.y + top)
            y = usable.y + top;
        SDL_SetWindowPosition(g_window, x, y);
    } else {
        /* Without known display bounds there is nothing to clamp against, so SDL centres the
           window. */
        SDL_SetWindowPosition(g_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}
