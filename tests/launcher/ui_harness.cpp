/*
 * Sets up Dear ImGui for tests in two ways: with no window, where textures are only marked as
 * uploaded, and on a real SDL3 window whose frames come back as pixels. Both share build_fonts for
 * the theme and full_window_begin for the window that body draws into. UiWindow's constructor
 * reports SDL failures through ok_ and error_, so callers check ok() first; without it frame() and
 * set_scale() do nothing. A new scale resizes the window at once, but the fonts wait for the next
 * frame(), which rebuilds them before ImGui starts that frame.
 */
#include "ui_harness.h"

#include "../host/host_test_util.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <cstdlib>
#include <cstring>

#include "launcher/script_items.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/theme_fonts.h"

namespace uitest {

namespace {

float forced_scale()
{
    const char *s = std::getenv("WRQ_FORCE_SCALE");
    if (!s || !*s)
        return 1.0f;
    float v = std::strtof(s, nullptr);
    // Text that is no number parses as 0 and falls back to 1 like other values out of range: "2"
    // gives 2, while "0.5" and "5" give 1.
    return (v > 1.0f && v <= 4.0f) ? v : 1.0f;
}

void build_fonts(float scale)
{
    LauncherTheme theme = pvs_theme_default();
    PvsFontPaths fonts = pvs_theme_font_paths();
    pvs_theme_apply(&theme, scale, fonts.main.c_str(), fonts.japanese.c_str(), fonts.symbols.c_str(),
                    fonts.emoji.c_str());
}

void full_window_begin()
{
    ImGuiIO &io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##bench", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
}

} // namespace

std::string font_path(const char *name)
{
    return pvs_theme_asset_path((std::string("assets/fonts/") + name).c_str());
}

ImGuiContextScope::ImGuiContextScope(float ui_scale)
{
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    // With no ini file, window state from one run can't affect the layout of another.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 700);
    // Glyphs are baked when first drawn, as with the launcher's renderer.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    build_fonts(ui_scale);
}

ImGuiContextScope::~ImGuiContextScope()
{
    ImGui::DestroyContext();
}

void ImGuiContextScope::frame(const std::function<void()> &body)
{
    // No platform backend runs here to measure time, and ImGui requires a positive step between
    // frames.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    full_window_begin();
    body();
    ImGui::End();
    ImGui::Render();
    // Nobody uploads textures here: mark them done so the atlas is reused.
    for (ImTextureData *tex : ImGui::GetPlatformIO().Textures)
        if (tex->Status == ImTextureStatus_WantCreate || tex->Status == ImTextureStatus_WantUpdates) {
            // Nothing samples this texture, so any ID other than the invalid one will do.
            tex->SetTexID((ImTextureID)1);
            tex->SetStatus(ImTextureStatus_OK);
        } else if (tex->Status == ImTextureStatus_WantDestroy) {
            tex->SetTexID(ImTextureID_Invalid);
            tex->SetStatus(ImTextureStatus_Destroyed);
        }
}

UiWindow::UiWindow(int logical_width, int logical_height) : logical_w_(logical_width), logical_h_(logical_height)
{
    // The hint has to be set before SDL_Init picks a driver, and it applies only when the
    // environment names neither a display nor a driver.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv("DISPLAY") && !(driver && std::strcmp(driver, "offscreen") == 0))
        display_lock_ = std::make_unique<hosttest::XDisplayLock>();
    // A display server on a machine busy with other work can turn a
    // connection away now and then; a few tries over a few seconds tell
    // that from a display that is not there.
    bool video = false;
    // Ten tries with a 500 ms pause before each but the first, so at most 4.5 seconds are spent
    // waiting.
    for (int attempt = 0; attempt < 10 && !video; attempt++) {
        if (attempt > 0)
            SDL_Delay(500);
        video = SDL_Init(SDL_INIT_VIDEO);
    }
    if (!video) {
        // An early return still leaves a constructed object, so the destructor runs; ok_, gl_ and
        // window_ tell it what there is to release.
        error_ = SDL_GetError();
        return;
    }
    ui_scale_ = forced_scale();
    units_per_logical_ = ui_scale_;
    // The cast drops any fraction: 333 logical units at scale 1.5 give 499 pixels.
    pixel_w_ = (int)(logical_width * ui_scale_);
    pixel_h_ = (int)(logical_height * ui_scale_);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    window_ = SDL_CreateWindow("launcher look test", pixel_w_, pixel_h_, SDL_WINDOW_OPENGL);
    if (!window_) {
        error_ = SDL_GetError();
        return;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window_);
    if (!gl) {
        error_ = SDL_GetError();
        return;
    }
    gl_ = gl;
    SDL_GL_MakeCurrent(window_, gl);
    SDL_GL_SetSwapInterval(0);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL3_InitForOpenGL(window_, gl);
    // The flag sheet, as the launcher's frame loop loads it before its first
    // frame.
    pvs_emoji_load_flag_sheet(pvs_theme_asset_path("assets/img/flags.png").c_str());
    ImGui_ImplOpenGL3_Init("#version 330");
    // Set last, so that ok_ means the window, the GL context and both ImGui backends are all
    // there.
    ok_ = true;
}

UiWindow::~UiWindow()
{
    // The order matters: the renderer frees its GL objects while the GL context still exists, and
    // both backends shut down before the ImGui context they are attached to. The display lock is a
    // member, so it is released only after this body has destroyed the window.
    if (ok_) {
        pvs_script_items_enable(false);
        pvs_emoji_unload_flag_sheet();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
    }
    if (gl_)
        SDL_GL_DestroyContext((SDL_GLContext)gl_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_Quit();
}

void UiWindow::set_scale(float ui_scale)
{
    if (!ok_ || ui_scale <= 0.0f)
        return;
    ui_scale_ = units_per_logical_ = ui_scale;
    pixel_w_ = (int)(logical_w_ * ui_scale);
    pixel_h_ = (int)(logical_h_ * ui_scale);
    SDL_SetWindowSize(window_, pixel_w_, pixel_h_);
    // Window resizing is asynchronous in SDL3, so this waits for it before a frame is drawn at the
    // new pixel size.
    SDL_SyncWindow(window_);
}

void UiWindow::build_fonts_if_needed()
{
    // built_scale_ starts at 0, which no accepted scale equals, so the first frame always builds.
    // Glyph changes are asked about only when the scale still matches.
    if (built_scale_ == ui_scale_ && !pvs_emoji_glyphs_changed())
        return;
    build_fonts(ui_scale_);
    built_scale_ = ui_scale_;
    font_builds_++;
}

Picture UiWindow::frame(const std::function<void()> &body)
{
    Picture pic;
    if (!ok_)
        return pic;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        ImGui_ImplSDL3_ProcessEvent(&e);
    build_fonts_if_needed();
    ImGui_ImplOpenGL3_NewFrame();
    // The SDL backend writes the measured time into DeltaTime, so the fixed step has to be set
    // after this call and before ImGui::NewFrame reads it.
    ImGui_ImplSDL3_NewFrame();
    // A picture never depends on how fast the machine drew the frames before
    // it: a modal's dimmed background fades in with the time that passed.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    struct {
        SDL_Window *window;
        int logical_width, logical_height;
        float ui_scale, units_per_logical;
    } record{window_, logical_w_, logical_h_, ui_scale_, units_per_logical_};
    pvs_widget_sync_display_scale(&record);
    // Item reports on, as under the launcher's test script: they tell which
    // labels the frame draws cut off.
    pvs_script_items_enable(true);
    ImGui::NewFrame();
    full_window_begin();
    body();
    ImGui::End();
    ImGui::Render();
    pic.clipped = pvs_script_clipped_labels();
    const LauncherTheme *t = pvs_theme_current();
    glViewport(0, 0, pixel_w_, pixel_h_);
    glClearColor(t->bg[0], t->bg[1], t->bg[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
    pic.width = pixel_w_;
    pic.height = pixel_h_;
    std::vector<uint8_t> flipped((size_t)pixel_w_ * pixel_h_ * 4);
    // Rows are packed without padding, to match the buffer's width * 4 bytes per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pixel_w_, pixel_h_, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    pic.rgba.resize(flipped.size());
    size_t row = (size_t)pixel_w_ * 4;
    // OpenGL returns the bottom row first, so the rows are copied in reverse: at height 700, row 0
    // of the picture comes from row 699 of the buffer.
    for (int y = 0; y < pixel_h_; y++)
        std::memcpy(&pic.rgba[(size_t)y * row], &flipped[(size_t)(pixel_h_ - 1 - y) * row], row);
    // Swapped only after the pixels are read, because a swap leaves the back buffer's contents
    // undefined.
    SDL_GL_SwapWindow(window_);
    return pic;
}

} // namespace uitest
