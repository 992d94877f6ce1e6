// The lobby room in the real launcher: the probe hosts a LAN lobby with the
// loopback provider, the test script sets the ROM prompt aside, types a chat
// line into "##chat_edit" and sends it with Enter; the line reaches the
// provider and the room is pictured.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../host/host_test_util.h"
#include "../golden_check.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// A UDP port on 127.0.0.1 that was free a moment ago.
int free_udp_port()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace

TEST(RoomRun, ChatLineTypedInTheRoomReachesTheProvider)
{
    testutil::TempDir dir;
    fs::path probe = hosttest::install_program(dir, "orvane_netplay_probe");
    int port = free_udp_port();
    ASSERT_GT(port, 0);
    std::string script = "size:1000x760;wait:10;press:Later;wait:3;press:##chat_edit;wait:2;text:hello room;wait:2;"
                         "key:Return;wait:5;shot:room.png;quit";
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                    "WAYLAND_DISPLAY=", "ORVANE_NO_LAUNCHER=", "WRQ_SMOKE_FRAMES=",
                                    "WRQ_FORCE_SCALE=", "WRQ_TEST_HIDDEN=", "WRQ_NAV_ALWAYS=",
                                    "RECOMP_NETPLAY_LAUNCH=", "WRQ_FORCE_USABLE_BOUNDS=1920x1080",
                                    "WRQ_SCRIPT=" + script};
    testutil::ProcResult r = testutil::run_process({probe.string(), "host-room:" + std::to_string(port)}, "", env,
                                                   dir.path());
    EXPECT_NE(r.out.find("chat=Probe|hello room\n"), std::string::npos) << r.out << r.err;
    int w = 0, h = 0, comp = 0;
    unsigned char *pixels = stbi_load((dir / "room.png").c_str(), &w, &h, &comp, 4);
    ASSERT_TRUE(pixels) << r.err;
    std::vector<uint8_t> rgba(pixels, pixels + size_t(w) * h * 4);
    stbi_image_free(pixels);
    EXPECT_EQ(uitest::check_golden("netplay_room_run", w, h, rgba), "");
}
