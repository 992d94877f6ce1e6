// The launcher window: SDL start, window and OpenGL context, fitting and
// placing inside the usable display area, logical size and display scale,
// icon and closing.
#include "launcher/launcher_services.h"
#include "launcher/launcher_window.h"
#include "launcher/rom_select.h"
#include "launcher/run_entry.h"
#include "platform/posix/env_switches.h"
#include "platform/sdl/dialogs.h"

#include <SDL3/SDL.h>
#define SDL_MAIN_HANDLED 1
#include <SDL3/SDL_main.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *env(const char *name)
{
    const char *v = plat_env_switch(name);
    return v ? v : "";
}

bool quit_sdl_on_close()
{
    return !pvs_get_in_game();
}

// The usable area WRQ_FORCE_USABLE_BOUNDS names, at the origin.
bool forced_area(SDL_Rect *r)
{
    int w = 0, h = 0;
    if (!pvs_forced_usable_bounds(env("WRQ_FORCE_USABLE_BOUNDS"), &w, &h))
        return false;
    *r = SDL_Rect{0, 0, w, h};
    return true;
}

// The usable area of the window's display: WRQ_FORCE_USABLE_BOUNDS when
// it names one (at the origin), else what the display reports.
bool usable_area_of(SDL_Window *window, SDL_Rect *r)
{
    if (forced_area(r))
        return true;
    SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    return display && SDL_GetDisplayUsableBounds(display, r);
}

// The smallest size last given to SDL, with what it was worked out from
// (the window by its id: a later window may take a closed one's address).
struct Smallest {
    SDL_WindowID window = 0;
    float ratio = 0.0f;
    SDL_DisplayID display = 0;
};
Smallest g_smallest;

// The smallest window in window units: the smallest logical size at the
// window's units per logical unit (the display scale where the window's
// units are pixels), but no more than the usable area leaves once the
// margins and borders that placing the window keeps are taken off. Given
// to SDL only when the scale or the display changes.
void keep_smallest_size(LauncherPlatform *p)
{
    float ratio = p->units_per_logical > 1.0f ? p->ui_scale : 1.0f;
    SDL_WindowID id = SDL_GetWindowID(p->window);
    SDL_DisplayID display = SDL_GetDisplayForWindow(p->window);
    if (g_smallest.window == id && g_smallest.ratio == ratio && g_smallest.display == display)
        return;
    g_smallest = Smallest{id, ratio, display};
    int w = int(std::ceil(float(PVS_WINDOW_SMALLEST_WIDTH) * ratio - 0.001f));
    int h = int(std::ceil(float(PVS_WINDOW_SMALLEST_HEIGHT) * ratio - 0.001f));
    SDL_Rect usable{};
    if (usable_area_of(p->window, &usable)) {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
        int margin = int(ratio * 16.0f) * 2;
        int room_w = usable.w - margin - left - right, room_h = usable.h - margin - top - bottom;
        if (room_w > 0)
            w = std::min(w, room_w);
        if (room_h > 0)
            h = std::min(h, room_h);
    }
    SDL_SetWindowMinimumSize(p->window, w, h);
}

} // namespace

extern "C" float pvs_forced_scale(const char *value)
{
    if (!value || !value[0])
        return 0.0f;
    char *end = nullptr;
    float v = std::strtof(value, &end);
    if (end == value)
        return 0.0f;
    return v > 1.0f && v <= 4.0f ? v : 0.0f;
}

extern "C" bool pvs_forced_usable_bounds(const char *value, int *width, int *height)
{
    int w = 0, h = 0;
    if (!value || std::sscanf(value, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

extern "C" void pvs_window_fit_bounds(int *width, int *height)
{
    if (!width || !height || *width <= 0 || *height <= 0)
        return;
    SDL_Rect usable{};
    if (!forced_area(&usable)) {
        SDL_DisplayID display = SDL_GetPrimaryDisplay();
        if (!display || !SDL_GetDisplayUsableBounds(display, &usable))
            return;
    }
    int uw = usable.w - 64, uh = usable.h - 64;
    if (uw <= 0 || uh <= 0 || (*width <= uw && *height <= uh))
        return;
    float s = std::min(float(uw) / float(*width), float(uh) / float(*height));
    if (!(s > 0.0f && s < 1.0f))
        return;
    int w = int(float(*width) * s), h = int(float(*height) * s);
    if (w < 820 && uw >= 820)
        w = 820;
    if (h < 600 && uh >= 600)
        h = 600;
    w = std::min(w, uw);
    h = std::min(h, uh);
    if (w > 0)
        *width = w;
    if (h > 0)
        *height = h;
}

extern "C" void pvs_platform_content_scale(LauncherPlatform *p)
{
    if (!p || !p->window)
        return;
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(p->window, &ww, &wh);
    SDL_GetWindowSizeInPixels(p->window, &pw, &ph);
    float scale = SDL_GetWindowDisplayScale(p->window);
    if (scale <= 0.0f)
        scale = 1.0f;
    float forced = pvs_forced_scale(env("WRQ_FORCE_SCALE"));
    if (forced > 0.0f)
        scale = forced;
    p->pixel_width = pw;
    p->pixel_height = ph;
    p->logical_width = ww;
    p->logical_height = wh;
    p->units_per_logical = 1.0f;
    p->ui_scale = scale;
    if (scale > 1.0f) {
        if (ww <= 0)
            return;
        if (pw == ww) {
            p->logical_width = int(float(pw) / scale);
            p->logical_height = int(float(ph) / scale);
            if (p->logical_width > 0)
                p->units_per_logical = float(ww) / float(p->logical_width);
        }
    }
    keep_smallest_size(p);
}

extern "C" void pvs_window_place(LauncherPlatform *p, int w, int h)
{
    if (!p || !p->window || w <= 0 || h <= 0)
        return;
    float r = p->units_per_logical > 0.0f ? p->units_per_logical : 1.0f;
    SDL_Rect usable{};
    bool have = usable_area_of(p->window, &usable);
    int want_w = int(float(w) * r), want_h = int(float(h) * r);
    if (!have) {
        if (r != 1.0f) {
            SDL_SetWindowSize(p->window, want_w, want_h);
            SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        pvs_platform_content_scale(p);
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
    int margin = int(r * 16.0f) * 2;
    int avail_w = usable.w - margin - left - right, avail_h = usable.h - margin - top - bottom;
    int set_w = want_w, set_h = want_h;
    bool maximise = false;
    if (!(avail_w < 1 || avail_h < 1 || (want_w <= avail_w && want_h <= avail_h))) {
        set_w = std::min(want_w, avail_w);
        set_h = std::min(want_h, avail_h);
        maximise = true;
    }
    SDL_SetWindowSize(p->window, set_w, set_h);
    int x = usable.x + left + std::max(0, (usable.w - set_w - left - right) / 2);
    int y = usable.y + top + std::max(0, (usable.h - set_h - top - bottom) / 2);
    SDL_SetWindowPosition(p->window, x, y);
    if (maximise)
        SDL_MaximizeWindow(p->window);
    SDL_SyncWindow(p->window);
    pvs_platform_content_scale(p);
}

// The launcher draws through OpenGL 3.3; a driver that cannot give it leaves
// no window to say so in, so a message box (which needs no OpenGL) tells the
// user why and what runs without the launcher: a ROM named on the command
// line, and, once a ROM was played, --no-launcher for that one. The start
// then goes on as it would after any launcher that did not open, unless the
// program was asked to end while the box showed: true then.
static bool say_no_opengl(const char *title, const std::string &why)
{
    char played[1024];
    const bool rom_played = pvs_cfg_read_path("rom.cfg", played, sizeof played) != 0;
    const std::string text =
        "The launcher cannot open: its window needs OpenGL 3.3, and this machine's graphics driver could not "
        "give it (" + why + ").\n\nThe game itself still runs without OpenGL 3.3: give it a ROM file on the "
        "command line" + (rom_played ? ", or start it with --no-launcher to play the ROM last played" : "") +
        ". Its settings are in config.ini.";
    return platform_message_box_until_ended(kPlatformBox_Error, title ? title : "Launcher", text.c_str()) != 0;
}

extern "C" bool platform_open(LauncherPlatform *p, const char *title, int logical_width, int logical_height)
{
    if (!p)
        return false;
    std::memset(p, 0, sizeof *p);
    pvs_boot_mark("pvs:platform_open:begin");
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_SENSOR)) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    int v = SDL_GetVersion();
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v / 1000000, v / 1000 % 1000, v % 1000,
                 SDL_GetRevision());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_WindowFlags flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (env("WRQ_SCRIPT")[0] && env("WRQ_TEST_HIDDEN")[0])
        flags |= SDL_WINDOW_HIDDEN;
    // A remembered size below the smallest window (one written at another
    // display scale) opens at the smallest size.
    int w = logical_width > 0 ? std::max(logical_width, PVS_WINDOW_SMALLEST_WIDTH) : logical_width;
    int h = logical_height > 0 ? std::max(logical_height, PVS_WINDOW_SMALLEST_HEIGHT) : logical_height;
    pvs_window_fit_bounds(&w, &h);
    p->window = SDL_CreateWindow(title ? title : "Launcher", w, h, flags);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        if (quit_sdl_on_close())
            SDL_Quit();
        return false;
    }
    p->gl_context = SDL_GL_CreateContext(p->window);
    if (!p->gl_context) {
        const std::string why = SDL_GetError();
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", why.c_str());
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        // Asked to end while the box showed: the launcher ends as when the
        // user closes it.
        p->quit_requested = say_no_opengl(title, why) ? 1 : 0;
        if (quit_sdl_on_close())
            SDL_Quit();
        return false;
    }
    SDL_GL_MakeCurrent(p->window, static_cast<SDL_GLContext>(p->gl_context));
    SDL_GL_SetSwapInterval(1);
    pvs_platform_content_scale(p);
    pvs_window_place(p, w, h);
    pvs_boot_mark("pvs:platform_open:window+gl_ready");
    return true;
}

extern "C" void pvs_platform_close(LauncherPlatform *p)
{
    if (!p)
        return;
    if (p->gl_context) {
        SDL_GL_DestroyContext(static_cast<SDL_GLContext>(p->gl_context));
        p->gl_context = nullptr;
    }
    if (p->window) {
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
    }
    if (quit_sdl_on_close())
        SDL_Quit();
}

extern "C" void pvs_platform_swap(LauncherPlatform *p)
{
    if (p && p->window)
        SDL_GL_SwapWindow(p->window);
}

extern "C" void pvs_platform_set_icon(LauncherPlatform *p, const char *image_path)
{
    if (!p || !p->window || !image_path || !image_path[0])
        return;
    int w = 0, h = 0;
    unsigned char *pixels = pvs_image_load_rgba(image_path, &w, &h);
    if (!pixels)
        return;
    SDL_Surface *s = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_ABGR8888, pixels, w * 4);
    if (s) {
        SDL_SetWindowIcon(p->window, s);
        SDL_DestroySurface(s);
    }
    pvs_image_free(pixels);
}
