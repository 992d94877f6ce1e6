// Runs the launcher with an SDL virtual gamepad attached, for the controller
// pages' window tests.
//   controller_probe snes <config path>
//       a SUPER NINTENDO host keeping its bindings in that config.ini, with
//       a virtual gamepad "Orvane Test Pad"; prints "guid=<text>" first and
//       "result=<action>" at the end.
//   controller_probe psx
//       a PLAYSTATION host without a gamepad; prints "result=<action>".
#include "launcher/launcher_services.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

namespace {

SDL_JoystickID attach_pad()
{
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.name = "Orvane Test Pad";
    return SDL_AttachVirtualJoystick(&desc);
}

int run(LauncherHostConfig &host)
{
    LauncherPrefs prefs{};
    char out[1024] = "";
    int r = run_window("Probe", &prefs, &host, ".", nullptr, out, int(sizeof out));
    std::printf("result=%d\n", r);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    LauncherHostConfig host{};
    host.title = "Probe Game";
    host.host_keeps_paths = 1;
    if (argc >= 3 && std::strcmp(argv[1], "snes") == 0) {
        if (!SDL_Init(SDL_INIT_GAMEPAD)) {
            std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
            return 1;
        }
        SDL_JoystickID id = attach_pad();
        char guid[40] = "";
        SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), guid, sizeof guid);
        std::printf("guid=%s\n", guid);
        std::fflush(stdout);
        host.platform_name = "SUPER NINTENDO";
        host.max_players = 2;
        host.config_path = argv[2];
        return run(host);
    }
    if (argc >= 2 && std::strcmp(argv[1], "psx") == 0) {
        host.platform_name = "PLAYSTATION";
        host.max_players = 8;
        return run(host);
    }
    std::fprintf(stderr, "usage: controller_probe snes <config>|psx\n");
    return 2;
}
