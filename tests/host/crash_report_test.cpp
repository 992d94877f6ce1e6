// Run reports written in this process: text escaping and its rooms, the
// exit report with its breadcrumbs, and the fatal record with its copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/crash/crash_report.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// The buffer is one byte larger than the stated room and pre-filled with '#', so the check on
// out[n] passes only if crash_json_escape wrote its own terminator at the length it returned.
std::string escape(const std::string &text, size_t room)
{
    std::vector<char> out(room + 1, '#');
    size_t n = crash_json_escape(out.data(), room, text.c_str());
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

TEST(CrashJson, EscapingTable)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\tb", "a\\tb"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\dir", "C:\\\\dir"},
        {std::string("x\x01y"), "x\\u0001y"},
        {"line\r\n", "line\\r\\n"},
        {std::string("\x1f"), "\\u001f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(escape(c.in, 128), c.out) << c.in;
}

TEST(CrashJson, CutsAtEachRoomBoundary)
{
    // With room 64 the limit is 58 bytes: 58 plain bytes fit; 57 bytes and a quote stop at 57, as
    // the escape would reach 59; 19 euro signs make 57 bytes; 9 control escapes make 54.
    for (size_t room : {64u, 128u, 256u, 384u, 512u, 1024u}) {
        SCOPED_TRACE(room);
        // Plain bytes: room - 6 of them fit.
        EXPECT_EQ(escape(std::string(2000, 'a'), room).size(), room - 6);
        // A two-byte escape that would end past the limit is left out whole.
        std::string quotes(room - 7, 'a');
        // The b would still fit in the last byte, so the exact comparison also shows that output
        // stops at the first character without room instead of skipping it.
        quotes += "\"b";
        EXPECT_EQ(escape(quotes, room), std::string(room - 7, 'a'));
        // Multi-byte characters are never split.
        std::string euros;
        for (size_t i = 0; i < room; i++)
            euros += "\xe2\x82\xac";
        std::string cut = escape(euros, room);
        EXPECT_EQ(cut.size() % 3, 0u);
        EXPECT_LE(cut.size(), room - 6);
        EXPECT_GT(cut.size() + 3, room - 6);
        // A \u escape needs six bytes.
        std::string controls(room, '\x02');
        EXPECT_EQ(escape(controls, room).size(), (room - 6) / 6 * 6);
    }
}

// Takes the report's path and a mode; a mode other than "crumbs" runs the fatal checks. The
// pe_timestamp is compared with itself, so the key must exist but its value is left open, while an
// extra key in build fails the comparison.
const char *kReportCheck = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
mode = sys.argv[2]
assert d['reason'] == 'atexit', d['reason']
assert d['seh'] is None
assert d['os']['platform'] == 'linux'
assert d['build'] == {'game': 'Test "Game"', 'version': '1.2', 'pe_timestamp': d['build']['pe_timestamp']}
b = d['breadcrumbs']
if mode == 'crumbs':
    assert b['write_idx'] == 162, b['write_idx']
    ev = b['events']
    assert len(ev) == 160
    assert ev[0]['msg'] == 'line 2', ev[0]
    assert ev[-2]['msg'] == 'line 160'
    assert ev[-1]['msg'] == 'tab\there "quoted" \\ end'
    assert all(ev[i]['t_ms'] <= ev[i + 1]['t_ms'] for i in range(159))
    assert 'fatal' not in d
else:
    assert d['fatal'] == 'disk on fire', d.get('fatal')
    assert b['events'][-1]['msg'] == 'FATAL: disk on fire'
assert len(d['modules']) > 0 and any('host_tests' in m['path'] for m in d['modules'])
assert len(d['threads']) >= 1
assert d['wram']['GameMode_0100'] is not None
assert 'execution_share' in d and 'unresolved_abandons' in d
)PY";

// The breadcrumb log and the report state outlive a single test in this process, so both are reset
// before and after each one. Without that, write_idx and the fatal flag would depend on which
// tests ran earlier.
class CrashReportDir : public ::testing::Test {
protected:
    testutil::TempDir dir;
    void SetUp() override
    {
        crash_host_log_reset();
        crash_report_reset();
    }
    void TearDown() override
    {
        crash_host_log_reset();
        crash_report_reset();
    }
    // Returns the script's exit code, 0 when its asserts all hold. A failed assert prints a
    // traceback to standard error, which the comparison with the empty string then shows in the
    // test's output.
    int check(const std::string &mode)
    {
        testutil::write_text(dir / "check.py", kReportCheck);
        auto r = testutil::run_process({"python3", (dir / "check.py").string(), (dir / CRASH_REPORT_NAME).string(),
                                        mode});
        EXPECT_EQ(r.err, "");
        return r.exit_code;
    }
    std::vector<std::string> names(const std::string &prefix)
    {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the name. Directory order is
        // unspecified, so a caller that needs an order must sort.
        for (const auto &e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(CrashReportDir, ExitReportHoldsTheLast160BreadcrumbsOldestFirst)
{
    // The report goes to the current folder under a relative name. This local is destroyed before
    // the fixture's dir.
    testutil::ChangeDir cd(dir.path());
    testing::internal::CaptureStderr();
    host_report("Test \"Game\"", "1.2");
    for (int i = 1; i < 161; i++)
        crash_host_log("line %d", i);
    crash_host_log("tab\there \"quoted\" \\ end");
    post_mortem("atexit", nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[host +0.000s] host_report: Test \"Game\" 1.2\n"), std::string::npos);
    EXPECT_EQ(check("crumbs"), 0);
    EXPECT_TRUE(names("crash_report_").empty());
    EXPECT_TRUE(names("crash_minidump_").empty());
}

TEST_F(CrashReportDir, FatalRecordKeepsACopyWithoutMinidump)
{
    testutil::ChangeDir cd(dir.path());
    testing::internal::CaptureStderr();
    host_report("Test \"Game\"", "1.2");
    crash_fatal("disk on fire");
    EXPECT_EQ(crash_has_fatal(), 1);
    post_mortem("atexit", nullptr);
    post_mortem("atexit", nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(check("fatal"), 0);
    // Two reports within one second keep two copies under distinct names.
    auto copies = names("crash_report_");
    std::sort(copies.begin(), copies.end());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_NE(err.find("[post_mortem] crash report preserved: ./crash_report_"), std::string::npos) << err;
    // Names sort in creation order; the later copy is the report as it stands.
    EXPECT_EQ(testutil::read_text(dir / copies[1]), testutil::read_text(dir / CRASH_REPORT_NAME));
    EXPECT_TRUE(names("crash_minidump_").empty());
}

TEST_F(CrashReportDir, UnwritableReportIsReported)
{
    testutil::ChangeDir cd(dir.path());
    // A folder in the report's place makes opening it for writing fail for root as well, which a
    // permission bit would not.
    fs::create_directory(dir / CRASH_REPORT_NAME);
    testing::internal::CaptureStderr();
    post_mortem("atexit", nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[post_mortem] cannot write last_run_report.json: Is a directory\n"), std::string::npos)
        << err;
}

} // namespace
