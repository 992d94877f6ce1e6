// The launcher's Dear ImGui loop: set-up, one frame after another until the
// model's action is set or the window is closed, and the orderly exit.
#include "launcher/binds/binds.h"
#include "launcher/binds/console_binds.h"
#include "launcher/job.h"
#include "launcher/launcher_frame.h"
#include "launcher/launcher_input.h"
#include "launcher/pages/controller_pages.h"
#include "launcher/netplay/netplay.h"
#include "launcher/pages/cover_gallery.h"
#include "launcher/mod_files.h"
#include "launcher/pages/pages.h"
#include "launcher/pending_entry_points.h"
#include "launcher/play_prepare.h"
#include "launcher/run_entry.h"
#include "launcher/save_media.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/theme_fonts.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/exe_paths.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the launcher window on SDL3, OpenGL and Dear ImGui and returns the action the run settled
// on. backend_run sets up ImGui and the textures, then calls Loop::frame() until it returns false.
// A frame takes input, refreshes fonts and pads, draws the pages or the preparing window, and
// swaps. While a preparation worker is busy, the pages, the pad sync and the binds are left out,
// and a close request is held in quit_pending. The textures, the theme and the gamepad flag sit in
// file globals that other code reads through the extern "C" getters.
PvsLauncherTextures g_textures;
const LauncherTheme *g_theme = nullptr;
// Set by a button press that neither a binding capture nor a running preparation has taken; until
// then new_frame keeps gamepad navigation off.
bool g_gamepad_input_seen = false;

const char kFlagSheet[] = "assets/img/flags.png";

std::string asset(const std::string &relative)
{
    return pvs_theme_asset_path(relative.c_str());
}

std::string image(const char *name)
{
    return asset(std::string("assets/img/") + (name ? name : ""));
}

bool nonempty(const char *s)
{
    return s && s[0];
}

void load_textures(const LauncherModel *m)
{
    PvsLauncherTextures &t = g_textures;
    t = PvsLauncherTextures{};
    // The model's path is resolved from the asset root as it stands, while the fallback name is
    // looked up under assets/img/. The temporary strings live until the load call returns, so
    // c_str() is valid there.
    t.boxart = pvs_texture_load(nonempty(m->boxart_path) ? asset(m->boxart_path).c_str()
                                                         : image("boxart.tga").c_str());
    const ConsoleProfile *p = m->profile;
    t.pad = pvs_texture_load_pad(image(p && nonempty(p->pad_image) ? p->pad_image : "pad.tga").c_str());
    if (p && nonempty(p->pad_image_alt))
        t.pad_alt = pvs_texture_load_pad(image(p->pad_image_alt).c_str());
    if (p && nonempty(p->pad_image_alt2))
        t.pad_alt2 = pvs_texture_load_pad(image(p->pad_image_alt2).c_str());
    // Null and empty differ here: null picks the default mark, an empty string means no brand
    // texture at all.
    const char *brand = p && p->brand_image ? p->brand_image : "brand_mark.tga";
    if (brand[0])
        t.brand = pvs_texture_load(image(brand).c_str());
    if (p && nonempty(p->wordmark_image))
        t.wordmark = pvs_texture_load(image(p->wordmark_image).c_str());
    if (pvs_pak_port_count(m) >= 1) {
        static const char *const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                              "cart_green.tga"};
        for (int i = 0; i < 5; i++)
            t.carts[i] = pvs_texture_load(image(kCarts[i]).c_str());
        t.tpak_empty = pvs_texture_load(image("tpak_empty.tga").c_str());
    }
    static const char *const kVerdicts[4] = {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga",
                                             "verdict_none.tga"};
    for (int i = 0; i < 4; i++)
        t.verdicts[i] = pvs_texture_load(image(kVerdicts[i]).c_str());
    t.memcard = pvs_texture_load(image("memcard.tga").c_str());
    if (!pvs_emoji_load_flag_sheet(asset(kFlagSheet).c_str()))
        std::fprintf(stderr, "[pvs] no flag sheet at %s; flags fall back to the emoji provider\n", kFlagSheet);
}

void free_textures()
{
    PvsLauncherTextures &t = g_textures;
    // A texture field added to load_textures must be added here too, or the reset below drops it
    // without freeing it. Entries that were not loaded are passed as well, in their default state.
    LauncherTexture *all[] = {&t.boxart,   &t.pad,      &t.pad_alt,     &t.pad_alt2,    &t.brand,
                              &t.wordmark, &t.carts[0], &t.carts[1],    &t.carts[2],    &t.carts[3],
                              &t.carts[4], &t.tpak_empty, &t.verdicts[0], &t.verdicts[1], &t.verdicts[2],
                              &t.verdicts[3], &t.memcard};
    for (LauncherTexture *tex : all)
        pvs_texture_free(tex);
    t = PvsLauncherTextures{};
}

void sync_display_scale(LauncherPlatform *p)
{
    pvs_widget_sync_display_scale(p);
}

void build_fonts(const LauncherTheme *theme, float scale, const std::string fonts[4])
{
    pvs_theme_apply(theme, scale, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str());
}

// The pages' preparing window reads its own progress record: fill it from
// the running preparation, and pass its Cancel back.
void draw_preparing(const LauncherTheme *theme)
{
    // Static, so whatever the page keeps in the record lasts from one frame to the next; the
    // fields set below are overwritten each time.
    static PvsPrepProgress view;
    PvsModPrepView v{};
    pvs_modprep_view(&v);
    {
        std::lock_guard<std::mutex> hold(view.lock);
        view.fraction = v.progress;
        view.message = v.progress_text;
    }
    view.active = true;
    // The page is told of a running worker only while that worker can be cancelled.
    view.worker_running = v.worker_running != 0 && v.cancellable != 0;
    view.cancel_requested = v.cancel_requested != 0;
    view.close_after = v.close_after != 0;
    // The record is published just for the length of the page call and withdrawn at the end of
    // this function.
    pvs_prep_state_set(&view);
    pvs_page_preparing_modal(theme);
    // The flag was copied from the job before the page ran, so a difference now means Cancel was
    // chosen in this frame.
    if (view.cancel_requested && !v.cancel_requested)
        pvs_modprep_request_cancel();
    pvs_prep_state_set(nullptr);
}

// Turns window coordinates into the logical ones the pages are laid out in. With r = 2, a click at
// x = 300 becomes x = 150. The wheel's scroll amount is no position and stays as it is.
void mouse_to_logical(SDL_Event &e, float r)
{
    switch (e.type) {
    case SDL_EVENT_MOUSE_MOTION:
        e.motion.x /= r;
        e.motion.y /= r;
        e.motion.xrel /= r;
        e.motion.yrel /= r;
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        e.button.x /= r;
        e.button.y /= r;
        break;
    case SDL_EVENT_MOUSE_WHEEL:
        e.wheel.mouse_x /= r;
        e.wheel.mouse_y /= r;
        break;
    default:
        break;
    }
}

struct Loop {
    LauncherPlatform *p = nullptr;
    LauncherModel *m = nullptr;
    const LauncherTheme *theme = nullptr;
    std::string fonts[4];
    int smoke_frames = 0;
    int frame_count = 0;
    // No real scale is negative, so the first frame differs from this and builds the fonts.
    float fonts_scale = -1.0f;
    bool first_swap_done = false;
    bool fonts_marked = false;
    PvsGamepadEntry pads[PVS_GAMEPAD_SLOTS] = {};
    int pad_count = 0;
    ModPrepJob prep;
    // A close asked for while the worker runs; prep_completion turns it into quit_requested once
    // the worker has finished.
    bool quit_pending = false;

    bool prep_running() const { return prep.busy; }

    void handle_event(SDL_Event &e)
    {
        // The second test keeps a zero or negative scale from being used as a divisor.
        if (p->units_per_logical != 1.0f && p->units_per_logical > 0.0f)
            mouse_to_logical(e, p->units_per_logical);
        if (e.type == SDL_EVENT_QUIT ||
            (e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && e.window.windowID == SDL_GetWindowID(p->window))) {
            if (prep_running())
                quit_pending = true;
            else
                p->quit_requested = 1;
        }
        // During a preparation ImGui still needs events for the preparing window, but the binds
        // code, which works on the model, must not see them.
        if (prep_running()) {
            ImGui_ImplSDL3_ProcessEvent(&e);
            return;
        }
        // A captured event stops here, so the button being bound does not also move the focus or
        // press a widget.
        if (pvs_binds_capture_event(m, &e))
            return;
        if (e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || e.type == SDL_EVENT_JOYSTICK_BUTTON_DOWN)
            g_gamepad_input_seen = true;
        ImGui_ImplSDL3_ProcessEvent(&e);
    }

    void events()
    {
        SDL_Event e;
        // Waits at most 16 ms for a first event and then drains the queue: an idle launcher still
        // draws about 60 frames a second without spinning, and a burst of events is handled within
        // one frame.
        if (SDL_WaitEventTimeout(&e, 16)) {
            handle_event(e);
            while (SDL_PollEvent(&e))
                handle_event(e);
        }
    }

    // Runs before new_frame, so that a window moved to a display with another scale is laid out
    // with matching fonts. The rebuild happens only when the scale has changed.
    void fonts_and_sizes()
    {
        pvs_platform_content_scale(p);
        if (p->ui_scale != fonts_scale) {
            build_fonts(theme, p->ui_scale, fonts);
            fonts_scale = p->ui_scale;
        }
        if (!fonts_marked) {
            pvs_boot_mark("pvs:fonts_built");
            fonts_marked = true;
        }
    }

    // Refreshes the pad list each frame, which is also how newly attached pads get opened. Only
    // the psx and snes profiles have their binds synced; a missing profile or id skips both. Not
    // called during a preparation, so pads and pad_count then keep their last values.
    void gamepads()
    {
        pad_count = pvs_gamepad_open(pads, PVS_GAMEPAD_SLOTS, m->gyro_offered != 0);
        pvs_launcher_gamepads_set(pads, pad_count);
        const char *id = m->profile ? m->profile->id : nullptr;
        if (id && std::strcmp(id, "psx") == 0)
            pvs_binds_psx_sync_gamepads(m, pads, pad_count);
        else if (id && std::strcmp(id, "snes") == 0)
            pvs_binds_snes_sync_gamepads(m, pads, pad_count);
    }

    void new_frame()
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGuiIO &io = ImGui::GetIO();
        bool capturing = m->capture_active || m->hotkey_capture_active || m->camera_capture_active;
        // Navigation is off during a capture because ImGui reads the gamepad state itself:
        // swallowing the event in handle_event would not stop the pressed button from moving the
        // focus.
        if (prep_running() || capturing || !g_gamepad_input_seen)
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL3_NewFrame();
        // The SDL backend has just set DeltaTime from the clock; a scripted run replaces it with a
        // fixed step so that its timing does not depend on the machine. It must stand between the
        // two NewFrame calls.
        if (pvs_script_active())
            io.DeltaTime = 1.0f / 60.0f;
        sync_display_scale(p);
        ImGui::NewFrame();
    }

    // Both branches end in ImGui::Render, since present() takes the draw data it produces.
    void draw()
    {
        if (prep_running()) {
            prep.close_after = quit_pending || p->quit_requested;
            // Closing cancels the job only while progress_op is set; otherwise the window stays
            // until the worker is done.
            if (prep.close_after && prep.progress_op)
                prep.cancel = true;
            draw_preparing(theme);
            ImGui::Render();
            return;
        }
        pvs_page_main_frame(m, theme, float(p->logical_width));
        ImGui::Render();
    }

    void present()
    {
        // The viewport is in framebuffer pixels, not in the logical units used for layout.
        glViewport(0, 0, p->pixel_width, p->pixel_height);
        glClearColor(theme->bg[0], theme->bg[1], theme->bg[2], theme->bg[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    bool closing() const { return m->action != PVS_MODEL_ACTION_NONE || p->quit_requested || quit_pending; }

    // A finished worker is joined; a quit held while it ran ends the loop.
    bool prep_completion()
    {
        // Not finished yet, so the loop goes on. Once it has finished, the result below is false
        // if a quit or an action is waiting.
        if (!pvs_modprep_complete(&prep, m, closing()))
            return true;
        if (quit_pending)
            p->quit_requested = 1;
        return !(p->quit_requested || m->action != PVS_MODEL_ACTION_NONE);
    }

    // The mod plan check, then the worker start it or PLAY asked for.
    void prep_after_draw()
    {
        if (!prep_running() && !closing()) {
            // Idle means no widget is held or being edited and no popup is open at any level, so
            // the check does not start in the middle of an interaction.
            bool idle = !ImGui::IsAnyItemActive() &&
                        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
            pvs_modprep_speculate(&prep, m, idle);
        }
        if (prep.start_requested) {
            // frame() ends the loop on quit_requested even with a worker running, so a quit from
            // this same frame is moved to quit_pending before the worker starts.
            if (p->quit_requested) {
                quit_pending = true;
                p->quit_requested = 0;
            }
            pvs_modprep_spawn_worker(&prep);
        }
    }

    void script()
    {
        // With a worker running the script must do without the model; a true result is its wish to
        // quit, held like a window close.
        if (!prep_running())
            pvs_script_run_frame(p, m);
        else if (pvs_script_run_without_model(p))
            quit_pending = true;
    }

    // A close request, or an action that ends the loop (the test script's
    // "quit" among them), asks the running job to stop (the generator and
    // the toolchain tools end with everything they started, and what they
    // changed is put back) and waits until the job has been polled, so its
    // files are never left half written and the job's thread is never
    // waited for while it still works. True while the job runs on.
    bool stop_job()
    {
        if (!m->job_busy)
            return false;
        // Called again on each frame while the job is busy, so the cancel is repeated until a poll
        // clears job_busy.
        pvs_job_cancel(m);
        pvs_job_poll(m);
        return m->job_busy != 0;
    }

    // One frame; false when the loop ends.
    bool frame()
    {
        // The end conditions are tested before any drawing. An action waits for both the
        // preparation and the job, so the loop may draw several more frames after it is set.
        if (m->action != PVS_MODEL_ACTION_NONE && !prep_running() && !stop_job())
            return false;
        if (prep_running() && !prep_completion())
            return false;
        if (p->quit_requested && !stop_job())
            return false;
        // With a limit of 3, calls one to three draw and the fourth ends the loop. Zero means no
        // limit. A running preparation turns the end into a held quit.
        if (smoke_frames > 0 && ++frame_count > smoke_frames) {
            if (!prep_running()) {
                p->quit_requested = 1;
                return false;
            }
            quit_pending = true;
        }
        events();
        fonts_and_sizes();
        if (!prep_running())
            gamepads();
        new_frame();
        draw();
        prep_after_draw();
        present();
        script();
        pvs_platform_swap(p);
        if (!first_swap_done) {
            first_swap_done = true;
            pvs_boot_mark("pvs:first_swap");
        }
        // The program's output streams are buffered: what a frame said (a
        // file that could not be written, a job's step) reaches the log or
        // the terminal now, while the launcher stays open.
        std::fflush(stdout);
        std::fflush(stderr);
        return true;
    }
};

void start_imgui(LauncherPlatform *p)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Keeps ImGui from reading or writing its imgui.ini file.
    io.IniFilename = nullptr;
    const char *nav = plat_env_switch("WRQ_NAV_ALWAYS");
    if (nav && nav[0] == '1')
        io.ConfigNavCursorVisibleAlways = true;
    g_gamepad_input_seen = false;
    ImGui_ImplSDL3_InitForOpenGL(p->window, p->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui::GetPlatformIO().Platform_OpenInShellFn = [](ImGuiContext *, const char *path) {
        return pvs_open_in_shell(path);
    };
}

void stop_imgui()
{
    // The reverse of start_imgui: both backends keep their data in the context, so it has to be
    // destroyed last.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
}

} // namespace

// The address stays valid for the whole program, but the textures behind it are filled only
// between load_textures and free_textures.
extern "C" const PvsLauncherTextures *pvs_launcher_textures(void)
{
    return &g_textures;
}

// Null outside backend_run.
extern "C" const LauncherTheme *pvs_backend_theme(void)
{
    return g_theme;
}

extern "C" bool pvs_gamepad_input_seen(void)
{
    return g_gamepad_input_seen;
}

extern "C" int backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme)
{
    pvs_boot_mark("pvs:backend_run:begin");
    g_theme = theme;
    pvs_theme_set_current(theme);
    start_imgui(platform);
    pvs_boot_mark("pvs:imgui_gl_ready");
    load_textures(model);
    pvs_boot_mark("pvs:textures_loaded");

    Loop loop;
    // Other code can reach the job through this pointer. The job lives in a local, so the pointer
    // is cleared before the job is destroyed at the end.
    pvs_modprep_set_current(&loop.prep);
    loop.p = platform;
    loop.m = model;
    loop.theme = theme;
    PvsFontPaths fonts = pvs_theme_font_paths();
    loop.fonts[0] = fonts.main;
    loop.fonts[1] = fonts.japanese;
    loop.fonts[2] = fonts.symbols;
    loop.fonts[3] = fonts.emoji;
    pvs_script_load();
    {
        char dir[1024];
        // Falls back to the working directory when the program's own directory cannot be found.
        pvs_netplay_moderation_load(desktop_exe_dir(dir, sizeof dir) ? dir : ".");
    }
    const char *smoke = plat_env_switch("WRQ_SMOKE_FRAMES");
    loop.smoke_frames = smoke ? std::atoi(smoke) : 0;

    while (loop.frame()) {
    }

    pvs_boot_mark("pvs:action_requested");
    pvs_gamepad_close();
    pvs_boot_mark("pvs:input_closed");
    pvs_page_cover_gallery_reset(&pvs_page_cover_gallery_cache());
    free_textures();
    stop_imgui();
    pvs_boot_mark("pvs:backend_closed");
    // An action already chosen wins over a close. Closing the window during a game commits the
    // mods page and returns LAUNCH; outside a game it returns QUIT.
    if (platform->quit_requested && model->action == PVS_MODEL_ACTION_NONE) {
        if (model->in_game) {
            pvs_page_mods_commit(model);
            model->action = PVS_MODEL_ACTION_LAUNCH;
        } else {
            model->action = PVS_MODEL_ACTION_QUIT;
        }
    }
    // Comes after the block above, so that a close during a psx game, by now a LAUNCH, commits its
    // pads too. loop.pads is the list from the last refresh and outlives pvs_gamepad_close.
    if ((model->action == PVS_MODEL_ACTION_LAUNCH || model->action == PVS_MODEL_ACTION_RELAUNCH) &&
        model->profile && model->profile->id && std::strcmp(model->profile->id, "psx") == 0) {
        pvs_binds_psx_commit_gamepads(model, loop.pads, loop.pad_count);
    }
    g_theme = nullptr;
    pvs_theme_set_current(nullptr);
    pvs_modprep_set_current(nullptr);
    pvs_modprep_destroy(&loop.prep);
    return model->action;
}
