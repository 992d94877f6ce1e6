#include "host/loop/desktop_loop.h"

#include <stdio.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "host/loop/loop_sdl.h"
#include "host/pacer/frame_blend.h"
#include "host/video/video_gl.h"
#include "host/video/video_output.h"
#include "host/video/video_start.h"

#include "host/input/input.h"
#include "host/overlays/overlay_loop.h"

#include "host/app/desktop_services.h"
#include "host/app/game_descriptor.h"
#include "host/crash/host_log.h"
#include "core/runtime/game_info.h"

/* Title video hook */

static void (*g_descriptor_video_hook)(int, int, int, int, struct DesktopRect *);

static void descriptor_video_hook(int fw, int fh, int ow, int oh, VideoRect *r)
{
    DesktopRect d = {r->x, r->y, r->w, r->h};
    g_descriptor_video_hook(fw, fh, ow, oh, &d);
    r->x = d.x;
    r->y = d.y;
    r->w = d.w;
    r->h = d.h;
}

void video_set_descriptor_hook(void (*hook)(int, int, int, int, struct DesktopRect *))
{
    g_descriptor_video_hook = hook;
    video_settings()->video_hook = hook ? descriptor_video_hook : 0;
}

/* Back end */

static const char *output_method_name(int method)
{
    return method == 2 ? "OpenGL" : method == 1 ? "SDL-Software" : "SDL";
}

/* Whether OutputMethod asks for the renderer in effect: OpenGL for
 * "opengl", SDL-Software for "software", SDL for any other. */
static int method_agrees(int method, const char *renderer)
{
    int opengl = config_same_renderer(renderer, "opengl"), software = config_same_renderer(renderer, "software");
    return method == 2 ? opengl : method == 1 ? software : !opengl && !software;
}

/* What the user wrote about the renderer, before the choice puts the
 * renderer in effect into the record. An empty renderer is no Renderer line
 * or "auto" (renderer_given tells them apart): OutputMethod decides. */
typedef struct RendererAsk {
    char renderer[sizeof g_config.renderer];
    int renderer_given;
    int method;
    int method_given;
} RendererAsk;

/* What the log calls the Renderer setting when it names no renderer. */
static const char *auto_source(const RendererAsk *ask)
{
    return ask->renderer_given ? "Renderer = auto" : "no Renderer line";
}

/* The line that says which setting decided when the settings agree. */
static void log_renderer_source(const char *used, const RendererAsk *ask)
{
    const char *shader = g_config.shader ? g_config.shader : "";
    if (ask->renderer[0]) {
        crash_host_log("renderer: %s in effect: [Graphics] Renderer = %s", used, ask->renderer);
    } else if (ask->method_given) {
        crash_host_log("renderer: %s in effect: [Graphics] OutputMethod = %s decides (%s)", used,
                       output_method_name(ask->method), auto_source(ask));
    } else if (shader[0] && config_same_renderer(used, "opengl") && ask->method != 2) {
        crash_host_log("renderer: opengl in effect: config.ini names %s and no OutputMethod; [Graphics] "
                       "Shader decides (it needs OpenGL)",
                       ask->renderer_given ? "Renderer = auto" : "no Renderer");
    } else if (ask->renderer_given) {
        crash_host_log("renderer: %s in effect: [Graphics] Renderer = auto and no OutputMethod; the %sdefault "
                       "OutputMethod = %s applies",
                       used, config_title_output_method() >= 0 ? "title's " : "", output_method_name(ask->method));
    } else {
        crash_host_log("renderer: %s in effect: config.ini names no Renderer or OutputMethod; the %sdefault "
                       "OutputMethod = %s applies",
                       used, config_title_output_method() >= 0 ? "title's " : "", output_method_name(ask->method));
    }
}

/* Renderer, OutputMethod and a shader (which needs OpenGL) make one
 * choice: a shader decides over both, a Renderer line naming a renderer
 * over OutputMethod, OutputMethod when there is no Renderer line or it says
 * "auto", and the title's default OutputMethod when config.ini names
 * neither. The log says which one decided. The rewrite of config.ini keeps
 * the user's settings, not the renderer in effect: each line the user wrote
 * stays as written, and a line the user did not write is the one that goes
 * with them (OutputMethod that goes with the Renderer named, "auto" for no
 * Renderer line). */
static void settle_renderer_settings(const RendererAsk *ask)
{
    const char *used = g_config.renderer[0] ? g_config.renderer : "auto";
    const char *shader = g_config.shader ? g_config.shader : "";
    int renderer_lost = ask->renderer[0] && !config_same_renderer(ask->renderer, used);
    int method_lost = ask->method_given && !method_agrees(ask->method, used);
    int method = ask->method_given  ? ask->method
                 : ask->renderer[0] ? config_output_method_for_renderer(ask->renderer)
                                    : ask->method;
    /* The renderer the default OutputMethod asks for may not start here
     * (OpenGL below 3.3 core): the list does not offer it and Auto runs. */
    int default_lost = !ask->renderer[0] && !ask->method_given && !method_agrees(ask->method, used) &&
                       !(shader[0] && config_same_renderer(used, "opengl"));
    config_keep_user_renderer(ask->renderer, method);
    if (default_lost) {
        crash_host_log("renderer: %s in effect: the %sdefault OutputMethod = %s is not available on this machine",
                       used, config_title_output_method() >= 0 ? "title's " : "", output_method_name(ask->method));
        return;
    }
    if (!renderer_lost && !method_lost) {
        log_renderer_source(used, ask);
        return;
    }
    const char *why = shader[0] && config_same_renderer(used, "opengl") && (renderer_lost || ask->method != 2)
                          ? "[Graphics] Shader decides (it needs OpenGL)"
                      : renderer_lost    ? "the renderer asked for is not available"
                      : ask->renderer[0] ? "[Graphics] Renderer decides over OutputMethod"
                                         : "the renderer OutputMethod asks for is not available";
    char kept[96] = "";
    if (renderer_lost)
        snprintf(kept, sizeof kept, "Renderer = %s", ask->renderer);
    if (method_lost)
        snprintf(kept + strlen(kept), sizeof kept - strlen(kept), "%sOutputMethod = %s", kept[0] ? ", " : "",
                 output_method_name(ask->method));
    crash_host_log("renderer: %s in effect: %s; config.ini keeps %s", used, why, kept);
}

/* Whether the renderer in effect is the one the user's Renderer names. */
static int g_renderer_named;

uint64_t video_choose_backend(void)
{
    /* The shader rule of the renderer choice needs the title's answer now,
     * before the main loop takes the rest of the descriptor. */
    const GameDescriptor *d = desktop_descriptor();
    if (d)
        video_settings()->shaders_supported = d->shader_presets_supported != 0;
    RendererAsk ask;
    snprintf(ask.renderer, sizeof ask.renderer, "%s", g_config.renderer);
    ask.renderer_given = g_config.renderer_given;
    ask.method = g_config.output_method;
    ask.method_given = g_config.output_method_given;
    /* Released once the game's window exists (video_create_window). */
    video_gl_library_hold();
    video_renderer_apply(video_renderer_resolve());
    settle_renderer_settings(&ask);
    /* Only a renderer the user's Renderer setting names gets no second
     * choice when it does not start. */
    g_renderer_named = ask.renderer[0] && !config_same_renderer(ask.renderer, "auto") &&
                       config_same_renderer(ask.renderer, g_config.renderer);
    return video_install_backend();
}

int video_backend_start(SDL_Window **window, const VideoWindowSpec *spec)
{
    return video_start_backend(window, spec, g_renderer_named);
}

const char *video_backend_name(void)
{
    if (video_ops() == &video_gl_ops)
        return "opengl";
    return g_config.output_method == 1 ? "sdl-software" : "sdl";
}

const uint32_t *video_host_frame_pixels(void)
{
    return video_host_frame();
}

void pacer_forget_blend_history(void)
{
    video_frame_blend_reset(video_frame_blend_state());
    video_present_forget_blended();
}

/* Loop state set by commands */

static int g_paused, g_turbo, g_overlay_request, g_overlay_active;

int desktop_loop_toggle_pause(void)
{
    HostLoop *loop = host_loop_current();
    g_paused = loop ? !loop->paused : !g_paused;
    if (loop)
        loop->paused = g_paused;
    return g_paused;
}

void desktop_loop_set_turbo(int on)
{
    g_turbo = on != 0;
    HostLoop *loop = host_loop_current();
    if (loop)
        loop->turbo = g_turbo;
}

void desktop_loop_request_overlay(int which)
{
    HostLoop *loop = host_loop_current();
    if (loop)
        loop->overlay_request = which;
    else
        g_overlay_request = which;
}

int desktop_loop_take_overlay_request(void)
{
    HostLoop *loop = host_loop_current();
    int r = g_overlay_request;
    g_overlay_request = 0;
    if (loop && loop->overlay_request) {
        r = loop->overlay_request;
        loop->overlay_request = 0;
    }
    return r;
}

int desktop_overlay_active(void)
{
    return g_overlay_active;
}

void desktop_set_overlay_active(int active)
{
    g_overlay_active = active != 0;
}

void video_pause_dim(void)
{
    if (video_ops() == &video_gl_ops) {
        video_gl_present_dimmed();
        return;
    }
    SDL_Renderer *r = video_sdl_renderer();
    if (video_ops() != &video_sdl_ops || !r)
        return;
    video_sdl_draw();
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0, 0, 0, VIDEO_PAUSE_DIM_ALPHA);
    SDL_RenderFillRect(r, NULL);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_RenderPresent(r);
}

void video_sync_window_mode(const DesktopConfig *before)
{
    const DesktopConfig *now = &g_config;
    SDL_Window *w = video_window();
    if (w && before->fullscreen != now->fullscreen) {
        SDL_SetWindowFullscreen(w, now->fullscreen != 0);
        if (now->fullscreen)
            SDL_HideCursor();
        else
            SDL_ShowCursor();
    }
    int automatic = now->window_width == 0 || now->window_height == 0;
    if (w && automatic && !now->fullscreen &&
        (before->window_scale != now->window_scale || before->display_aspect != now->display_aspect ||
         before->fullscreen != now->fullscreen))
        video_window_scale_step(0);
    video_gl_set_vsync_override(video_vsync_mode());
    const VideoOutputOps *ops = video_ops();
    if (ops && ops->apply_vsync)
        ops->apply_vsync();
    if (before->frame_blend != now->frame_blend)
        video_frame_blend_enable();
    int rescan = 0;
    for (int i = 0; i < CONFIG_MAX_PLAYERS; i++)
        rescan |= before->source[i] != now->source[i] || before->enable_gamepad[i] != now->enable_gamepad[i];
    if (rescan)
        input_rescan_gamepads();
}

/* The loop run */

static const bool *(*g_key_state_reader)(void);

void desktop_loop_set_key_state_reader(const bool *(*reader)(void))
{
    g_key_state_reader = reader;
}

const bool *desktop_loop_key_state(void)
{
    return g_key_state_reader ? g_key_state_reader() : SDL_GetKeyboardState(NULL);
}

static const bool *key_state(void)
{
    return desktop_loop_key_state();
}

/* The gestures fire once when they become complete: the launcher gesture
 * asks for the in-game launcher, the rewind gesture for the rewind strip. */
static void check_gestures(uint32_t pad_word)
{
    if (input_gesture_fired(&g_input_gestures[1], pad_word)) {
        crash_host_log("pad gesture: launcher");
        desktop_loop_request_overlay(kOverlayRequest_Launcher);
    }
    if (input_gesture_fired(&g_input_gestures[0], pad_word)) {
        crash_host_log("pad gesture: rewind");
        desktop_loop_request_overlay(kOverlayRequest_Rewind);
    }
}

/* Players 1 and 2 make the frame runner's input word; players 3 and up go
 * straight to their seats in the controller block. */
static uint32_t gather_input(HostLoop *loop)
{
    (void)loop;
    const bool *keys = key_state();
    uint32_t word = input_frame_word(keys);
    /* Buttons held through an overlay's closing stay away from the game
     * until they are released. */
    word = (word & ~0xFFFu) | overlays_filter_pad(word & 0xFFFu);
    check_gestures(word & 0xFFFu);
    int seats = snes_seat_count();
    input_feed_extra_players(keys, config_max_players(), seats < 2 ? 2 : seats, snes_set_pad);
    return word;
}

static HostLoopOps g_extra_ops;
static int g_have_extra;

void desktop_loop_set_extra_ops(const HostLoopOps *extra)
{
    if (extra) {
        g_extra_ops = *extra;
        g_have_extra = 1;
    } else {
        g_have_extra = 0;
    }
}

/* Entries of b that are set replace those of a. */
static void merge_ops(HostLoopOps *a, const HostLoopOps *b)
{
#define TAKE(field) \
    if (b->field)   \
        a->field = b->field;
    TAKE(pump_events) TAKE(gather_input) TAKE(script_step) TAKE(overlays) TAKE(pre_frame) TAKE(try_runahead)
    TAKE(run_frame) TAKE(after_frame) TAKE(frame_stats) TAKE(set_skip_render) TAKE(render_skipped)
    TAKE(end_of_frame) TAKE(raster_capture) TAKE(frame_periods) TAKE(state_generation)
    TAKE(state_generation_changed) TAKE(pause_audio) TAKE(volume_step) TAKE(catch_up) TAKE(presentation_rate)
    TAKE(display_refresh_hz) TAKE(present) TAKE(wram) TAKE(cpu_regs) TAKE(autosave) TAKE(write_config)
    TAKE(save_battery) TAKE(stop_rewind_runahead) TAKE(title_shutdown) TAKE(close_audio) TAKE(close_video)
    TAKE(relaunch)
#undef TAKE
    if (b->audio_rate)
        a->audio_rate = b->audio_rate;
}

static const GameDescriptor *g_desc;

static int descriptor_compose(uint32_t *target, int pitch, const uint32_t *src, int w, int h, double alpha)
{
    return g_desc->compose(target, pitch, src, w, h, alpha);
}

static void descriptor_frame_stats(const HostFrameStats *st)
{
    g_desc->frame_stats(st);
}

static void apply_descriptor(HostLoopOps *ops)
{
    const GameDescriptor *d = desktop_descriptor();
    g_desc = d;
    if (!d)
        return;
    VideoSettings *cfg = video_settings();
    cfg->widescreen = d->widescreen != 0;
    cfg->shaders_supported = d->shader_presets_supported != 0;
    cfg->output_size_hook = d->output_size;
    cfg->compose_hook = d->compose ? descriptor_compose : 0;
    cfg->presentation_rate_hook = d->presentation_rate;
    cfg->window_width_hook = d->window_width;
    cfg->window_height_hook = d->window_height;
    ops->pre_frame = d->pre_frame;
    ops->frame_stats = d->frame_stats ? descriptor_frame_stats : 0;
    ops->catch_up = d->catch_up;
    ops->title_shutdown = d->shutdown;
}

int desktop_run_main_loop(DesktopRunContext *ctx)
{
    static HostLoop loop;
    HostLoopOps ops;
    VideoSettings *cfg = video_settings();
    cfg->guest_rate = ctx->guest_rate;
    cfg->native_width = ctx->native_width > 0 ? ctx->native_width : 256;
    cfg->native_height = ctx->native_height > 0 ? ctx->native_height : 224;
    if (ctx->widescreen_columns > 0)
        cfg->widescreen = 1;
    if (ctx->window)
        video_set_window(ctx->window);
    host_loop_set_config_path(ctx->config_path);

    host_loop_default_ops(&ops);
    ops.gather_input = gather_input;
    apply_descriptor(&ops);
    if (g_have_extra)
        merge_ops(&ops, &g_extra_ops);
    host_loop_start(&loop, &ops, host_clock_system(), ctx->guest_rate);
    if (ctx->config_path)
        snprintf(loop.config_path, sizeof loop.config_path, "%s", ctx->config_path);
    loop.audio_open = ctx->audio_open != 0;
    loop.paused = g_paused;
    loop.paused_prev = g_paused;
    loop.turbo = g_turbo;
    loop.overlay_request = g_overlay_request;
    g_overlay_request = 0;
    host_loop_run(&loop);
    return host_loop_shutdown(&loop);
}
