// Runs the launcher with the loopback netplay provider, for the tests of the
// launch hand-off and the netplay pages through run_window.
//   netplay_probe loopback|none [start file] [player name]
//   netplay_probe host-room:<port> [start file] [player name]
// (the second form first hosts a LAN lobby on 127.0.0.1:<port>, so the
// launcher opens in its room). UDP port probes stay on 127.0.0.1.
// Prints "result=<action> out=[<file>]", the session in the preferences
// ("session=<valid> id=<id> slot=<slot> data=<sum>"), each room chat line
// the provider kept ("chat=<sender>|<text>") and the launch variable as the
// process sees it afterwards ("env=[<value>]" or "env=unset").
#include "launcher/launcher_services.h"
#include "launcher/netplay/netplay.h"

#include "../../launcher/netplay/loopback_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: netplay_probe loopback|none|host-room:<port> [start file] [player name]\n");
        return 2;
    }
    loopback::Provider provider(argc >= 4 ? argv[3] : "Probe");
    pvs_netplay_udp_probe_bind_loopback(1);
    LauncherPrefs prefs{};
    LauncherHostConfig host{};
    host.title = "Probe Game";
    host.platform_name = "SUPER NINTENDO";
    bool host_room = std::strncmp(argv[1], "host-room:", 10) == 0;
    if (host_room) {
        host.netplay_enabled = 1;
        host.netplay_provider = &provider.record;
        std::string address = std::string("127.0.0.1:") + (argv[1] + 10);
        if (provider.lobby_create("Probe Lobby", address.c_str(), "", 1, 2) != 0) {
            std::fprintf(stderr, "netplay_probe: cannot host on %s\n", address.c_str());
            return 2;
        }
    }
    if (std::strcmp(argv[1], "loopback") == 0) {
        host.netplay_enabled = 1;
        host.netplay_provider = &provider.record;
    }
    char out[1024] = "";
    const char *start = argc >= 3 && argv[2][0] ? argv[2] : nullptr;
    int r = run_window("Probe", &prefs, &host, ".", start, out, int(sizeof out));
    unsigned sum = 0;
    for (uint8_t b : prefs.netplay_session.provider_data)
        sum += b;
    std::printf("result=%d out=[%s]\n", r, out);
    std::printf("session=%d id=%u slot=%d data=%u\n", int(prefs.netplay_session.valid),
                unsigned(prefs.netplay_session.session_id), int(prefs.netplay_session.slot), sum);
    for (int i = 0; i < provider.chat_count(); i++) {
        ChatMessage line{};
        if (provider.chat_get(i, &line))
            std::printf("chat=%.64s|%.256s\n", line.sender, line.text);
    }
    const char *v = std::getenv("RECOMP_NETPLAY_LAUNCH");
    if (v)
        std::printf("env=[%s]\n", v);
    else
        std::printf("env=unset\n");
    return 0;
}
