// The lobby room in the real launcher: the probe hosts a LAN lobby with the
// loopback provider, the test script sets the ROM prompt aside, types a chat
// line into "##chat_edit" and sends it with Enter; the line reaches the
// provider and the room is pictured.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../host/host_test_util.h"
#include "../golden_check.h"
#include "test_util.h"
#include "udp_port.h"

namespace fs = std::filesystem;

TEST(RoomRun, ChatLineTypedInTheRoomReachesTheProvider)
{
    testutil::TempDir dir;
    fs::path probe = hosttest::install_program(dir, "orvane_netplay_probe");
    int port = netplaytest::free_udp_port();
    ASSERT_GT(port, 0);
    std::string script = "size:1000x760;wait:10;press:Later;wait:3;press:##chat_edit;wait:2;text:hello room;wait:2;"
                         "key:Return;wait:5;shot:room.png;quit";
    std::vector<std::string> env = hosttest::launcher_env(script, {"RECOMP_NETPLAY_LAUNCH="});
    testutil::ProcResult r = testutil::run_process({probe.string(), "host-room:" + std::to_string(port)}, "", env,
                                                   dir.path());
    EXPECT_NE(r.out.find("chat=Probe|hello room\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(uitest::check_golden_file((dir / "room.png").string(), "netplay_room_run"), "") << r.err;
}
