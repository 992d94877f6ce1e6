// Transfer Paks: how many ports carry one on each console, and each port's
// cartridge, save and switch.
#include "rom_fixture.h"

#include "launcher/save_media.h"

namespace {

using namespace romtest;

// Counts probe_pak calls since the last SetUp, so a test can tell whether a slot change reached
// the probe at all.
int g_pak_probes = 0;
std::string g_pak_save;
int probe_pak(const char *cart, const char *save, PakProbeResult *out)
{
    g_pak_probes++;
    // A null save path is recorded as "(none)", which keeps it distinct from an empty one.
    g_pak_save = save ? save : "(none)";
    out->present = 1;
    // Only the file name becomes the title, so "/carts/red.gb" gives "red.gb"; snprintf cuts a
    // longer name to fit.
    std::snprintf(out->title, sizeof out->title, "%s", fs::path(cart).filename().c_str());
    return 1;
}

class PakTest : public RomTest {
protected:
    void SetUp() override
    {
        RomTest::SetUp();
        // The counter is a global that outlives each fixture, so a count left by one test would
        // leak into the next.
        g_pak_probes = 0;
    }
};

TEST_F(PakTest, PortCountByConsole)
{
    // On the N64 rows the player count alone decides and pak_count is ignored, even at 0. The
    // other rows give the smaller of players and pak_count (4 and 9 give 4), with a further cap of
    // two for a PlayStation without multitap.
    struct Case {
        const char *platform;
        int players, pak_count, multitap, ports;
    } cases[] = {
        {"NINTENDO 64", 4, 1, 0, 4}, // every N64 player may carry one
        {"NINTENDO 64", 4, 0, 0, 4},
        {"NINTENDO 64", 2, 4, 0, 2},
        {"SUPER NINTENDO", 2, 1, 0, 1},
        {"SUPER NINTENDO", 2, 0, 0, 0},
        {"PLAYSTATION", 8, 4, 0, 2}, // no multitap: two ports
        {"PLAYSTATION", 8, 4, 1, 4},
        {"PLAYSTATION", 8, 3, 1, 3},
        {"NINTENDO ENTERTAINMENT SYSTEM", 4, 9, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " players " + std::to_string(c.players));
        host_.platform_name = c.platform;
        host_.max_players = c.players;
        host_.pak_count = c.pak_count;
        prefs_.multitap = c.multitap;
        EXPECT_EQ(pvs_pak_port_count(&build()), c.ports);
    }
    EXPECT_EQ(pvs_pak_port_count(nullptr), 0);
}

TEST_F(PakTest, CartridgeSaveClearAndToggle)
{
    host_.platform_name = "NINTENDO 64";
    host_.max_players = 4;
    host_.tpak_offered = 1;
    host_.pak_probe = probe_pak;
    LauncherModel &m = build();
    EXPECT_EQ(pvs_tpak_state(&m, 2), 0);

    pvs_tpak_cartridge_set(&m, 2, "/carts/red.gb");
    EXPECT_STREQ(m.prefs.tpak_rom_path[2], "/carts/red.gb");
    EXPECT_EQ(m.prefs.tpak_state[2], 1);
    EXPECT_EQ(pvs_tpak_state(&m, 2), 1);
    EXPECT_TRUE(m.pak_probed[2]);
    EXPECT_STREQ(m.pak_info[2].title, "red.gb");
    EXPECT_EQ(g_pak_save, "(none)");

    pvs_tpak_save_set(&m, 2, "/saves/red.srm");
    EXPECT_STREQ(m.prefs.tpak_save_path[2], "/saves/red.srm");
    // Only probe_pak writes g_pak_save, so the new value shows that setting a save probes the
    // cartridge again.
    EXPECT_EQ(g_pak_save, "/saves/red.srm");

    pvs_tpak_enable_toggle(&m, 2);
    // Switching off stores -1 and not 0, because 0 means automatic and would read as on while a
    // cartridge is set.
    EXPECT_EQ(m.prefs.tpak_state[2], -1);
    EXPECT_EQ(pvs_tpak_state(&m, 2), 0);
    pvs_tpak_enable_toggle(&m, 2);
    EXPECT_EQ(m.prefs.tpak_state[2], 1);

    pvs_tpak_clear_slot(&m, 2);
    EXPECT_EQ(m.prefs.tpak_state[2], 0);
    EXPECT_STREQ(m.prefs.tpak_rom_path[2], "");
    EXPECT_STREQ(m.prefs.tpak_save_path[2], "");
    EXPECT_EQ(pvs_tpak_state(&m, 2), 0);
    EXPECT_FALSE(m.pak_probed[2]);

    // Automatic state: on while a cartridge is set.
    std::snprintf(m.prefs.tpak_rom_path[1], 512, "/carts/blue.gb");
    EXPECT_EQ(pvs_tpak_state(&m, 1), 1);
    // An empty cartridge path leaves the state as it was.
    pvs_tpak_cartridge_set(&m, 3, "");
    EXPECT_EQ(m.prefs.tpak_state[3], 0);
}

TEST_F(PakTest, PortsBeyondTheCountAreIgnored)
{
    host_.platform_name = "SUPER NINTENDO";
    host_.pak_count = 1;
    host_.pak_probe = probe_pak;
    LauncherModel &m = build();
    // With a count of 1 only index 0 is a valid port, which makes index 1 below the first one out
    // of range.
    ASSERT_EQ(pvs_pak_port_count(&m), 1);
    pvs_tpak_cartridge_set(&m, 1, "/carts/red.gb");
    pvs_tpak_save_set(&m, 1, "/saves/red.srm");
    pvs_tpak_enable_toggle(&m, 1);
    EXPECT_STREQ(m.prefs.tpak_rom_path[1], "");
    EXPECT_STREQ(m.prefs.tpak_save_path[1], "");
    EXPECT_EQ(m.prefs.tpak_state[1], 0);
    EXPECT_EQ(pvs_tpak_state(&m, 1), 0);
    EXPECT_EQ(g_pak_probes, 0);
    // The same call on a valid port does probe, so the zero above comes from the port check and
    // not from an unconnected callback.
    pvs_tpak_cartridge_set(&m, 0, "/carts/red.gb");
    EXPECT_EQ(g_pak_probes, 1);
}

} // namespace
