// The test script: WRQ_SCRIPT holds UI commands separated by ';', run one per
// frame (pages, players, captures, pad and key events, window size, clicks,
// text, waits and screenshots).
//
// "wait:n" counts this launcher's own frames: it lets the launcher settle
// what it does itself. What another process or a worker does takes its own
// time, which a busy machine stretches far beyond any count of frames, so a
// script waits for that as a condition: "waitfor:<label>" holds until an
// enabled control with that label is drawn (a peer seated turns PLAY on),
// "waitfile:<path>" until a file is there (a tool the launcher started has
// begun), "waitend" until the launcher ends by itself (a launch another
// launcher started). Each gives up only after kHangMs, a bound near a hang,
// and then says so on standard error.
//
// "click:x,y" takes window coordinates: the frame loop divides mouse
// positions by the window's units per logical unit, as for real clicks.
#include "launcher/binds/binds.h"
#include "launcher/launcher_input.h"
#include "launcher/pages/pages.h"
#include "launcher/pending_entry_points.h"
#include "launcher/script_items.h"
#include "platform/posix/env_switches.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Script {
    std::vector<std::string> commands;
    size_t next = 0;
    int wait = 0;
    bool active = false;
    bool holding = false;  // the current command waits for its condition
    Uint64 held_since = 0; // since then (ms)
    char text[256] = {0};
};

Script g_script;

// How long "press:" looks for its control before it says there is none.
constexpr Uint64 kPressMs = 20000;
// How long "waitfor:", "waitfile:" and "waitend" hold the script at most:
// far beyond what another process's steps take on a busy machine with two
// cores, in the sanitizer build too, and still well inside the test's own
// time limit.
constexpr Uint64 kHangMs = 300000;

// Holds the current command (it runs again next frame) until done, for at
// most `bound` ms; true once the command is over: done, or the bound passed
// (then *gave_up is set).
bool held(bool done, Uint64 bound, bool *gave_up)
{
    *gave_up = false;
    Uint64 now = SDL_GetTicks();
    if (!done && !g_script.holding) {
        g_script.holding = true;
        g_script.held_since = now;
    }
    if (!done && now - g_script.held_since < bound) {
        g_script.next--;
        return false;
    }
    *gave_up = !done;
    g_script.holding = false;
    return true;
}

int number(const char *s)
{
    return std::atoi(s);
}

bool starts(const std::string &s, const char *prefix, const char **rest)
{
    size_t n = std::strlen(prefix);
    if (s.compare(0, n, prefix) != 0)
        return false;
    *rest = s.c_str() + n;
    return true;
}

Uint32 window_id(LauncherPlatform *p)
{
    return p && p->window ? SDL_GetWindowID(p->window) : 0;
}

void set_page(LauncherModel *m, int page)
{
    if (pvs_set_page)
        pvs_set_page(m, page);
    else
        m->page = page;
}

void view(LauncherModel *m, const char *name)
{
    static const struct {
        const char *name;
        int page;
    } kPages[] = {{"dashboard", 0}, {"settings", 1},     {"controller", 2}, {"netplay", 3}, {"mods", 4},
                  {"assist_tools", 5}, {"credits", 6}, {"lobby", 7},      {"netplay_mode", 8}};
    for (const auto &p : kPages) {
        if (std::strcmp(name, p.name) != 0)
            continue;
        if (p.page == 3)
            m->room_is_lan = 0;
        set_page(m, p.page);
        return;
    }
}

// The first attached gamepad, or the stand-in id 42 without one.
SDL_JoystickID script_pad()
{
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    SDL_JoystickID id = ids && count > 0 ? ids[0] : 42;
    SDL_free(ids);
    return id;
}

void push_pad_button(int button)
{
    SDL_JoystickID which = script_pad();
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        e.gbutton.which = which;
        e.gbutton.button = Uint8(button);
        e.gbutton.down = down;
        SDL_PushEvent(&e);
    }
}

void push_pad_axis(int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = 42;
    e.gaxis.axis = Uint8(axis);
    e.gaxis.value = Sint16(value);
    SDL_PushEvent(&e);
}

// Moves the pointer to (x, y) in window coordinates without a click.
void move_pointer(LauncherPlatform *p, float x, float y)
{
    if (p && p->window)
        SDL_WarpMouseInWindow(p->window, x, y);
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = window_id(p);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void click(LauncherPlatform *p, float x, float y)
{
    move_pointer(p, x, y);
    for (bool down : {true, false}) {
        SDL_Event b{};
        b.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        b.button.windowID = window_id(p);
        b.button.button = SDL_BUTTON_LEFT;
        b.button.down = down;
        b.button.clicks = 1;
        b.button.x = x;
        b.button.y = y;
        SDL_PushEvent(&b);
    }
}

// Clicks (or, for "hover:", points at) the centre of the enabled control
// labelled `label`; while there is none, the command waits, for up to twenty
// seconds: a control the launcher itself brings up is there by then. One
// that waits on another process is waited for with "waitfor:" first.
void press(LauncherPlatform *p, const char *label, bool click_it = true)
{
    float x = 0, y = 0;
    bool found = pvs_script_control_centre(label, &x, &y), gave_up = false;
    if (!held(found, kPressMs, &gave_up))
        return;
    if (gave_up) {
        std::fprintf(stderr, "[dbg] press: nothing labelled %s\n", label);
        return;
    }
    float scale = p && p->units_per_logical > 0.0f ? p->units_per_logical : 1.0f;
    if (click_it)
        click(p, x * scale, y * scale);
    else
        move_pointer(p, x * scale, y * scale);
}

// Holds the script until an enabled control labelled `label` is drawn.
void wait_for(const char *label)
{
    float x = 0, y = 0;
    bool gave_up = false;
    if (held(pvs_script_control_centre(label, &x, &y), kHangMs, &gave_up) && gave_up)
        std::fprintf(stderr, "[dbg] waitfor: nothing labelled %s within %d s\n", label, int(kHangMs / 1000));
}

// Holds the script until a file (or folder) is at path.
void wait_file(const char *path)
{
    bool gave_up = false;
    if (held(SDL_GetPathInfo(path, nullptr), kHangMs, &gave_up) && gave_up)
        std::fprintf(stderr, "[dbg] waitfile: no %s within %d s\n", path, int(kHangMs / 1000));
}

// Holds the script until the launcher ends by itself: the frame loop stops
// running the script once the model has an action, so this only runs out.
void wait_end()
{
    bool gave_up = false;
    if (held(false, kHangMs, &gave_up) && gave_up)
        std::fprintf(stderr, "[dbg] waitend: the launcher did not end within %d s\n", int(kHangMs / 1000));
}

void key(LauncherPlatform *p, const char *name)
{
    SDL_Keycode k = std::strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
    if (k == SDLK_UNKNOWN) {
        std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
        return;
    }
    pvs_script_press_key(p, int32_t(k));
}

void text(LauncherPlatform *p, const char *t)
{
    std::snprintf(g_script.text, sizeof g_script.text, "%s", t);
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.windowID = window_id(p);
    e.text.text = g_script.text;
    SDL_PushEvent(&e);
}

void resize(LauncherPlatform *p, const char *arg)
{
    int w = 0, h = 0;
    if (std::sscanf(arg, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || !p || !p->window)
        return;
    SDL_SetWindowSize(p->window, w, h);
    SDL_SyncWindow(p->window);
    pvs_platform_content_scale(p);
}


// Beside every screenshot: the labels of that frame drawn cut off, one a
// line (an empty file when none is).
void write_clipped_labels(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return;
    for (const std::string &line : pvs_script_clipped_labels()) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fprintf(stderr, "[dbg] clipped label: %s\n", line.c_str());
    }
    std::fclose(f);
}

bool allowed_without_model(const std::string &c)
{
    for (const char *prefix : {"size:", "click:", "key:", "text:", "wait:", "shot:", "waitfile:"})
        if (c.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return c == "quit" || c == "waitend";
}

// Runs one command; true for "quit".
bool run(LauncherPlatform *p, LauncherModel *m, const std::string &c)
{
    const char *a = nullptr;
    if (c == "quit")
        return true;
    if (starts(c, "view:", &a)) {
        view(m, a);
    } else if (starts(c, "player:", &a)) {
        int n = number(a);
        m->controller_page_player = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (starts(c, "capbtn:", &a)) {
        pvs_capture_begin_key(m, number(a));
    } else if (starts(c, "cappad:", &a)) {
        pvs_capture_begin_pad_button(m, number(a));
    } else if (starts(c, "caphk:", &a)) {
        pvs_capture_begin_hotkey(m, number(a));
    } else if (starts(c, "padbutton:", &a)) {
        int n = number(a);
        if (n >= 0 && n <= 31)
            push_pad_button(n);
    } else if (starts(c, "padaxis:", &a)) {
        int axis = 0, value = 0;
        if (std::sscanf(a, "%d,%d", &axis, &value) == 2 && axis >= 0 && axis <= 5 && value >= -32768 &&
            value <= 32767)
            push_pad_axis(axis, value);
    } else if (starts(c, "size:", &a)) {
        resize(p, a);
    } else if (starts(c, "click:", &a)) {
        float x = 0, y = 0;
        if (std::sscanf(a, "%f,%f", &x, &y) == 2)
            click(p, x, y);
    } else if (starts(c, "press:", &a)) {
        press(p, a);
    } else if (starts(c, "hover:", &a)) {
        press(p, a, false);
    } else if (starts(c, "key:", &a)) {
        key(p, a);
    } else if (starts(c, "text:", &a)) {
        text(p, a);
    } else if (starts(c, "waitfor:", &a)) {
        wait_for(a);
    } else if (starts(c, "waitfile:", &a)) {
        wait_file(a);
    } else if (c == "waitend") {
        wait_end();
    } else if (starts(c, "wait:", &a)) {
        g_script.wait = number(a);
    } else if (starts(c, "shot:", &a)) {
        if (p && pvs_debug_shot(a, p->pixel_width, p->pixel_height))
            write_clipped_labels(std::string(a) + ".clipped.txt");
    } else if (c == "waitidle") {
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", c.c_str());
    }
    return false;
}

} // namespace

extern "C" void pvs_script_load_text(const char *value)
{
    g_script = Script{};
    if (!value || !value[0])
        return;
    std::string copy(value, std::min(std::strlen(value), size_t(PVS_SCRIPT_MAX_TEXT)));
    size_t pos = 0;
    while (pos <= copy.size() && g_script.commands.size() < PVS_SCRIPT_MAX_COMMANDS) {
        size_t end = copy.find(';', pos);
        if (end == std::string::npos)
            end = copy.size();
        std::string piece = copy.substr(pos, end - pos);
        size_t lead = piece.find_first_not_of(" \t");
        if (lead != std::string::npos)
            g_script.commands.push_back(piece.substr(lead));
        pos = end + 1;
    }
    g_script.active = !g_script.commands.empty();
    std::fprintf(stderr, "[dbg] script: %d commands\n", int(g_script.commands.size()));
}

extern "C" void pvs_script_load(void)
{
    pvs_script_load_text(plat_env_switch("WRQ_SCRIPT"));
}

extern "C" int pvs_script_command_count(void)
{
    return int(g_script.commands.size());
}

extern "C" const char *pvs_script_command(int index)
{
    if (index < 0 || size_t(index) >= g_script.commands.size())
        return nullptr;
    return g_script.commands[size_t(index)].c_str();
}

extern "C" bool pvs_script_step(LauncherPlatform *platform, LauncherModel *model)
{
    if (!g_script.active || (model && model->action))
        return false;
    if (g_script.wait > 0) {
        g_script.wait--;
        return false;
    }
    if (g_script.next >= g_script.commands.size())
        return true;
    const std::string &c = g_script.commands[g_script.next];
    if (!model && !allowed_without_model(c))
        return false;
    pvs_script_items_enable(true);
    // "waitidle" holds the script while a background job runs.
    if (c == "waitidle" && model && model->job_busy)
        return false;
    g_script.next++;
    return run(platform, model, c);
}

extern "C" bool pvs_script_run_frame(LauncherPlatform *platform, LauncherModel *model)
{
    bool end = pvs_script_step(platform, model);
    if (end && model)
        model->action = 2;
    return end;
}

extern "C" bool pvs_script_active(void)
{
    return g_script.active;
}

extern "C" bool pvs_script_run_without_model(LauncherPlatform *platform)
{
    return pvs_script_step(platform, nullptr);
}

extern "C" void pvs_script_press_key(LauncherPlatform *platform, int32_t key_code)
{
    SDL_Keymod mod = SDL_KMOD_NONE;
    SDL_Scancode sc = SDL_GetScancodeFromKey(SDL_Keycode(key_code), &mod);
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.windowID = window_id(platform);
        e.key.which = 0;
        e.key.scancode = sc;
        e.key.key = SDL_Keycode(key_code);
        e.key.mod = SDL_KMOD_NONE;
        e.key.down = down;
        SDL_PushEvent(&e);
    }
}
