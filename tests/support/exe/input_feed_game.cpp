// The game build with a scripted keyboard and gamepads, for end-to-end tests
// of input, hotkeys and settings. The file named by ORVANE_TEST_INPUT_FEED
// holds lines "<frame> <action> <argument> [<state>]", run before that guest
// frame:
//   key <SDL key name> down|up   a key event through SDL's queue, and the
//                                key held in the keyboard state the host reads
//   pad attach                   a virtual gamepad appears
//   pad <button number> down|up  a button of that gamepad
//   pad axis<n> <value>          axis n of that gamepad moves to the value
//   pad2 ...                     the same for a second virtual gamepad
//   peek <work RAM address>      prints "[feed] frame <f> $<address> = <word>"
//                                (the 16-bit word there, four hex digits)
// A line that begins "browser:<pump>" instead of a frame runs at the start of
// that pump of the save-state browser's frozen loop (pumps count from 0 each
// time the browser opens).
// ORVANE_TEST_MAX_PLAYERS sets the title's player count (default: the
// title's own); ORVANE_TEST_ROM_SHA256 the title's ROM identity (default:
// none), so that the launcher takes a test cartridge as the right dump;
// ORVANE_TEST_SETTINGS_DUMP names a file that receives, before the first
// guest frame, every setting of the loaded settings record as the game
// runs with it and the commands its keys and gamepad buttons run
// ("name=value" lines).
#include "core/build/machine_build.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/gen_api.h"
#include "host/app/desktop_main.h"
#include "host/config/config.h"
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
SDL_Joystick *g_pads[2]; // "pad" and "pad2"
const char *g_settings_dump;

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

void feed_pad(SDL_Joystick *&pad, const FeedLine &l)
{
    if (l.arg == "attach") {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = "orvane input feed pad";
        SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        pad = id ? SDL_OpenJoystick(id) : nullptr;
        std::fprintf(stderr, "[feed] virtual pad %s\n", pad ? "attached" : "FAILED");
        return;
    }
    if (!pad)
        return;
    if (l.arg.compare(0, 4, "axis") == 0)
        SDL_SetJoystickVirtualAxis(pad, std::atoi(l.arg.c_str() + 4), Sint16(std::atoi(l.state.c_str())));
    else
        SDL_SetJoystickVirtualButton(pad, std::atoi(l.arg.c_str()), l.state == "down");
}

void feed_peek(const std::string &address)
{
    unsigned long at = std::strtoul(address.c_str(), nullptr, 0) & 0x1FFFF;
    const uint8_t *wram = g_snes ? g_snes->wram : nullptr;
    if (!wram || at + 1 > 0x1FFFF)
        return;
    std::fprintf(stderr, "[feed] frame %u $%04lX = %04X\n", g_frame, at, unsigned(wram[at] | wram[at + 1] << 8));
}

void feed_line(const FeedLine &l)
{
    if (l.action == "key")
        feed_key(l.arg, l.state == "down");
    else if (l.action == "pad")
        feed_pad(g_pads[0], l);
    else if (l.action == "pad2")
        feed_pad(g_pads[1], l);
    else if (l.action == "peek")
        feed_peek(l.arg);
}

// Every setting of the loaded record, as the game runs with it.
void dump_settings(const char *path)
{
    const DesktopConfig &c = g_config;
    std::ofstream out(path);
    auto put = [&](const char *name, const std::string &value) { out << name << '=' << value << '\n'; };
    auto num = [&](const char *name, long v) { put(name, std::to_string(v)); };
    num("window_width", c.window_width);
    num("window_height", c.window_height);
    num("new_renderer", c.new_renderer);
    num("ignore_aspect_ratio", c.ignore_aspect_ratio);
    num("display_aspect", c.display_aspect);
    num("fullscreen", c.fullscreen);
    num("window_scale", desktop_window_scale(c.window_scale)); // 0 runs as the default
    num("enable_audio", c.enable_audio);
    num("linear_filtering", c.linear_filtering);
    num("output_method", c.output_method);
    num("audio_freq", c.audio_freq);
    num("audio_channels", c.audio_channels);
    num("audio_samples", c.audio_samples);
    num("autosave", c.autosave);
    num("no_sprite_limits", c.no_sprite_limits);
    num("widescreen", c.widescreen);
    num("display_perf_in_title", c.display_perf_in_title);
    num("disable_frame_delay", c.disable_frame_delay);
    num("skip_launcher", c.skip_launcher);
    num("expose_coverage_mod", c.expose_coverage_mod);
    num("coverage_capture", c.coverage_capture);
    put("player_name", c.player_name);
    put("rewind_gesture", c.rewind_gesture);
    put("launcher_gesture", c.launcher_gesture);
    num("frame_blend", c.frame_blend);
    num("vsync", c.vsync);
    num("rewind_enabled", c.rewind_enabled);
    num("rewind_depth", c.rewind_depth);
    num("rewind_interval", c.rewind_interval);
    num("run_ahead", c.run_ahead);
    put("renderer", c.renderer);
    num("volume", c.volume);
    num("oracle", c.oracle);
    put("shader", c.shader ? c.shader : "(none)");
    for (int p = 0; p < CONFIG_MAX_PLAYERS; p++) {
        const std::string n = std::to_string(p + 1);
        num(("enable_gamepad" + n).c_str(), c.enable_gamepad[p]);
        num(("source" + n).c_str(), c.source[p]);
        num(("deadzone" + n).c_str(), config_player_deadzone(p));
    }
    // The bindings in effect: the command of every key (by scancode, alone
    // and with Shift, Ctrl or Alt) and of every gamepad button of each
    // player that runs one.
    static const struct {
        uint16_t mods;
        const char *name;
    } kMods[] = {{SDL_KMOD_NONE, ""}, {SDL_KMOD_LSHIFT, "_shift"}, {SDL_KMOD_LCTRL, "_ctrl"}, {SDL_KMOD_LALT, "_alt"}};
    for (int sc = 1; sc < SDL_SCANCODE_COUNT; sc++) {
        SDL_Keycode k = SDL_GetKeyFromScancode(SDL_Scancode(sc), SDL_KMOD_NONE, false);
        if (k == SDLK_UNKNOWN)
            continue;
        for (const auto &m : kMods)
            if (int cmd = config_lookup_key(uint32_t(k), m.mods))
                num(("key" + std::to_string(sc) + m.name).c_str(), cmd);
    }
    for (int p = 0; p < CONFIG_MAX_PLAYERS; p++)
        for (int b = 0; b < kPad_Count; b++)
            if (int cmd = config_lookup_joypad(b + p * kPad_Count, 0))
                num(("pad" + std::to_string(p + 1) + "_" + std::to_string(b)).c_str(), cmd);
}

void feed_tick()
{
    if (g_frame == 0 && g_settings_dump)
        dump_settings(g_settings_dump);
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
    if (const char *sha = std::getenv("ORVANE_TEST_ROM_SHA256"); sha && sha[0])
        descriptor.rom_sha256 = sha;
    if (const char *dump = std::getenv("ORVANE_TEST_SETTINGS_DUMP"); dump && dump[0]) {
        g_settings_dump = dump;
        descriptor.pre_frame = feed_tick;
    }
    if (const char *feed = std::getenv("ORVANE_TEST_INPUT_FEED")) {
        load_feed(feed);
        descriptor.pre_frame = feed_tick;
        desktop_loop_set_key_state_reader(feed_key_state);
        overlay_set_browser_pump_hook(feed_browser_pump);
    }
    snes_set_machine_constructor(feed_snes_init);
    return desktop_program_entry(&descriptor, argc, argv);
}
