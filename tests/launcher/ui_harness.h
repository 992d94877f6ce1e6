// A small launcher-look test bench: its own SDL3 window with an OpenGL 3.3
// context and Dear ImGui, the launcher's theme and fonts, one frame drawn
// by a callback and read back as RGBA pixels. With WRQ_FORCE_SCALE the
// window is that many times larger in pixels than its logical size, as the
// launcher window is on a high-density display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "golden_check.h"

struct SDL_Window;

namespace hosttest {
class XDisplayLock;
}

namespace uitest {

// Headless Dear ImGui context (no window, no GL) with the launcher fonts
// built, for layout and text-measure tests. RAII.
class ImGuiContextScope {
public:
    explicit ImGuiContextScope(float ui_scale = 1.0f);
    ~ImGuiContextScope();
    ImGuiContextScope(const ImGuiContextScope &) = delete;
    ImGuiContextScope &operator=(const ImGuiContextScope &) = delete;
    // Runs body inside one frame and one full-display window.
    void frame(const std::function<void()> &body);
};

// A real SDL window with an OpenGL 3.3 context. On an X display it holds the
// display's test lock while it lives: windows of parallel tests mapping over
// it would take the pointer (and with it the clicks) away.
class UiWindow {
public:
    UiWindow(int logical_width, int logical_height);
    ~UiWindow();
    UiWindow(const UiWindow &) = delete;
    UiWindow &operator=(const UiWindow &) = delete;

    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    float ui_scale() const { return ui_scale_; }
    int pixel_width() const { return pixel_w_; }
    int pixel_height() const { return pixel_h_; }
    // How many times the fonts were built.
    int font_builds() const { return font_builds_; }

    // Moves the window to a display of another scale: the window grows to
    // the logical size times the scale, the logical size stays.
    void set_scale(float ui_scale);

    // Draws one frame (body inside a full-window ImGui window) and reads
    // the picture back. Rebuilds the fonts first when the scale changed or
    // new colour glyphs appeared, as the launcher's frame loop does.
    Picture frame(const std::function<void()> &body);

private:
    void build_fonts_if_needed();
    SDL_Window *window_ = nullptr;
    void *gl_ = nullptr;
    bool ok_ = false;
    std::string error_;
    int logical_w_ = 0, logical_h_ = 0, pixel_w_ = 0, pixel_h_ = 0;
    float ui_scale_ = 1.0f, units_per_logical_ = 1.0f, built_scale_ = 0.0f;
    int font_builds_ = 0;
    std::unique_ptr<hosttest::XDisplayLock> display_lock_;
};

// Paths of the launcher's bundled fonts beside the test program.
std::string font_path(const char *name);

} // namespace uitest
