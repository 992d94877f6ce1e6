// The network settings file, the moderation list and the UDP port probes on
// real files and real sockets (bound to 127.0.0.1).
#include "netplay_fixture.h"
#include "udp_port.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using netplaytest::HeldPort;
using netplaytest::NetModel;

namespace {

// Checks what the launcher writes to disk against exact bytes and what it makes of irregular text
// when reading. The settings tests change into a temporary folder because those paths are relative
// to the current one, while the moderation fixture passes its folder to the load call. That call
// replaces a list kept outside the fixture, and accepted changes are saved to that folder at once.
// The port tests switch the probe to loopback at the start and back at the end. The text below
// opens a saved moderation file and is all that remains once the list is empty.
const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is an opaque account id "
    "from the lobby server.\n# The name on the right is only a LABEL, so this file is readable --\n# it is never "
    "matched on, and it is whatever the player was last\n# called. Renaming does not escape this list, and nobody "
    "inherits an\n# entry by taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  hidden "
    "everywhere, and the matchmaker is asked not to\n#              pair you\n#\n# Written by the launcher; safe to "
    "edit by hand while it is closed.\n";

// Binary mode keeps the CR LF and LF endings of the text as given. The stream is a temporary that
// closes at the end of its statement, so the file is complete before a loader opens it.
void write_file(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Gives each test an empty folder. Loading from it in SetUp clears entries left in memory by an
// earlier test and makes this folder the place where changes are saved.
class ModerationFile : public ::testing::Test {
protected:
    testutil::TempDir dir;
    void SetUp() override { pvs_netplay_moderation_load(dir.path().c_str()); }
    void TearDown() override { pvs_netplay_moderation_load(dir.path().c_str()); }
    std::string file() const { return testutil::read_text(dir / "moderation.ini"); }
    std::string id_at(int i) const
    {
        // The longest id accepted has 39 characters, which with the terminator fills this buffer.
        // The null label and state pointers mean that only the id is asked for.
        char id[40] = "";
        pvs_netplay_moderation_entry(i, id, sizeof id, nullptr, 0, nullptr);
        return id;
    }
};

} // namespace

TEST(NetworkSettingsFile, RoundTripAndLineRules)
{
    testutil::TempDir dir;
    // Declared after the folder, so it is destroyed first, while the folder still exists.
    testutil::ChangeDir cd(dir.path());
    NetModel a;
    LauncherModel &m = a.build();
    std::snprintf(m.lobby_url, sizeof m.lobby_url, "https://lobby.example/x");
    std::snprintf(m.lan_ip, sizeof m.lan_ip, "192.168.1.5");
    std::snprintf(m.preferred_port, sizeof m.preferred_port, "7790");
    pvs_netplay_network_settings_save(&m);
    EXPECT_EQ(testutil::read_text(dir / "saves/netplay/network settings"),
              "lobby_url=https://lobby.example/x\npreferred_ip=192.168.1.5\npreferred_port=7790\n");
    std::snprintf(m.advertised_ip, sizeof m.advertised_ip, "10.0.0.2");
    pvs_netplay_network_settings_save(&m);
    EXPECT_EQ(testutil::read_text(dir / "saves/netplay/network settings"),
              "lobby_url=https://lobby.example/x\npreferred_ip=10.0.0.2\npreferred_port=7790\n");
    // No temporary file may remain beside the settings after a successful save.
    EXPECT_FALSE(fs::exists(dir / "saves/netplay/network settings.tmp"));

    // A second model makes sure the values come from the file and not from memory.
    NetModel b;
    LauncherModel &m2 = b.build();
    pvs_netplay_network_settings_load(&m2);
    EXPECT_STREQ(m2.lobby_url, "https://lobby.example/x");
    // The single preferred_ip line fills both the LAN and the advertised address.
    EXPECT_STREQ(m2.lan_ip, "10.0.0.2");
    EXPECT_STREQ(m2.advertised_ip, "10.0.0.2");
    EXPECT_STREQ(m2.preferred_port, "7790");
    // Loading also hands the lobby address to the provider instead of only storing it in the
    // model.
    EXPECT_TRUE(b.called("set_lobby_url https://lobby.example/x"));

    // CR LF lines, a key with a blank before it, empty values, unknown keys.
    write_file(dir / "saves/netplay/network settings",
               "lobby_url=http://a\r\n lobby_url=http://ignored\r\npreferred_ip=\r\nnonsense\r\n"
               "preferred_port=8000\r\nother=1\r\nlobby_url=\r\n");
    NetModel c;
    LauncherModel &m3 = c.build();
    pvs_netplay_network_settings_load(&m3);
    // The blank before the second lobby_url stops it from matching the key, and the empty
    // lobby_url at the end does not erase the first value.
    EXPECT_STREQ(m3.lobby_url, "http://a");
    // An empty preferred_ip counts as not given, so the model's own placeholder text stays.
    EXPECT_STREQ(m3.lan_ip, "Detecting...");
    EXPECT_STREQ(m3.preferred_port, "8000");
}

TEST(NetworkSettingsFile, AddressHelpers)
{
    // The port is what follows the last colon, so "::1" gives 1. Reading stops at the first
    // character that is not a digit, so "8080x" gives 8080. A port that is missing, zero or above
    // 65535 falls back to 7777.
    struct PortCase {
        const char *address;
        int port;
    } ports[] = {{"", 7777},           {"1.2.3.4", 7777},     {"1.2.3.4:", 7777}, {"1.2.3.4:0", 7777},
                 {"1.2.3.4:70000", 7777}, {"::1", 1},         {"1.2.3.4:8080x", 8080}, {"1.2.3.4:65535", 65535}};
    for (const PortCase &c : ports)
        EXPECT_EQ(pvs_netplay_port_of_address(c.address), c.port) << c.address;
    EXPECT_EQ(pvs_netplay_port_of_address(nullptr), 7777);
    struct SetCase {
        const char *before;
        const char *after;
    } sets[] = {{"192.168.1.5:7777", "192.168.1.5:7790"}, {":7777", "0.0.0.0:7790"}, {"myhost", "myhost:7790"}};
    for (const SetCase &c : sets) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s", c.before);
        EXPECT_EQ(pvs_netplay_address_set_port(buf, int(sizeof buf), 7790), 0);
        EXPECT_STREQ(buf, c.after);
    }
    char small[8] = "1.2.3.4";
    EXPECT_EQ(pvs_netplay_address_set_port(small, int(sizeof small), 7790), -1);
    EXPECT_STREQ(small, "1.2.3.4");
    char buf[32] = "a:1";
    // The size passed in decides, not the real array: "a:7790" needs 7 bytes and only 3 are
    // offered.
    EXPECT_EQ(pvs_netplay_address_set_port(buf, 3, 7790), -1);
    EXPECT_EQ(pvs_netplay_address_set_port(buf, int(sizeof buf), 0), -1);
    EXPECT_EQ(pvs_netplay_address_set_port(nullptr, 32, 7790), -1);
}

TEST(UdpProbes, BusyPortAndTheNextFreeOne)
{
    pvs_netplay_udp_probe_bind_loopback(1);
    HeldPort held;
    ASSERT_GT(held.port, 0);
    EXPECT_FALSE(pvs_netplay_udp_port_is_free(held.port));
    // The search begins with the given port itself, so the second argument counts that one too.
    // This is why a search of length 1 from the held port, further down, finds nothing.
    int found = pvs_netplay_find_free_udp_port(held.port, 32);
    EXPECT_GT(found, held.port);
    EXPECT_TRUE(pvs_netplay_udp_port_is_free(found));
    // 0 and 65536 lie just outside the valid ports on either side and are reported as not free.
    EXPECT_FALSE(pvs_netplay_udp_port_is_free(0));
    EXPECT_FALSE(pvs_netplay_udp_port_is_free(65536));
    EXPECT_EQ(pvs_netplay_find_free_udp_port(held.port, 1), -1);
    // The probe mode is shared by the whole process, so each of these tests switches it back for
    // the next.
    pvs_netplay_udp_probe_bind_loopback(0);
}

TEST(UdpProbes, SearchStopsAtTheLastPort)
{
    pvs_netplay_udp_probe_bind_loopback(1);
    // Holds whatever of 65530..65535 it can; the search must not go past 65535.
    std::vector<std::unique_ptr<HeldPort>> held;
    for (int p = 65530; p <= 65535; p++)
        held.push_back(std::make_unique<HeldPort>(p));
    // Another program may own some of these ports, so the expected result depends on whether all
    // six could be taken.
    bool all_held = true;
    for (auto &h : held)
        all_held = all_held && h->port > 0;
    // Without the upper limit, 32 tries from 65530 would run on to 65561.
    int found = pvs_netplay_find_free_udp_port(65530, 32);
    if (all_held)
        EXPECT_EQ(found, -1);
    else
        EXPECT_TRUE(found >= 65530 && found <= 65535) << found;
    // Destroying the holders releases the ports before the last one is probed again.
    held.clear();
    // The length of 32 must not matter here: 65535 is the only candidate. The probe is asked as
    // well, because another program may hold that port.
    EXPECT_EQ(pvs_netplay_find_free_udp_port(65535, 32), pvs_netplay_udp_port_is_free(65535) ? 65535 : -1);
    pvs_netplay_udp_probe_bind_loopback(0);
}

TEST(UdpProbes, JoinAddressFromTheJoinPorts)
{
    pvs_netplay_udp_probe_bind_loopback(1);
    char buf[32];
    ASSERT_EQ(pvs_netplay_lan_bind_address(buf, int(sizeof buf)), 0);
    int port = pvs_netplay_port_of_address(buf);
    EXPECT_EQ(std::string(buf).rfind("0.0.0.0:", 0), 0u);
    // The range covers 32 ports and begins just above 7777, the default port when an address names
    // none.
    EXPECT_TRUE(port >= 7778 && port <= 7809) << buf;
    EXPECT_EQ(pvs_netplay_lan_bind_address(buf, 15), -1);
    EXPECT_EQ(pvs_netplay_lan_bind_address(nullptr, 32), -1);
    pvs_netplay_udp_probe_bind_loopback(0);
}

TEST_F(ModerationFile, ExactBytesAndSectionsOnlyWhenUsed)
{
    pvs_netplay_moderation_set("blk1", "Blocked One", 2);
    // State 2 goes under [blocked], and no empty [ignored] heading is written.
    EXPECT_EQ(file(), std::string(kHeader) + "\n[blocked]\nblk1 = Blocked One\n");
    // The line break in the name is dropped, since an entry must stay on one line. This section
    // also comes first in the file although its entry was added later.
    pvs_netplay_moderation_set("ign1", "Quiet\nPerson", 1);
    pvs_netplay_moderation_set("blk2", "", 2);
    EXPECT_EQ(file(), std::string(kHeader) + "\n[ignored]\nign1 = QuietPerson\n\n[blocked]\nblk1 = Blocked One\n"
                                             "blk2 = \n");
    // State 0 removes an entry. Once the last one is gone, the file is still there but holds only
    // the header.
    pvs_netplay_moderation_set("ign1", nullptr, 0);
    pvs_netplay_moderation_set("blk1", nullptr, 0);
    pvs_netplay_moderation_set("blk2", nullptr, 0);
    EXPECT_EQ(file(), kHeader);
    EXPECT_EQ(pvs_netplay_moderation_count(), 0);
}

TEST_F(ModerationFile, LoadRules)
{
    // One id of the greatest length accepted and one a single character longer, which must be
    // skipped and not cut to fit.
    std::string id39(39, 'a'), id40(40, 'b');
    write_file(dir / "moderation.ini", "early = Before Header\n[blocked]\nabc = Some Name\n  def=\nghi\n"
                                       "[other]\nskip = Me\n[ignored]\r\n" +
                                           id39 + " = Long\n" + id40 + " = Too Long\n; comment\n# comment\n"
                                           "abc = Renamed\nbad;id = X\n");
    pvs_netplay_moderation_load(dir.path().c_str());
    // The four are abc, def, ghi and the id of 39 characters. Blanks around an id are trimmed, and
    // the "=" may be missing. Lines before the first section or in an unknown one are ignored.
    ASSERT_EQ(pvs_netplay_moderation_count(), 4);
    char id[40], label[64];
    int state = 0;
    ASSERT_EQ(pvs_netplay_moderation_entry(0, id, sizeof id, label, sizeof label, &state), 1);
    EXPECT_STREQ(id, "abc");
    EXPECT_STREQ(label, "Renamed") << "a duplicate id is merged into the first entry";
    // The later line under [ignored] replaces the blocked state as well as the name, while the
    // entry keeps its first place.
    EXPECT_EQ(state, 1);
    EXPECT_EQ(pvs_netplay_moderation_state("def"), 2);
    EXPECT_EQ(pvs_netplay_moderation_state("ghi"), 2);
    EXPECT_EQ(pvs_netplay_moderation_state(id39.c_str()), 1);
    EXPECT_EQ(pvs_netplay_moderation_state(id40.c_str()), 0);
    EXPECT_EQ(pvs_netplay_moderation_state("early"), 0);
    EXPECT_EQ(pvs_netplay_moderation_state("skip"), 0);
    EXPECT_EQ(pvs_netplay_moderation_state(""), 0);
    EXPECT_EQ(pvs_netplay_moderation_entry(4, id, sizeof id, label, sizeof label, &state), 0);
    // Removing the merged id removes it for good.
    pvs_netplay_moderation_set("abc", nullptr, 0);
    // Reading the file again shows that the removal was saved and that no second "abc" line is
    // left to bring the entry back.
    pvs_netplay_moderation_load(dir.path().c_str());
    EXPECT_EQ(pvs_netplay_moderation_state("abc"), 0);
    EXPECT_EQ(pvs_netplay_moderation_count(), 3);
}

TEST_F(ModerationFile, RemovalMovesTheLastEntryIn)
{
    pvs_netplay_moderation_set("one", "1", 1);
    pvs_netplay_moderation_set("two", "2", 1);
    pvs_netplay_moderation_set("three", "3", 1);
    pvs_netplay_moderation_set("one", nullptr, 0);
    // The last entry fills the gap, so "three" stands before "two". Indexes must not be kept
    // across a removal.
    EXPECT_EQ(id_at(0), "three");
    EXPECT_EQ(id_at(1), "two");
    // The same state again still rewrites the file.
    fs::remove(dir / "moderation.ini");
    pvs_netplay_moderation_set("two", "", 1);
    EXPECT_TRUE(fs::exists(dir / "moderation.ini"));
    EXPECT_TRUE(pvs_netplay_moderation_is_listed("two"));
    EXPECT_FALSE(pvs_netplay_moderation_is_blocked("two"));
}

TEST_F(ModerationFile, UnsafeIdsAreRefused)
{
    // An id starting with '#' would be written as a line the reader takes
    // for a comment: the block would be gone after a restart.
    for (const char *id : {"a=b", "a;b", "[x", "a b", "a\tb", "a\nb", "#hash"})
        pvs_netplay_moderation_set(id, "Label", 2);
    EXPECT_EQ(pvs_netplay_moderation_count(), 0);
    // A refused id does not trigger a save, so no file appears in the fresh folder.
    EXPECT_FALSE(fs::exists(dir / "moderation.ini"));
}

// Every id the writer takes is read back by the reader, with its state.
TEST_F(ModerationFile, AcceptedIdsComeBackAfterALoad)
{
    // Only a leading '#' is refused: inside or at the end of an id it is kept, as are ']', a
    // leading dash and letters outside ASCII.
    const char *ids[] = {"a#b", "x#", "lbl3", "-dash", "\xC3\xA9t\xC3\xA9", "a]b"};
    for (const char *id : ids)
        pvs_netplay_moderation_set(id, "Label", 2);
    // Checked before the load, so that an id refused by the writer is not mistaken for one lost by
    // the reader.
    ASSERT_EQ(pvs_netplay_moderation_count(), int(std::size(ids)));
    pvs_netplay_moderation_load(dir.path().c_str());
    EXPECT_EQ(pvs_netplay_moderation_count(), int(std::size(ids))) << file();
    for (const char *id : ids)
        EXPECT_TRUE(pvs_netplay_moderation_is_blocked(id)) << id << "\n" << file();
}

TEST_F(ModerationFile, BlockedIdsJoinAndNeededLength)
{
    pvs_netplay_moderation_set("aaaa", "", 2);
    pvs_netplay_moderation_set("ign", "", 1);
    pvs_netplay_moderation_set("bbbbbb", "", 2);
    pvs_netplay_moderation_set("cc", "", 2);
    char buf[64];
    // 4 + 6 + 2 characters and two separators make 14. The terminator is not counted, and the
    // ignored entry is left out.
    EXPECT_EQ(pvs_netplay_moderation_blocked_ids(buf, sizeof buf), 14u);
    EXPECT_STREQ(buf, "aaaa;bbbbbb;cc");
    char small[11]; // "aaaa;bbbbbb" needs 12; "cc" would still fit after "aaaa"
    EXPECT_EQ(pvs_netplay_moderation_blocked_ids(small, sizeof small), 14u);
    EXPECT_STREQ(small, "aaaa") << "from the first id that does not fit on, none is written";
    // A null buffer of size 0 just asks for the length, so a caller can make a buffer of that
    // length plus one.
    EXPECT_EQ(pvs_netplay_moderation_blocked_ids(nullptr, 0), 14u);
}

TEST_F(ModerationFile, FullTableRefusesNewEntries)
{
    // 512 entries fill the table. The next new id is dropped without a return value to tell, so
    // the count and its state are checked instead.
    for (int i = 0; i < 512; i++)
        pvs_netplay_moderation_set(("id" + std::to_string(i)).c_str(), "", 1);
    EXPECT_EQ(pvs_netplay_moderation_count(), 512);
    pvs_netplay_moderation_set("one_more", "", 2);
    EXPECT_EQ(pvs_netplay_moderation_count(), 512);
    EXPECT_EQ(pvs_netplay_moderation_state("one_more"), 0);
}

// Whose chat line it is: with the line's account id and the user's both
// known, the ids decide; otherwise the provider's mark, never for an
// ignored or blocked account.
TEST_F(ModerationFile, ChatLineOwnershipRule)
{
    pvs_netplay_moderation_set("ign", "", 1);
    pvs_netplay_moderation_set("blk", "", 2);
    // With self "me" and line "other" the mark of 1 is overruled, because both ids are known and
    // differ. With self empty the mark decides, except for "ign" and "blk". The last case shows
    // that equal ids win even for an ignored account.
    struct Case {
        const char *self, *line_account;
        int mark;
        bool own;
    } cases[] = {
        {"me", "me", 0, true},    {"me", "me", 1, true},   {"me", "other", 1, false}, {"me", "other", 0, false},
        {"me", "", 1, true},      {"me", "", 0, false},    {"me", nullptr, 1, true},  {"", "other", 1, true},
        {"", "other", 0, false},  {"", "ign", 1, false},   {"", "blk", 1, false},     {nullptr, "", 1, true},
        {"", "", 0, false},       {"ign", "ign", 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pvs_netplay_counts_as_own(c.self, c.mark, c.line_account), c.own)
            << "self " << (c.self ? c.self : "(null)") << ", line " << (c.line_account ? c.line_account : "(null)")
            << ", mark " << c.mark;
}

TEST_F(ModerationFile, FailedSaveIsReported)
{
    // The temporary file cannot be created where a folder of its name stands.
    fs::create_directory(dir / "moderation.ini.tmp");
    testing::internal::CaptureStderr();
    // Setting an entry saves at once, so the message is already due here; the explicit save after
    // it returns the failure as -1.
    pvs_netplay_moderation_set("x1", "", 2);
    EXPECT_EQ(pvs_netplay_moderation_save(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("moderation list: cannot write"), std::string::npos) << err;
    EXPECT_TRUE(pvs_netplay_moderation_is_blocked("x1")) << "the list in memory stays";
    fs::remove(dir / "moderation.ini.tmp");
    // With the folder out of the way, the same list is saved without being entered again, so a
    // failed save can simply be repeated.
    EXPECT_EQ(pvs_netplay_moderation_save(), 0);
}
