/* Geometry rules shared by both back ends, the renderer list and choice, the
 * vsync mode and the borderless hit test. */
#include "host/video/video_output.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "host/config/config.h"
#include "host/config/config_text.h"
#include "host/crash/host_log.h"
#include "host/video/video_gl.h"

void video_aspect_shape(int display_aspect, int *num, int *den)
{
    switch (display_aspect) {
    case 1: *num = 1; *den = 1; break;
    case 2: *num = 7; *den = 8; break;
    default: *num = 7; *den = 6; break;
    }
}

static int round_half_up(double v)
{
    return (int)floor(v + 0.5);
}

VideoRect video_aspect_fit(int frame_w, int frame_h, int out_w, int out_h, int display_aspect)
{
    VideoRect r = {0, 0, out_w, out_h};
    if (frame_w <= 0 || frame_h <= 0 || out_w <= 0 || out_h <= 0)
        return r;
    int num, den;
    video_aspect_shape(display_aspect, &num, &den);
    double shown_w = (double)num * frame_w / den;
    double sx = out_w / shown_w, sy = (double)out_h / frame_h;
    double scale = sx < sy ? sx : sy;
    int w = round_half_up(scale * shown_w);
    int h = round_half_up(scale * frame_h);
    if (w > out_w)
        w = out_w;
    if (h > out_h)
        h = out_h;
    int left_w = out_w - w, left_h = out_h - h;
    if (left_w > 0 && left_w <= (out_w + frame_w - 1) / frame_w)
        w = out_w;
    if (left_h > 0 && left_h <= (out_h + frame_h - 1) / frame_h)
        h = out_h;
    r.w = w;
    r.h = h;
    r.x = (out_w - w) / 2;
    r.y = (out_h - h) / 2;
    return r;
}

VideoRect video_dest_rect(int frame_w, int frame_h, int out_w, int out_h)
{
    const VideoSettings *cfg = video_settings();
    VideoRect r;
    if (g_config.ignore_aspect_ratio || frame_w <= 0 || frame_h <= 0 || out_w <= 0 || out_h <= 0) {
        r.x = 0;
        r.y = 0;
        r.w = out_w;
        r.h = out_h;
    } else {
        r = video_aspect_fit(frame_w, frame_h, out_w, out_h, g_config.display_aspect);
    }
    if (cfg->video_hook)
        cfg->video_hook(frame_w, frame_h, out_w, out_h, &r);
    return r;
}

/* Renderer list */

#define RENDERER_MAX 12

static VideoRendererEntry g_renderers[RENDERER_MAX];
static int g_renderer_count;
static int g_renderers_built;
/* SDL drivers of this build that this machine could not create when the
 * list was built: a setting that names one is told apart from a name no
 * build has. */
static char g_uncreatable[RENDERER_MAX][32];
static int g_uncreatable_count;

static void copy_text(char *dst, size_t size, const char *src)
{
    text_copy(dst, size, src ? src : "");
}

const char *video_renderer_label(const char *driver)
{
    /* Names a person reads: "gpu" is SDL's renderer over its GPU interface
     * (Vulkan, Direct3D 12 or Metal underneath). */
    static const struct {
        const char *name, *label;
    } labels[] = {
        {"direct3d", "Direct3D 9"}, {"direct3d11", "Direct3D 11"}, {"direct3d12", "Direct3D 12"},
        {"vulkan", "Vulkan"},       {"metal", "Metal"},             {"gpu", "SDL GPU"},
        {"software", "Software"},   {"opengl", "OpenGL"},           {"auto", "Auto"},
    };
    for (size_t i = 0; i < sizeof labels / sizeof labels[0]; i++)
        if (strcmp(driver, labels[i].name) == 0)
            return labels[i].label;
    return driver;
}

/* The OpenGL drivers of SDL's renderer are not offered: "opengl" is the
 * OpenGL back end of its own. */
static int driver_offered(const char *driver)
{
    return driver && driver[0] && strcmp(driver, "opengl") != 0 && strcmp(driver, "opengles2") != 0 &&
           strcmp(driver, "opengles") != 0;
}

static void add_entry(const char *name, const char *label)
{
    copy_text(g_renderers[g_renderer_count].name, 32, name);
    copy_text(g_renderers[g_renderer_count].label, 32, label);
    g_renderer_count++;
}

static void build_list(int opengl, const char *const *drivers, int count)
{
    g_renderer_count = 0;
    add_entry("auto", "Auto");
    if (opengl)
        add_entry("opengl", "OpenGL");
    for (int i = 0; i < count && g_renderer_count < RENDERER_MAX; i++) {
        const char *d = drivers[i];
        if (driver_offered(d))
            add_entry(d, video_renderer_label(d));
    }
    g_renderers_built = 1;
}

void video_renderer_list_from(const char *const *drivers, int count)
{
    g_uncreatable_count = 0;
    build_list(1, drivers, count);
}

/* A renderer this machine cannot start: said once, and remembered so that a
 * setting naming it is told apart from a name no build has. */
static void not_offered(const char *name, const char *why)
{
    crash_host_log("renderer %s (%s) is not offered: this machine cannot create it (%s)", video_renderer_label(name),
                   name, why);
    if (g_uncreatable_count < RENDERER_MAX)
        copy_text(g_uncreatable[g_uncreatable_count++], 32, name);
}

/* Whether this machine can create an SDL renderer with the driver: a hidden
 * window of its own takes one and gives it back. A driver that cannot load
 * (no Vulkan library, no device) says so at once. */
static int driver_creatable(const char *driver, char *why, size_t why_size)
{
    SDL_Window *w = SDL_CreateWindow("renderer probe", 64, 64, SDL_WINDOW_HIDDEN);
    SDL_Renderer *r = w ? SDL_CreateRenderer(w, driver) : NULL;
    if (!r)
        copy_text(why, why_size, SDL_GetError());
    if (r)
        SDL_DestroyRenderer(r);
    if (w)
        SDL_DestroyWindow(w);
    return r != NULL;
}

/* The SDL drivers this machine can create, in SDL's order. The software
 * renderer draws into the window's own surface and is always there; the
 * others are probed (video is up when `video` is set). */
static int creatable_drivers(int video, const char **out, int capacity)
{
    int count = 0, n = SDL_GetNumRenderDrivers();
    for (int i = 0; i < n && count < capacity; i++) {
        const char *d = SDL_GetRenderDriver(i);
        if (!driver_offered(d))
            continue;
        char why[160] = "video could not be started";
        if (strcmp(d, "software") == 0 || (video && driver_creatable(d, why, sizeof why)))
            out[count++] = d;
        else
            not_offered(d, why);
    }
    return count;
}

/* Whether the OpenGL back end starts here, tried the way the game starts it:
 * a machine whose OpenGL stops below 3.3 core (virtual machines, remote
 * desktops) would otherwise be offered a renderer that ends every start. */
static int opengl_startable(int video)
{
    char why[256] = "video could not be started";
    if (video && video_gl_probe(why, sizeof why))
        return 1;
    not_offered("opengl", why);
    return 0;
}

/* Every renderer is tried once, when the list is built (video is started
 * for the probes when nothing started it yet). */
static void probe_and_build(void)
{
    int own_video = !SDL_WasInit(SDL_INIT_VIDEO);
    int video = !own_video || SDL_InitSubSystem(SDL_INIT_VIDEO);
    const char *drivers[32];
    g_uncreatable_count = 0;
    int opengl = opengl_startable(video);
    build_list(opengl, drivers, creatable_drivers(video, drivers, 32));
    if (own_video && video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void video_renderer_list(void)
{
    if (g_renderers_built)
        return;
    probe_and_build();
    char names[RENDERER_MAX * 34] = "";
    size_t used = 0;
    for (int i = 0; i < g_renderer_count && used < sizeof names; i++) {
        int n = snprintf(names + used, sizeof names - used, "%s%.31s", i ? ", " : "", g_renderers[i].name);
        if (n > 0)
            used += (size_t)n;
    }
    crash_host_log("renderers offered: %s", names);
}

int video_renderer_count(void)
{
    video_renderer_list();
    return g_renderer_count;
}

const VideoRendererEntry *video_renderer_entry(int index)
{
    video_renderer_list();
    if (index < 0 || index >= g_renderer_count)
        return 0;
    return &g_renderers[index];
}

int video_renderer_resolve(void)
{
    const DesktopConfig *c = &g_config;
    char request[32];
    if (c->renderer[0])
        copy_text(request, sizeof request, c->renderer);
    else
        copy_text(request, sizeof request,
                  c->output_method == 2 ? "opengl" : c->output_method == 1 ? "software" : "auto");
    if (video_settings()->shaders_supported && c->shader && c->shader[0] &&
        !config_same_renderer(request, "opengl")) {
        crash_host_log("renderer '%s' -> opengl: shader '%s' needs OpenGL", request, c->shader);
        copy_text(request, sizeof request, "opengl");
    }
    /* Renderer names compare without letter case, as OutputMethod and
     * "auto" do: "OpenGL" is the opengl entry. */
    int count = video_renderer_count();
    for (int i = 0; i < count; i++)
        if (config_same_renderer(g_renderers[i].name, request))
            return i;
    for (int i = 0; i < g_uncreatable_count; i++)
        if (config_same_renderer(g_uncreatable[i], request)) {
            fprintf(stderr, "[video] Renderer '%s' cannot be created on this machine; using Auto\n", request);
            return 0;
        }
    fprintf(stderr, "[video] Renderer '%s' is not available in this build; using Auto\n", request);
    return 0;
}

void video_renderer_apply(int index)
{
    DesktopConfig *c = &g_config;
    config_forget_user_renderer();
    const VideoRendererEntry *e = video_renderer_entry(index);
    if (!e)
        e = video_renderer_entry(0);
    copy_text(c->renderer, sizeof c->renderer, e->name);
    if (strcmp(e->name, "opengl") == 0)
        c->output_method = 2;
    else if (strcmp(e->name, "software") == 0)
        c->output_method = 1;
    else
        c->output_method = 0;
    if (strcmp(e->name, "auto") != 0) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, e->name);
        crash_host_log("renderer request: %s ([Graphics] Renderer)", e->name);
    }
}

int video_vsync_mode(void)
{
    const VideoSettings *cfg = video_settings();
    if (cfg->presentation_rate_hook && cfg->presentation_rate_hook(0.0) > 0.0)
        return 0;
    if (g_config.disable_frame_delay)
        return 0;
    switch (g_config.vsync) {
    case 0: return 0;
    case 2: return -1;
    default: return 1;
    }
}

/* Borderless hit test */

int video_hit_test_at(int w, int h, int x, int y, int fullscreen, int ctrl)
{
    const int edge = 20;
    if (fullscreen)
        return SDL_HITTEST_NORMAL;
    if (ctrl)
        return SDL_HITTEST_DRAGGABLE;
    if (y < edge)
        return x < edge ? SDL_HITTEST_RESIZE_TOPLEFT : x < w - edge ? SDL_HITTEST_RESIZE_TOP : SDL_HITTEST_RESIZE_TOPRIGHT;
    if (y < h - edge)
        return x < edge ? SDL_HITTEST_RESIZE_LEFT : x < w - edge ? SDL_HITTEST_NORMAL : SDL_HITTEST_RESIZE_RIGHT;
    return x < edge ? SDL_HITTEST_RESIZE_BOTTOMLEFT : x < w - edge ? SDL_HITTEST_RESIZE_BOTTOM : SDL_HITTEST_RESIZE_BOTTOMRIGHT;
}

SDL_HitTestResult video_hit_test(SDL_Window *window, const SDL_Point *point, void *data)
{
    (void)data;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    int fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    int ctrl = (SDL_GetModState() & SDL_KMOD_CTRL) != 0;
    return (SDL_HitTestResult)video_hit_test_at(w, h, point->x, point->y, fullscreen, ctrl);
}
