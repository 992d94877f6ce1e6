// Which SDL renderers this machine can create, found by the test apart from
// the program: a hidden offscreen window of the test's own takes a renderer
// of the driver and gives it back.
#pragma once

#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "test_util.h"

namespace hosttest {

// SDL's render drivers, each with whether this machine can create it.
struct RenderDriver {
    std::string name;
    bool creatable;
};

inline std::vector<RenderDriver> sdl_render_drivers()
{
    std::vector<RenderDriver> out;
    testutil::ScopedEnv offscreen("SDL_VIDEODRIVER", "offscreen");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO))
        return out;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        RenderDriver d{SDL_GetRenderDriver(i), false};
        SDL_Window *window = SDL_CreateWindow("renderer", 64, 64, SDL_WINDOW_HIDDEN);
        SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, d.name.c_str()) : nullptr;
        d.creatable = renderer != nullptr;
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        out.push_back(d);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return out;
}

} // namespace hosttest
