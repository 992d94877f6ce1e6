// Runs the launcher with the loopback netplay provider, for the tests of the
// launch hand-off through run_window.
//   netplay_probe loopback|none [start file] [player name]
// Prints "result=<action> out=[<file>]", the session in the preferences
// ("session=<valid> id=<id> slot=<slot> data=<sum>"), the launch variable as
// the process sees it afterwards ("env=[<value>]" or "env=unset") and the
// room chat the provider kept ("chat=<sender>: <text>" per line, to stderr).
// UDP port probes stay on 127.0.0.1.
#include "launcher/launcher_services.h"
#include "launcher/netplay/netplay.h"

#include "../../launcher/netplay/loopback_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: netplay_probe loopback|none [start file]\n");
        return 2;
    }
    loopback::Provider provider(argc >= 4 ? argv[3] : "Probe");
    pvs_netplay_udp_probe_bind_loopback(1);
    LauncherPrefs prefs{};
    LauncherHostConfig host{};
    host.title = "Probe Game";
    host.platform_name = "SUPER NINTENDO";
    if (std::strcmp(argv[1], "loopback") == 0) {
        host.netplay_enabled = 1;
        host.netplay_provider = &provider.record;
    }
    char out[1024] = "";
    int r = run_window("Probe", &prefs, &host, ".", argc >= 3 ? argv[2] : nullptr, out, int(sizeof out));
    unsigned sum = 0;
    for (uint8_t b : prefs.netplay_session.provider_data)
        sum += b;
    std::printf("result=%d out=[%s]\n", r, out);
    std::printf("session=%d id=%u slot=%d data=%u\n", int(prefs.netplay_session.valid),
                unsigned(prefs.netplay_session.session_id), int(prefs.netplay_session.slot), sum);
    const char *v = std::getenv("RECOMP_NETPLAY_LAUNCH");
    if (v)
        std::printf("env=[%s]\n", v);
    else
        std::printf("env=unset\n");
    for (int i = 0; i < provider.chat_count(); i++) {
        ChatMessage line{};
        if (provider.chat_get(i, &line))
            std::fprintf(stderr, "chat=%.64s: %.256s\n", line.sender, line.text);
    }
    return 0;
}
