// The launch hand-off: a match negotiated by another process arrives as a
// launch record named by RECOMP_NETPLAY_LAUNCH and is answered in
// "<record>.status", directly and through the programs' run_window.
#include "netplay_fixture.h"

#include "../../host/host_test_util.h"
#include "launcher/launcher_services.h"
#include "mods/mod_runtime.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The largest record the hand-off takes: tests pass exactly this size and expect acceptance, then
// one byte more and expect refusal.
constexpr size_t kFourMiB = 4u * 1024 * 1024;
// The whole status file, final newline included, because the tests compare it byte for byte.
const char kNoProvider[] =
    "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; update the "
    "game\"}\n";

// A record the loopback provider accepts, padded to the size.
std::string match_record(size_t size)
{
    // The first line is 22 bytes with its newline and carries the session id 4242 and slot 1 that
    // the tests look for later.
    std::string r = "loopback-match 4242 1\n";
    // Filling with 'x' leaves the first line intact as long as size is at least 22; a smaller size
    // would cut into it.
    r.resize(size, 'x');
    return r;
}

// python3's json module reads the file; prints "ok=<bool> why=<text>".
std::string python_json(const fs::path &file)
{
    // A second, independent parser catches a status file that matches the expected text but is not
    // valid JSON or UTF-8. Python prints its booleans as True and False, and a missing "why"
    // becomes empty text, so an accepted match reads "ok=True why=". Writing encoded bytes to
    // stdout.buffer keeps the result independent of the locale.
    testutil::ProcResult r = testutil::run_process(
        {"python3", "-c",
         "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
         "sys.stdout.buffer.write(('ok=%s why=%s' % (d['ok'], d.get('why',''))).encode('utf-8'))",
         file.string()});
    // A python failure comes back as ordinary text, so the caller's comparison fails and shows the
    // parser's error.
    return r.exit_code == 0 ? r.out : "python3 failed: " + r.err;
}

// Calls the hand-off inside the test process. A test writes a record, passes it to run(), then
// checks result, out, prefs, the log and the status file.
class Handoff : public ::testing::Test {
protected:
    testutil::TempDir dir;
    loopback::Provider provider{"Far"};
    LauncherHostConfig host{};
    LauncherPrefs prefs{};
    char out[256] = "";
    // A value no expected action uses, so a test can tell that the hand-off left result alone.
    int result = -7;

    void SetUp() override
    {
        host.netplay_enabled = 1;
        // The host keeps a pointer to the record, so a test can replace one of the provider's
        // callbacks after SetUp and the next run uses it.
        host.netplay_provider = &provider.record;
    }
    // The environment belongs to the whole process, so a leftover path would reach later tests.
    void TearDown() override { unsetenv("RECOMP_NETPLAY_LAUNCH"); }
    fs::path record(const std::string &bytes, const char *name = "match.rec")
    {
        fs::path p = dir / name;
        testutil::write_text(p, bytes);
        return p;
    }
    int run(const fs::path &rec, const char *start = "/games/game.sfc")
    {
        // Set again on each run because an accepted hand-off leaves the variable empty, and an
        // empty variable counts as no record at all.
        setenv("RECOMP_NETPLAY_LAUNCH", rec.c_str(), 1);
        testing::internal::CaptureStderr();
        int handled = pvs_netplay_handoff(&prefs, &host, start, out, int(sizeof out), &result);
        log = testing::internal::GetCapturedStderr();
        return handled;
    }
    std::string status(const fs::path &rec) const { return testutil::read_text(rec.string() + ".status"); }
    std::string log;
};

} // namespace

TEST_F(Handoff, AbsentOrEmptyVariableRunsTheLauncher)
{
    unsetenv("RECOMP_NETPLAY_LAUNCH");
    EXPECT_EQ(pvs_netplay_handoff(&prefs, &host, nullptr, out, int(sizeof out), &result), 0);
    setenv("RECOMP_NETPLAY_LAUNCH", "", 1);
    EXPECT_EQ(pvs_netplay_handoff(&prefs, &host, nullptr, out, int(sizeof out), &result), 0);
    EXPECT_EQ(result, -7);
}

TEST_F(Handoff, AcceptedRecordLaunchesWithTheSession)
{
    fs::path rec = record(match_record(kFourMiB));
    ASSERT_EQ(run(rec), 1);
    EXPECT_EQ(result, LAUNCHER_ACTION_LAUNCH);
    EXPECT_STREQ(out, "/games/game.sfc");
    EXPECT_EQ(prefs.netplay_session.valid, 1);
    EXPECT_EQ(prefs.netplay_session.session_id, 4242u);
    EXPECT_EQ(prefs.netplay_session.slot, 1);
    // The session data follows the pattern i * 7 + 1, so byte 3 is 22.
    EXPECT_EQ(prefs.netplay_session.provider_data[3], 22);
    EXPECT_EQ(status(rec), "{\"ok\":true}\n");
    // The variable must be emptied rather than unset: getenv would return null for an unset one,
    // and EXPECT_STREQ does not match null with "".
    EXPECT_STREQ(std::getenv("RECOMP_NETPLAY_LAUNCH"), "");
    EXPECT_NE(log.find("netplay handoff: " + rec.string() + " -> session 4242, slot 1\n"), std::string::npos) << log;
    EXPECT_NE(std::find(provider.calls.begin(), provider.calls.end(), "session_release"), provider.calls.end());
    EXPECT_FALSE(fs::exists(rec.string() + ".status.tmp"));
}

TEST_F(Handoff, RefusalsAnsweredInTheStatusFile)
{
    // Empty and oversized records share one reason; for the last two the text comes from the
    // provider, without the "loopback-refuse " prefix or the newline.
    struct Case {
        std::string bytes;
        std::string why;
    } cases[] = {
        {"", "the launch record " + (dir / "match.rec").string() + " is empty or too large"},
        {match_record(kFourMiB + 1), "the launch record " + (dir / "match.rec").string() + " is empty or too large"},
        {"loopback-refuse the host left\n", "the host left"},
        {"garbage", "not a loopback launch record"},
    };
    for (const Case &c : cases) {
        fs::path rec = record(c.bytes);
        prefs = LauncherPrefs{};
        // A refusal still counts as handled, so run() returns 1 and the refusal shows in result as
        // a quit.
        ASSERT_EQ(run(rec), 1);
        EXPECT_EQ(result, LAUNCHER_ACTION_QUIT);
        EXPECT_EQ(status(rec), "{\"ok\":false,\"why\":\"" + c.why + "\"}\n");
        EXPECT_EQ(prefs.netplay_session.valid, 0);
        EXPECT_NE(log.find("netplay handoff: " + c.why + "\n"), std::string::npos) << log;
        EXPECT_EQ(python_json(rec.string() + ".status"), "ok=False why=" + c.why);
    }
    fs::path missing = dir / "missing.rec";
    ASSERT_EQ(run(missing), 1);
    EXPECT_EQ(status(missing),
              "{\"ok\":false,\"why\":\"cannot read the launch record " + missing.string() + "\"}\n");
}

TEST_F(Handoff, ReasonEscapesStayValidJson)
{
    // Covers each kind of byte: quotes and backslashes gain a backslash, the tab becomes a space,
    // the invalid bytes FF and FE each become U+FFFD (EF BF BD), and the valid two-byte C3 A9
    // passes unchanged.
    fs::path rec = record("loopback-refuse say \"no\" \\ then\ttab and \xff\xfe bad \xC3\xA9t\xC3\xA9\n");
    ASSERT_EQ(run(rec), 1);
    EXPECT_EQ(status(rec), "{\"ok\":false,\"why\":\"say \\\"no\\\" \\\\ then tab and \xEF\xBF\xBD\xEF\xBF\xBD bad "
                           "\xC3\xA9t\xC3\xA9\"}\n");
    EXPECT_EQ(python_json(rec.string() + ".status"),
              "ok=False why=say \"no\" \\ then tab and \xEF\xBF\xBD\xEF\xBF\xBD bad \xC3\xA9t\xC3\xA9");
}

TEST_F(Handoff, SessionOrModsRefusedAfterAcceptance)
{
    // The record itself is accepted, but no session can be fetched, so the reason is built from
    // the provider's last error and there is no session to release.
    provider.record.session_get = [](void *, NetplaySession *) { return 0; };
    provider.script.last_error = "peer_disconnected";
    fs::path rec = record(match_record(64));
    ASSERT_EQ(run(rec), 1);
    EXPECT_EQ(status(rec), "{\"ok\":false,\"why\":\"the game could not settle the match: peer_disconnected\"}\n");
    EXPECT_EQ(std::count(provider.calls.begin(), provider.calls.end(), "session_release"), 0);

    // A fresh provider with a working session_get lets the run get as far as the mods.
    loopback::Provider other("Other");
    host.netplay_provider = &other.record;
    static ModProviderTable mods{};
    // Succeeds for an empty path alone, so "/games/game.sfc" is refused and a null start file
    // passes.
    mods.prepare_match = [](void *, const char *path) { return std::string(path) == "" ? 1 : 0; };
    host.mod_provider = &mods;
    ASSERT_EQ(run(rec), 1);
    EXPECT_EQ(status(rec), "{\"ok\":false,\"why\":\"the game's mods could not be cleared for the match\"}\n");
    ASSERT_EQ(run(rec, nullptr), 1) << "without a start file the mods are prepared for an empty path";
    EXPECT_EQ(status(rec), "{\"ok\":true}\n");
    EXPECT_STREQ(out, "");
}

TEST_F(Handoff, WithoutAProviderEveryRecordIsRefused)
{
    host.netplay_provider = nullptr;
    fs::path rec = record(match_record(64));
    ASSERT_EQ(run(rec), 1);
    EXPECT_EQ(result, LAUNCHER_ACTION_QUIT);
    EXPECT_EQ(status(rec), kNoProvider);
    host.netplay_provider = &provider.record;
    // A provider that lacks this callback gets the same answer as no provider.
    provider.record.accept_launch_record = nullptr;
    ASSERT_EQ(run(rec), 1);
    EXPECT_EQ(status(rec), kNoProvider);
}

namespace {

// Runs installed programs as child processes, which receive the record's path through their
// environment.
class HandoffRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    std::vector<std::string> env(const fs::path &rec) const
    {
        // The offscreen and dummy drivers let the programs run without a display or sound device.
        return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=",
                "ORVANE_NO_LAUNCHER=", "WRQ_SCRIPT=", "WRQ_SMOKE_FRAMES=", "RECOMP_NETPLAY_LAUNCH=" + rec.string()};
    }
};

} // namespace

TEST_F(HandoffRun, ProbeWithTheLoopbackProviderLaunches)
{
    fs::path probe = hosttest::install_program(dir, "orvane_netplay_probe");
    fs::path rec = dir / "match.rec";
    testutil::write_text(rec, match_record(kFourMiB));
    testutil::ProcResult r =
        testutil::run_process({probe.string(), "loopback", "/games/start.sfc"}, "", env(rec), dir.path());
    EXPECT_EQ(r.out, "result=0 out=[/games/start.sfc]\nsession=1 id=4242 slot=1 data=" +
                         std::to_string([] {
                             // Adds up the 132 data bytes, each wrapped to 8 bits: i = 36 gives
                             // 253, i = 37 gives 260, stored as 4. The total is 15598.
                             unsigned s = 0;
                             for (unsigned i = 0; i < 132; i++)
                                 s += uint8_t(i * 7 + 1);
                             return s;
                         }()) +
                         "\nenv=[]\n")
        << r.err;
    EXPECT_EQ(testutil::read_text(rec.string() + ".status"), "{\"ok\":true}\n");
    EXPECT_EQ(python_json(rec.string() + ".status"), "ok=True why=");
    EXPECT_EQ(r.err.find("[launcher] SDL runtime"), std::string::npos) << "no window was opened: " << r.err;
}

TEST_F(HandoffRun, ProbeRefusesOversizedRecords)
{
    fs::path probe = hosttest::install_program(dir, "orvane_netplay_probe");
    fs::path rec = dir / "big.rec";
    testutil::write_text(rec, match_record(kFourMiB + 1));
    testutil::ProcResult r = testutil::run_process({probe.string(), "loopback"}, "", env(rec), dir.path());
    // A refusal leaves the session zeroed, data included, and the variable is emptied here too.
    EXPECT_EQ(r.out, "result=1 out=[]\nsession=0 id=0 slot=0 data=0\nenv=[]\n") << r.err;
    EXPECT_EQ(python_json(rec.string() + ".status"),
              "ok=False why=the launch record " + rec.string() + " is empty or too large");
}

TEST_F(HandoffRun, GameWithoutAProviderQuitsWithoutAWindow)
{
    fs::path game = hosttest::install_program(dir, "orvane_game");
    fs::path rec = dir / "match.rec";
    // The record is well formed and within the limit, so the refusal can be put down to the
    // missing provider.
    testutil::write_text(rec, match_record(100));
    testutil::ProcResult r = testutil::run_process(
        {game.string(), "--launcher", "--config", (dir / "config.ini").string()}, "", env(rec), dir.path());
    // A refused match is an orderly quit for the game, with exit code 0; the reason travels in the
    // status file and on stderr.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testutil::read_text(rec.string() + ".status"), kNoProvider);
    EXPECT_EQ(python_json(rec.string() + ".status"),
              "ok=False why=this build of the game cannot start a match it did not negotiate itself; update the "
              "game");
    EXPECT_NE(r.err.find("netplay handoff: this build of the game cannot start a match"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("[launcher] SDL runtime"), std::string::npos) << "no window was opened: " << r.err;
}
