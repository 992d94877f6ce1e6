// Command line: argv to options, remaining arguments and exact messages;
// paths stay valid after the working directory moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/app/desktop_args.h"
#include "host/app/desktop_main.h"
#include "host/app/desktop_services.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Holds the outcome of one parse call; rest and err own their text, so they stay usable after the
// argument strings are gone.
struct Parsed {
    int ok = 0;
    DesktopOptions opts{};
    std::vector<std::string> rest;
    std::string err;
};

// Takes args by value so that desktop_parse_args gets writable strings that live through the call.
// The parser cuts argc and argv down to what it did not consume, and whatever it prints to stderr
// becomes err.
Parsed parse(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The terminating null is left out of argc, which is taken from args and not from argv.
    argv.push_back(nullptr);
    int argc = (int)args.size();
    Parsed p;
    testing::internal::CaptureStderr();
    p.ok = desktop_parse_args(&argc, argv.data(), &p.opts);
    p.err = testing::internal::GetCapturedStderr();
    // argc now holds the reduced count. The copies are needed because the argv pointers lead into
    // args, which dies on return.
    for (int i = 0; i < argc; i++)
        p.rest.push_back(argv[i]);
    // The null has to move down with the remaining arguments: after "game a.sfc b.sfc" two are
    // left, so it belongs at index 2.
    EXPECT_EQ(argv[argc], nullptr);
    return p;
}

// Uses the working directory at the time of the call and does not normalise, so call it before any
// directory change.
std::string abs_of(const std::string &rel)
{
    return (fs::current_path() / rel).string();
}

using Rest = std::vector<std::string>;

// Rows pin which arguments are consumed. The first plain name is taken as the ROM and a second one
// stays, while "-" is passed over, so "- a.sfc" leaves only "-". Unknown options such as --bogus
// also stay and the parse still succeeds; rejecting them is the job of desktop_check_args. With
// --rom, a positional ROM is consumed too and noted only if it differs.
TEST(DesktopArgs, OptionTable)
{
    struct Case {
        std::vector<std::string> argv;
        int ok;
        Rest rest;
        std::string err;
    } cases[] = {
        {{"game"}, 1, {"game"}, ""},
        {{"game", "--help"}, 1, {"game"}, ""},
        {{"game", "-h", "--bogus"}, 1, {"game", "--bogus"}, ""},
        {{"game", "a.sfc", "b.sfc"}, 1, {"game", "b.sfc"}, ""},
        {{"game", "-", "a.sfc"}, 1, {"game", "-"}, ""},
        {{"game", "", "a.sfc"}, 1, {"game", ""}, ""},
        {{"game", "--coverage-capture=ON"}, 0, {"game"}, "--coverage-capture requires on or off\n"},
        {{"game", "--coverage-capture"}, 1, {"game", "--coverage-capture"}, ""},
        {{"game", "--launcher", "--no-launcher"},
         0,
         {"game"},
         "--launcher and --no-launcher are mutually exclusive\n\n" + hosttest::usage("game")},
        {{"game", "--config"}, 0, {"game"}, "--config requires a path\n\n" + hosttest::usage("game")},
        {{"game", "--rom", "a.sfc", "b.sfc"}, 1, {"game"}, "note: --rom a.sfc overrides the positional ROM b.sfc\n"},
        {{"game", "--rom", "a.sfc", "a.sfc"}, 1, {"game"}, ""},
    };
    for (Case &c : cases) {
        Parsed p = parse(c.argv);
        std::string label = c.argv.size() > 1 ? c.argv[1] : "(none)";
        EXPECT_EQ(p.ok, c.ok) << label;
        EXPECT_EQ(p.err, c.err) << label;
        // After a failed parse the remaining arguments are not compared, so the rest column of
        // those rows has no effect.
        if (c.ok) {
            EXPECT_EQ(p.rest, c.rest) << label;
        }
    }
}

TEST(DesktopArgs, FlagsAndPaths)
{
    Parsed p = parse({"game", "--no-launcher", "--paused", "--expose-coverage-mod", "--coverage-capture=off",
                      "--config", "c.ini", "--script", "s.txt", "--framedump", "dumps", "--resume-state", "r.sav",
                      "--rom", "first.sfc", "--rom", "rom.sfc"});
    // Stops here on failure, since the checks below build strings from the path pointers.
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.opts.no_launcher);
    EXPECT_TRUE(p.opts.paused);
    EXPECT_TRUE(p.opts.expose_coverage_mod);
    EXPECT_FALSE(p.opts.launcher);
    EXPECT_EQ(p.opts.coverage_capture, 0);
    // When --rom is repeated the last one wins, so first.sfc is dropped.
    EXPECT_EQ(std::string(p.opts.rom_path), abs_of("rom.sfc"));
    EXPECT_EQ(std::string(p.opts.config_path), abs_of("c.ini"));
    EXPECT_EQ(std::string(p.opts.script_path), abs_of("s.txt"));
    EXPECT_EQ(std::string(p.opts.framedump_dir), abs_of("dumps"));
    EXPECT_EQ(std::string(p.opts.resume_state_path), abs_of("r.sav"));
    // rom_path points into the rom_buf of the same options, so a plain copy of them would still
    // refer to the original's buffer.
    EXPECT_EQ(p.opts.rom_path, p.opts.rom_buf);
    EXPECT_EQ(p.rest, Rest{"game"});

    Parsed q = parse({"game", "--coverage-capture=on", "--launcher"});
    EXPECT_EQ(q.opts.coverage_capture, 1);
    EXPECT_TRUE(q.opts.launcher);
    Parsed r = parse({"game"});
    // -1 means the switch was not given, which keeps it distinct from off (0) and on (1).
    EXPECT_EQ(r.opts.coverage_capture, -1);
    EXPECT_EQ(r.opts.rom_path, nullptr);
}

TEST(DesktopArgs, RelativePathsStayValidAfterAnchoring)
{
    testutil::TempDir tmp, other;
    fs::path old = fs::current_path();
    fs::current_path(tmp.path());
    testutil::write_text(tmp / "game.sfc", "rom");
    Parsed p = parse({"game", "game.sfc", "--script", "./script.txt"});
    // The other directory has no game.sfc, so the fopen below succeeds only if the parser stored
    // an absolute path.
    fs::current_path(other.path());
    FILE *f = std::fopen(p.opts.rom_path, "rb");
    EXPECT_NE(f, nullptr);
    if (f)
        std::fclose(f);
    // Normalising drops the "./" that the stored path may still contain.
    EXPECT_EQ(fs::path(p.opts.script_path).lexically_normal(), tmp / "script.txt");
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(old);
}

TEST(DesktopArgs, UnknownOptionCheck)
{
    std::string a0 = "game", a1 = "-x", a2 = "-";
    char *argv[] = {a0.data(), a1.data(), nullptr};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(desktop_check_args(2, argv, "prog", "\nextra text\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unknown option: -x\n\n" + hosttest::usage("prog") + "\nextra text\n");
    // A lone "-" does not count as an unknown option, although it starts with a dash.
    char *lone[] = {a0.data(), a2.data(), nullptr};
    EXPECT_TRUE(desktop_check_args(2, lone, nullptr, nullptr));
}

// A null program name prints as "<game>", and null extra text adds nothing.
TEST(DesktopArgs, GoldenUsage)
{
    testing::internal::CaptureStderr();
    desktop_print_usage(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), hosttest::usage("<game>"));
}

TEST(DesktopValues, WindowScaleAndDebugPort)
{
    // Zero selects the default of 3; other values are clamped to 1 to 10, so -4 gives 1 and 11
    // gives 10.
    EXPECT_EQ(desktop_window_scale(0), 3);
    EXPECT_EQ(desktop_window_scale(-4), 1);
    EXPECT_EQ(desktop_window_scale(2), 2);
    EXPECT_EQ(desktop_window_scale(11), 10);
    // The whole text must be a number from 1 to 65535: "12ab" fails on its tail and "0x" for want
    // of digits, while hexadecimal "0x1F90" (8080) passes.
    struct Case {
        const char *text;
        int ok;
    } ports[] = {{"70000", 0}, {"12ab", 0}, {"0", 0},  {"0x1F90", 1}, {"8080", 1}, {"65535", 1},
                 {"017", 1},   {"", 0},     {"-1", 0}, {"0x", 0},     {"65536", 0}};
    for (const Case &c : ports)
        EXPECT_EQ(desktop_debug_port_valid(c.text), c.ok) << c.text;
}

TEST(DesktopValues, CatalogueGetsTheTitlesOwnDumpOnce)
{
    static const char *sha = "AB0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcd";
    RomCatalogEntry known[] = {{"Other (EUR)", "00", nullptr, "12345678", "note"}};
    GameDescriptor d{};
    d.display_name = "Quorvex";
    d.region = "USA";
    d.rom_sha256 = sha;
    d.rom_crc32 = "89ABCDEF";
    d.rom_catalog = known;
    d.rom_catalog_count = 1;
    const RomCatalogEntry *out = nullptr;
    // The title's own dump goes after the known entries, so it lands at index 1. The assertion
    // guards the reads of out[1].
    ASSERT_EQ(desktop_build_rom_catalog(&d, &out), 2);
    EXPECT_STREQ(out[1].name, "Quorvex (USA)");
    EXPECT_STREQ(out[1].sha256, sha);
    EXPECT_STREQ(out[1].crc32, "89ABCDEF");
    EXPECT_EQ(out[1].sha1, nullptr);
    EXPECT_STREQ(out[0].note, "note");

    // The same hash as sha with the letter case changed: the comparison ignores case, so no second
    // entry is added.
    RomCatalogEntry same[] = {{"Quorvex", "ab0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCD", nullptr,
                               nullptr, nullptr}};
    d.rom_catalog = same;
    EXPECT_EQ(desktop_build_rom_catalog(&d, &out), 1);
    // With no known entries the title's own dump is the only one and moves to index 0.
    d.rom_catalog = nullptr;
    d.rom_catalog_count = 0;
    d.region = "";
    ASSERT_EQ(desktop_build_rom_catalog(&d, &out), 1);
    EXPECT_STREQ(out[0].name, "Quorvex");
    d.rom_sha256 = "";
    EXPECT_EQ(desktop_build_rom_catalog(&d, &out), 0);
}

// The switch is looked up under the ORVANE prefix first and then under the descriptor's
// env_prefix2, so "5" beats "12" when both are set.
TEST(DesktopValues, EnvironmentSwitchesUseBothPrefixes)
{
    GameDescriptor d{};
    d.env_prefix2 = "QVX";
    desktop_set_descriptor(&d);
    setenv("ORVANE_RUN_FRAMES", "", 1);
    setenv("QVX_RUN_FRAMES", "12", 1);
    EXPECT_STREQ(desktop_getenv("RUN_FRAMES"), "12");
    setenv("ORVANE_RUN_FRAMES", "5", 1);
    EXPECT_STREQ(desktop_getenv("RUN_FRAMES"), "5");
    unsetenv("ORVANE_RUN_FRAMES");
    setenv("QVX_RUN_FRAMES", "", 1);
    EXPECT_EQ(desktop_getenv("RUN_FRAMES"), nullptr);
    unsetenv("QVX_RUN_FRAMES");
    // The descriptor and the environment outlast this test, so both are reset, the descriptor
    // before d goes out of scope.
    desktop_set_descriptor(nullptr);
}

} // namespace
