// The game build with a scripted keyboard and gamepad, for end-to-end tests
// of input and hotkeys. The file named by ORVANE_TEST_INPUT_FEED holds lines
// "<frame> <action> <argument> [down|up]", run before that guest frame:
//   key <SDL key name> down|up   a key event through SDL's queue, and the
//                                key held in the keyboard state the host reads
//   pad attach                   a virtual gamepad appears
//   pad <button number> down|up  a button of that gamepad
// A line that begins "browser:<pump>" instead of a frame runs at the start of
// that pump of the save-state browser's frozen loop (pumps count from 0 each
// time the browser opens).
// ORVANE_TEST_MAX_PLAYERS sets the title's player count (default: the
// title's own).
#include "core/build/machine_build.h"
#include "core/runtime/gen_api.h"
#include "host/app/desktop_main.h"
#include "host/loop/desktop_loop.h"
#include "host/overlays/overlay_loop.h"
#include "title/title_descriptor.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FeedLine {
    unsigned frame;
    std::string action, arg, state;
};

std::vector<FeedLine> g_lines;
std::vector<FeedLine> g_browser_lines; // frame = the browser pump
size_t g_next;
unsigned g_frame;
bool g_keys[SDL_SCANCODE_COUNT];
SDL_Joystick *g_pad;

const bool *feed_key_state()
{
    int n = 0;
    const bool *sdl = SDL_GetKeyboardState(&n);
    static bool merged[SDL_SCANCODE_COUNT];
    for (int i = 0; i < SDL_SCANCODE_COUNT; i++)
        merged[i] = g_keys[i] || (sdl && i < n && sdl[i]);
    return merged;
}

void feed_key(const std::string &name, bool down)
{
    SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code != SDL_SCANCODE_UNKNOWN)
        g_keys[code] = down;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.key = key;
    e.key.scancode = code;
    e.key.down = down;
    SDL_PushEvent(&e);
}

void feed_pad(const FeedLine &l)
{
    if (l.arg == "attach") {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = "orvane input feed pad";
        SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        g_pad = id ? SDL_OpenJoystick(id) : nullptr;
        std::fprintf(stderr, "[feed] virtual pad %s\n", g_pad ? "attached" : "FAILED");
        return;
    }
    if (g_pad)
        SDL_SetJoystickVirtualButton(g_pad, std::atoi(l.arg.c_str()), l.state == "down");
}

void feed_line(const FeedLine &l)
{
    if (l.action == "key")
        feed_key(l.arg, l.state == "down");
    else if (l.action == "pad")
        feed_pad(l);
}

void feed_tick()
{
    g_frame++;
    while (g_next < g_lines.size() && g_lines[g_next].frame <= g_frame)
        feed_line(g_lines[g_next++]);
}

void feed_browser_pump(int pump)
{
    for (const FeedLine &l : g_browser_lines)
        if (l.frame == unsigned(pump))
            feed_line(l);
}

void load_feed(const char *path)
{
    std::ifstream in(path);
    std::string line;
    const std::string browser = "browser:";
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string when;
        FeedLine l;
        if (!(s >> when >> l.action >> l.arg))
            continue;
        s >> l.state;
        bool in_browser = when.compare(0, browser.size(), browser) == 0;
        l.frame = unsigned(std::strtoul(when.c_str() + (in_browser ? browser.size() : 0), nullptr, 10));
        (in_browser ? g_browser_lines : g_lines).push_back(l);
    }
}

SnesMachine *feed_snes_init(const uint8_t *rom, uint32_t size)
{
    return snes_machine_build(rom, size);
}

} // namespace

int main(int argc, char **argv)
{
    snes_gen_install();
    static GameDescriptor descriptor = title_descriptor;
    if (snes_gen_registry()->game_info)
        descriptor.game_info = snes_gen_registry()->game_info;
    if (const char *players = std::getenv("ORVANE_TEST_MAX_PLAYERS"))
        descriptor.max_players = std::atoi(players);
    if (const char *feed = std::getenv("ORVANE_TEST_INPUT_FEED")) {
        load_feed(feed);
        descriptor.pre_frame = feed_tick;
        desktop_loop_set_key_state_reader(feed_key_state);
        overlay_set_browser_pump_hook(feed_browser_pump);
    }
    snes_set_machine_constructor(feed_snes_init);
    return desktop_program_entry(&descriptor, argc, argv);
}
