// Which renderers this machine can run, found by the test apart from the
// program. The program tries each SDL driver by its name on a hidden window
// and the OpenGL back end by a 3.3 core context on a hidden window; the
// test asks other ways:
// - an SDL driver: SDL makes a shown window and its renderer together, the
//   driver asked through SDL's render-driver hint, and the renderer must then
//   draw: the test clears it to a colour and reads that colour back;
// - OpenGL: glxinfo (Debian's mesa-utils) on an X server of the test's own
//   says which core-profile version this machine's OpenGL gives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "own_x_server.h"
#include "test_util.h"

namespace hosttest {

// SDL's render drivers, each with whether this machine can draw with it.
struct RenderDriver {
    std::string name;
    bool creatable;
};

// Whether a renderer of the driver, made with a shown window through the
// render-driver hint, is that driver and draws what it is told.
inline bool sdl_driver_draws(const std::string &name)
{
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, name.c_str(), SDL_HINT_OVERRIDE);
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    bool draws = false;
    if (SDL_CreateWindowAndRenderer("renderer check", 64, 48, 0, &window, &renderer)) {
        const char *made = SDL_GetRendererName(renderer);
        SDL_SetRenderDrawColor(renderer, 0x20, 0xC0, 0x60, 0xFF);
        SDL_RenderClear(renderer);
        SDL_Surface *back = SDL_RenderReadPixels(renderer, nullptr);
        Uint8 r = 0, g = 0, b = 0, a = 0;
        if (back && SDL_ReadSurfacePixel(back, 10, 10, &r, &g, &b, &a))
            draws = made && name == made && std::abs(r - 0x20) < 4 && std::abs(g - 0xC0) < 4 &&
                    std::abs(b - 0x60) < 4;
        if (back)
            SDL_DestroySurface(back);
    }
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    return draws;
}

// SDL's render drivers as the game sees them: on SDL's offscreen video
// (display empty), or on the X server of the display given.
inline std::vector<RenderDriver> sdl_render_drivers(const std::string &display = "")
{
    std::vector<RenderDriver> out;
    testutil::ScopedEnv video("SDL_VIDEODRIVER", display.empty() ? "offscreen" : "x11");
    testutil::ScopedEnv x("DISPLAY", display.empty() ? nullptr : display.c_str());
    testutil::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO))
        return out;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        const std::string name = SDL_GetRenderDriver(i);
        out.push_back({name, sdl_driver_draws(name)});
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return out;
}

// The OpenGL core-profile version glxinfo finds on the X server, as
// major x 10 + minor (45 for 4.5); 0 when it finds no core profile, -1 when
// glxinfo is not there to ask. env is added to glxinfo's environment (a
// Mesa override).
inline int glxinfo_core_version(const OwnXServer &x, const std::vector<std::string> &env = {})
{
    if (!have_program("glxinfo"))
        return -1;
    std::vector<std::string> all = {x.display_env()};
    all.insert(all.end(), env.begin(), env.end());
    const testutil::ProcResult r = testutil::run_process({"glxinfo", "-B"}, "", all);
    const std::string key = "OpenGL core profile version string: ";
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(key);
        if (at == std::string::npos)
            continue;
        const char *v = line.c_str() + at + key.size();
        char *end = nullptr;
        const long major = std::strtol(v, &end, 10);
        if (end && *end == '.')
            return int(major * 10 + std::strtol(end + 1, nullptr, 10));
    }
    return 0;
}

// Whether this machine's OpenGL gives a 3.3 core context, asked of an X
// server of the test's own started in folder: 1 yes, 0 no, -1 when Xvfb or
// glxinfo is not there to ask.
inline int opengl_33_core(const std::filesystem::path &folder, const std::vector<std::string> &env = {})
{
    if (!have_program("Xvfb") || !have_program("glxinfo"))
        return -1;
    OwnXServer x(folder, 640, 480);
    if (!x.ok())
        return -1;
    return glxinfo_core_version(x, env) >= 33 ? 1 : 0;
}

} // namespace hosttest
