// Runs the launcher alone for the launcher tests.
//   launcher_probe run <config path or -> [start file]
//       run_window with a SUPER NINTENDO host configuration and a netplay
//       session already negotiated; prints "result=<action> out=[<file>]"
//       and "session=<valid>" on standard output. PROBE_PLATFORM names
//       another console, PROBE_BINDING_PATH gives its binding file.
//   launcher_probe run-in-game <config or -> [start file]
//       the same over a running game (SDL stays up when the window closes).
//   launcher_probe pick <pattern>...
//       the open-file picker with the patterns; prints "pick=<r> path=[<p>]".
#include "launcher/launcher_input.h"
#include "launcher/launcher_services.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    bool in_game = argc >= 3 && std::strcmp(argv[1], "run-in-game") == 0;
    if (argc >= 3 && (std::strcmp(argv[1], "run") == 0 || in_game)) {
        LauncherPrefs prefs{};
        prefs.netplay_session.valid = 1;
        LauncherHostConfig host{};
        host.in_game = in_game;
        pvs_set_in_game(in_game);
        host.title = "Probe Game";
        const char *platform = std::getenv("PROBE_PLATFORM");
        host.platform_name = platform && *platform ? platform : "SUPER NINTENDO";
        host.binding_path = std::getenv("PROBE_BINDING_PATH");
        host.config_path = std::strcmp(argv[2], "-") == 0 ? nullptr : argv[2];
        char out[1024] = "";
        int r = run_window("Probe", &prefs, &host, ".", argc >= 4 ? argv[3] : nullptr, out, int(sizeof out));
        pvs_set_in_game(0);
        std::printf("result=%d out=[%s]\n", r, out);
        std::printf("session=%d\n", int(prefs.netplay_session.valid));
        std::printf("sdl_video_up=%d\n", SDL_WasInit(SDL_INIT_VIDEO) != 0);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "pick") == 0) {
        std::vector<const char *> patterns(argv + 2, argv + argc);
        char path[1024] = "";
        int r = pvs_pick_open_file(nullptr, patterns.data(), int(patterns.size()), "Test files", path,
                                   int(sizeof path));
        std::printf("pick=%d path=[%s]\n", r, path);
        return 0;
    }
    std::fprintf(stderr, "usage: launcher_probe run <config>|pick <pattern>...\n");
    return 2;
}
