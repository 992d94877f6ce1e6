// Keeps Dear ImGui's display size, framebuffer scale and mouse position in
// the launcher's logical units when the window's own units differ.
#include <cstring>

#include <SDL3/SDL.h>
#include <imgui.h>

#include "launcher/ui/theme_fonts.h"

namespace {

// Video drivers whose global mouse position is reliable.
bool driver_reports_global_mouse()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return false;
    for (const char *prefix : {"windows", "cocoa", "x11", "DIVE", "VMAN"})
        if (std::strncmp(driver, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

} // namespace

void pvs_widget_sync_display_scale_values(SDL_Window *window, int logical_width, int logical_height, float ui_scale,
                                          float units_per_logical)
{
    if (!window || units_per_logical == 1.0f || logical_width < 1 || logical_height < 1)
        return;
    ImGuiIO &io = ImGui::GetIO();
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) {
        io.DisplaySize = ImVec2(0.0f, 0.0f);
        return;
    }
    io.DisplaySize = ImVec2((float)logical_width, (float)logical_height);
    io.DisplayFramebufferScale = ImVec2(ui_scale, ui_scale);
    if (!driver_reports_global_mouse() || !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS))
        return;
    int wx = 0, wy = 0;
    float gx = 0.0f, gy = 0.0f;
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_GetGlobalMouseState(&gx, &gy);
    io.AddMousePosEvent((gx - (float)wx) / units_per_logical, (gy - (float)wy) / units_per_logical);
}
