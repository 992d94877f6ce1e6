/* SDL 2D renderer back end: a streaming ARGB8888 texture drawn into the
 * aspect-fitted rectangle. */
#include "host/video/video_output.h"

#include <stdio.h>

#include <SDL3/SDL.h>

#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"
#include "host/config/config.h"

/* Null while the back end is not running; the frame, draw, present and vsync entry points return
   early on it. */
static SDL_Renderer *g_renderer;
static SDL_Texture *g_texture;
/* Size g_texture was made with; sdl_begin_frame compares each frame's size with it. */
static int g_tex_w, g_tex_h;
/* Set between a successful lock in sdl_begin_frame and the unlock in video_sdl_draw. */
static int g_locked;
/* Worked out in sdl_begin_frame and kept, so a repeated draw lands in the same place. */
static SDL_FRect g_dest;
static int g_software;

static SDL_ScaleMode scale_mode(void)
{
    return g_config.linear_filtering ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST;
}

static void sdl_set_vsync(void)
{
    if (g_software)
        return;
    int mode = video_vsync_mode();
    /* Mode -1 is SDL's adaptive vsync, which a driver may refuse; plain vsync on every refresh is
       tried then. */
    if (!SDL_SetRenderVSync(g_renderer, mode) && mode == -1)
        SDL_SetRenderVSync(g_renderer, 1);
}

static SDL_Texture *sdl_make_texture(int w, int h)
{
    SDL_Texture *t = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t)
        return 0;
    /* Without blending the frame's alpha bytes have no effect: its pixels replace what lies below. */
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, scale_mode());
    g_tex_w = w;
    g_tex_h = h;
    return t;
}

static int sdl_init(SDL_Window *window)
{
    const VideoSettings *cfg = video_settings();
    if (g_config.shader && g_config.shader[0])
        fprintf(stderr, "Warning: Shaders are supported only with the OpenGL backend\n");
    g_software = g_config.output_method == 1;
    /* NULL leaves the driver to SDL, which honours the render-driver hint. */
    g_renderer = SDL_CreateRenderer(window, g_software ? "software" : NULL);
    if (!g_renderer) {
        fprintf(stderr, "Failed to create renderer: %s\n", SDL_GetError());
        return 0;
    }
    sdl_set_vsync();
    if (desktop_getenv("HOST_PROFILE") || desktop_getenv("FRAME_TIMING")) {
        /* -2 in the printed line marks a query that failed, as SDL uses -1, 0 and positive
           intervals. */
        int vsync = -2;
        if (!SDL_GetRenderVSync(g_renderer, &vsync))
            vsync = -2;
        double display_hz = 60.0;
        const SDL_DisplayMode *mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
        if (mode && mode->refresh_rate > 0.0f)
            display_hz = mode->refresh_rate;
        const char *name = SDL_GetRendererName(g_renderer);
        fprintf(stderr, "Renderer: %s (vsync=%d display_hz=%.3f simulation_hz=%.6f)\n", name ? name : "(unknown)",
                vsync, display_hz, cfg->guest_rate);
    }
    g_texture = sdl_make_texture(cfg->native_width, cfg->native_height);
    if (!g_texture) {
        fprintf(stderr, "Failed to create texture: %s\n", SDL_GetError());
        /* Clearing the pointer as well keeps the other entry points from using a destroyed
           renderer. */
        SDL_DestroyRenderer(g_renderer);
        g_renderer = 0;
        return 0;
    }
    return 1;
}

static void sdl_destroy(void)
{
    /* The texture goes first: destroying a renderer also frees its textures, which would leave
       g_texture dangling. */
    if (g_texture)
        SDL_DestroyTexture(g_texture);
    g_texture = 0;
    if (g_renderer)
        SDL_DestroyRenderer(g_renderer);
    g_renderer = 0;
    g_locked = 0;
}

static int sdl_output_size(int *w, int *h)
{
    if (!g_renderer || !SDL_GetCurrentRenderOutputSize(g_renderer, w, h)) {
        *w = 0;
        *h = 0;
        return 0;
    }
    return 1;
}

/* Hands out the locked texture's memory for one frame. *pixels stays null when there is nothing to
   write to. Locked memory need not hold the previous frame, so the caller has to fill all of it. */
static void sdl_begin_frame(int width, int height, void **pixels, int *pitch)
{
    *pixels = 0;
    *pitch = 0;
    if (!g_renderer)
        return;
    /* A 256 x 224 texture followed by a 400 x 224 frame is destroyed and made anew. */
    if (!g_texture || g_tex_w != width || g_tex_h != height) {
        if (g_texture)
            SDL_DestroyTexture(g_texture);
        g_texture = sdl_make_texture(width, height);
        if (!g_texture)
            desktop_fatal("SDL texture allocation failed");
    }
    /* The size stays at least 1 x 1 for video_dest_rect, even when the query fails or reports 0. */
    int ow = 1, oh = 1;
    SDL_GetCurrentRenderOutputSize(g_renderer, &ow, &oh);
    if (ow < 1)
        ow = 1;
    if (oh < 1)
        oh = 1;
    VideoRect r = video_dest_rect(width, height, ow, oh);
    g_dest.x = (float)r.x;
    g_dest.y = (float)r.y;
    g_dest.w = (float)r.w;
    g_dest.h = (float)r.h;
    if (!SDL_LockTexture(g_texture, NULL, pixels, pitch)) {
        fprintf(stderr, "Failed to lock texture: %s\n", SDL_GetError());
        *pixels = 0;
        return;
    }
    g_locked = 1;
}

void video_sdl_draw(void)
{
    if (!g_renderer)
        return;
    /* Unlocking hands the written pixels to the texture, so it must come before the texture is
       drawn. A second draw finds g_locked clear and shows the same frame again. */
    if (g_locked) {
        SDL_UnlockTexture(g_texture);
        g_locked = 0;
    }
    /* The clear paints the area outside g_dest black. */
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    if (g_texture)
        SDL_RenderTexture(g_renderer, g_texture, NULL, &g_dest);
}

static void sdl_present(void)
{
    if (!g_renderer)
        return;
    video_sdl_draw();
    SDL_RenderPresent(g_renderer);
}

static void sdl_apply_vsync(void)
{
    if (!g_renderer)
        return;
    sdl_set_vsync();
    /* The scale mode is otherwise set only when a texture is made, so a changed filter setting
       reaches the present one here. */
    if (g_texture)
        SDL_SetTextureScaleMode(g_texture, scale_mode());
}

SDL_Renderer *video_sdl_renderer(void)
{
    return g_renderer;
}

const VideoOutputOps video_sdl_ops = {sdl_init, sdl_destroy, sdl_output_size, sdl_begin_frame, sdl_present, sdl_apply_vsync};
