// Two launcher processes with the loopback provider on 127.0.0.1, each driven
// by its test script: both pick LAN play and give their player name when the
// lobby browser asks for it, the host creates a lobby through "Host Lobby",
// the guest joins it through "Join Direct", says hello in the room chat and
// selects its copy of the game, the host presses PLAY, and both launchers
// end with the launch and one session, seats 0 and 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "../../host/host_test_util.h"
#include "test_util.h"
#include "udp_port.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> env(const std::string &script)
{
    return hosttest::launcher_env(script, {"RECOMP_NETPLAY_LAUNCH=", "SDL_FILE_DIALOG_DRIVER=zenity"});
}

// How long the host may take to open its lobby before the guest starts
// anyway (and its join finds none): near a hang, far beyond a slow start.
constexpr double kHostHangSeconds = 300.0;

// Replaces the focused port field's "7777" with the port; the keys trickle
// into the field one a frame, so the script waits for them.
std::string type_port(const std::string &port)
{
    return "key:End;key:Backspace;key:Backspace;key:Backspace;key:Backspace;key:Backspace;key:Backspace;"
           "wait:20;text:" +
           port + ";wait:10;";
}

} // namespace

TEST(TwoLaunchers, HostAndGuestMeetInALanLobbyAndLaunchTogether)
{
    testutil::TempDir host_dir, guest_dir;
    fs::path host_probe = hosttest::install_program(host_dir, "orvane_netplay_probe");
    fs::path guest_probe = hosttest::install_program(guest_dir, "orvane_netplay_probe");
    std::string rom = testutil::rom_path("lorom_basic").string();
    int port = netplaytest::free_udp_port();
    ASSERT_GT(port, 0);
    std::string port_text = std::to_string(port);

    // The host: LAN play, its name, "Host Lobby" on the port, then PLAY once
    // it is enabled, that is, once the guest is seated and ready, however
    // long the guest takes to get there; then it waits for its launch.
    std::string host_script = "size:1000x760;wait:5;view:netplay_mode;wait:3;press:lan;wait:5;"
                              "press:##player_name;wait:2;text:Heron;wait:2;press:Save;wait:5;press:##np_host;"
                              "wait:5;press:##host_port;wait:2;" +
                              type_port(port_text) +
                              "press:Create Lobby;wait:10;waitfor:##lobby_play;press:##lobby_play;waitend;quit";
    auto host = std::async(std::launch::async, [&] {
        return testutil::run_process({host_probe.string(), "loopback", rom, "Heron"}, "", env(host_script),
                                     host_dir.path());
    });

    // The guest starts once the host has written its port, that is, once the
    // lobby's socket is open: the guest's join waits there for the host.
    fs::path settings = host_dir / "saves" / "netplay" / "network settings";
    testutil::wait_until(
        [&] {
            return fs::exists(settings) &&
                   testutil::read_text(settings).find("preferred_port=" + port_text) != std::string::npos;
        },
        kHostHangSeconds);
    // The guest joins without a copy of the game, so the host's PLAY waits:
    // it sets the ROM prompt aside once the host has seated it, says hello,
    // and only then selects its copy in the built-in browser (the desktop
    // picker is not there); then it waits for the launch the host starts.
    std::string guest_script = "size:1000x760;wait:30;view:netplay_mode;wait:3;press:lan;wait:5;"
                               "press:##player_name;wait:2;text:Gull;wait:2;press:Save;wait:5;press:Join Direct;"
                               "wait:5;press:##direct_port;wait:2;" +
                               type_port(port_text) +
                               "press:Join Direct;wait:10;waitfor:Later;press:Later;wait:5;press:##chat_edit;wait:2;"
                               "text:hello host;wait:2;key:Return;wait:10;press:##lobby_select_rom;wait:10;text:" +
                               rom + ";wait:10;press:Use selected file;waitend;quit";
    testutil::ProcResult guest = testutil::run_process({guest_probe.string(), "loopback", "", "Gull"}, "",
                                                       env(guest_script), guest_dir.path());
    testutil::ProcResult hosted = host.get();

    ASSERT_EQ(hosted.exit_code, 0) << hosted.err;
    ASSERT_EQ(guest.exit_code, 0) << guest.err;
    // Neither script gave up on the other launcher.
    EXPECT_EQ(hosted.err.find("[dbg] wait"), std::string::npos) << hosted.err;
    EXPECT_EQ(guest.err.find("[dbg] wait"), std::string::npos) << guest.err;
    EXPECT_NE(hosted.out.find("chat=Gull|hello host\n"), std::string::npos) << hosted.out << hosted.err;
    EXPECT_NE(hosted.out.find("result=0 out=[" + rom + "]\nsession=1 "), std::string::npos) << hosted.out;
    EXPECT_NE(guest.out.find("result=0 out=[" + rom + "]\nsession=1 "), std::string::npos) << guest.out << guest.err;
    EXPECT_NE(hosted.out.find(" slot=0 "), std::string::npos) << hosted.out;
    EXPECT_NE(guest.out.find(" slot=1 "), std::string::npos) << guest.out;
    EXPECT_NE(testutil::read_text(settings).find("preferred_port=" + port_text + "\n"), std::string::npos);
}
