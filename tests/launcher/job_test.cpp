// The background job: progress hand-over, the poll's results per kind, the
// chaining of prepare into rebuild, the starters' refusals and messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/job.h"
#include "launcher/job_internal.h"
#include "model_accessors_fixture.h"
#include "test_util.h"

namespace {

// A gate the job callbacks wait on, so a test sees the job while it runs.
struct Latch {
    // Guards open. Once opened the gate stays open, so a release before the wait is not lost and
    // later waits return at once.
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        // Notifying under the lock keeps a waiter from returning, and its test from destroying the
        // latch, before notify_all is done.
        std::lock_guard<std::mutex> lock(mu);
        open = true;
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mu);
        // The predicate covers both a gate already open and a wake-up without a release.
        cv.wait(lock, [this] { return open; });
    }
};

// What the scripted callbacks do, set by each test.
struct Script {
    Latch *latch = nullptr;
    // -2 means that no report is made. It has to differ from -1, which is a real report: progress
    // of unknown extent.
    float first_fraction = -2.0f;
    const char *first_text = nullptr;
    float second_fraction = -2.0f;
    Latch *reported = nullptr;        // released after the first report
    Latch *between = nullptr;         // waited on before the second report
    Latch *reported_second = nullptr; // released after the second report
    // Nonzero is success, as the job's callbacks return it.
    int result = 1;
    const char *output = "";
    const char *message = "";
    int calls = 0;
    // -1 until the install callback runs, since 0, 1 and 2 are modes it can be given.
    int mode = -1;
    // A copy, so the test can still read the path after the callback has returned.
    std::string zip;
};
// The callbacks are plain function pointers whose job argument belongs to the job code, so the
// tests reach them through this global. SetUp resets it for each test.
Script g_script;

// The common body of the callbacks, run on the job's thread. It reports, opens reported, waits at
// between, reports again, opens reported_second, then waits at latch before it fills in the
// results. A null latch skips its step, so a plain Script runs straight through.
int scripted(void *job, LauncherProgressFn progress, char *out, int out_size, char *message, int message_size)
{
    g_script.calls++;
    // Any value above -2 is reported, including -1.
    if (g_script.first_fraction > -2.0f)
        progress(job, g_script.first_fraction, g_script.first_text);
    if (g_script.reported)
        g_script.reported->release();
    if (g_script.between)
        g_script.between->wait();
    // The second report has no text and carries a fraction only.
    if (g_script.second_fraction > -2.0f)
        progress(job, g_script.second_fraction, nullptr);
    if (g_script.reported_second)
        g_script.reported_second->release();
    if (g_script.latch)
        g_script.latch->wait();
    // The install and BIOS callbacks have no output path and pass null here.
    if (out)
        snprintf(out, (size_t)out_size, "%s", g_script.output);
    snprintf(message, (size_t)message_size, "%s", g_script.message);
    return g_script.result;
}

// Fits the shared body to the signature with an output path. The input path is ignored, as the
// script alone decides the outcome.
int generate(const char *, char *out, int out_size, char *message, int message_size, LauncherProgressFn progress,
             void *job)
{
    return scripted(job, progress, out, out_size, message, message_size);
}

// Stands in for the rebuild and, in some tests, for the PGO and FMV timing callbacks, which take
// the same arguments.
int build(const char *, char *out, int out_size, char *message, int message_size, LauncherProgressFn progress,
          void *job)
{
    return scripted(job, progress, out, out_size, message, message_size);
}

// Keeps the mode and zip path for the test to check. A null path becomes "(null)", so it can be
// told from an empty one.
int install(int mode, const char *zip, char *message, int message_size, LauncherProgressFn progress, void *job)
{
    g_script.mode = mode;
    g_script.zip = zip ? zip : "(null)";
    return scripted(job, progress, nullptr, 0, message, message_size);
}

int bios_prepare(const char *, char *message, int message_size, LauncherProgressFn progress, void *job)
{
    return scripted(job, progress, nullptr, 0, message, message_size);
}

// Reports that no toolchain is installed, so the model starts out needing one.
int toolchain_absent()
{
    return 0;
}

// Callbacks that work until their progress report says stop.
std::atomic<int> g_reports{0};

// Reports again and again until the progress function returns 0, the request to stop. Only
// accepted reports are counted, so a nonzero g_reports proves that the callback was running before
// the cancel. It returns 0, a failure, so the poll shows the message written here.
int until_stopped(LauncherProgressFn progress, void *job, char *message, int message_size)
{
    bool stopped = false;
    testutil::wait_until([&] {
        stopped = !progress(job, 0.5f, "working");
        if (!stopped)
            g_reports++;
        return stopped;
    });
    snprintf(message, (size_t)message_size, "%s",
             stopped ? "Stopped at the progress report." : "Never told to stop.");
    return 0;
}

// Serves prepare, rebuild, PGO and FMV timing, which share one signature.
int stoppable_form(const char *, char *, int, char *message, int message_size, LauncherProgressFn progress, void *job)
{
    return until_stopped(progress, job, message, message_size);
}

int stoppable_install(int, const char *, char *message, int message_size, LauncherProgressFn progress, void *job)
{
    return until_stopped(progress, job, message, message_size);
}

int stoppable_bios(const char *, char *message, int message_size, LauncherProgressFn progress, void *job)
{
    return until_stopped(progress, job, message, message_size);
}

// The older form without a progress function: nothing can tell it to stop.
int plain_prepare(const char *, char *, int, char *, int)
{
    return 0;
}

// Holds one model per test, built on the first call of model(). Host fields and callbacks must be
// set before that call; afterwards a test changes the model's own fields instead. The job runs on
// its own thread, and its results reach the model only through pvs_job_poll.
class Job : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script{};
        fixture.host.codegen_offered = 1;
        fixture.host.host_keeps_paths = 1;
        fixture.host.generate_cb = generate;
        fixture.host.rebuild_cb = build;
    }
    void TearDown() override
    {
        // The job is finished before its model is released, so no result is still due to a model
        // that is going away. The forced thread failure is then switched off, because it would
        // carry over into the next test.
        finish(model());
        pvs_job_release_model(fixture.model.get());
        pvs_job_fail_thread_start(0);
    }
    LauncherModel &model()
    {
        // Built late, so that each test can still fill in fixture.host after SetUp.
        if (!built) {
            fixture.build();
            built = true;
        }
        return *fixture;
    }
    // Polls until the job is taken (bounded, the callbacks do not block).
    static void finish(LauncherModel &m)
    {
        // At least 1 ms a round, so it gives up after some 20 seconds. job_busy then stays set and
        // the test's own checks fail instead of hanging. A prepare that chains into a rebuild
        // keeps job_busy set, so one call sees both through.
        for (int i = 0; i < 20000 && m.job_busy; i++) {
            pvs_job_poll(&m);
            if (m.job_busy)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    launchertest::AccessorModel fixture;
    bool built = false;
};

TEST_F(Job, ProgressIsHandedOverUnderTheLock)
{
    // Each case: the reports, each seen by a poll before the next one.
    struct Case {
        float first;
        float second;
        float shown_first;
        float shown_second;
    } cases[] = {
        {-2.0f, -2.0f, -1.0f, -1.0f}, // no report: indeterminate
        {0.4f, -1.0f, 0.4f, 0.4f},    // -1 after 0.4 keeps 0.4
        {0.25f, 0.5f, 0.25f, 0.5f},
    };
    for (const Case &c : cases) {
        // The model is shared by all three cases, but script and latches are new each time, since
        // an opened latch never closes again.
        g_script = Script{};
        Latch between, latch, reported, reported_second;
        g_script.latch = &latch;
        g_script.between = &between;
        g_script.reported = &reported;
        g_script.reported_second = &reported_second;
        g_script.first_fraction = c.first;
        g_script.first_text = "Step 2 of 5";
        g_script.second_fraction = c.second;
        g_script.output = "/tmp/out.sfc";
        LauncherModel &m = model();
        // Stops the prepare from chaining into a rebuild, which would run the same script a second
        // time.
        m.build_after_prepare = 0;
        pvs_prepare_start(&m, "/tmp/in.sfc");
        ASSERT_TRUE(m.job_busy);
        EXPECT_STREQ(m.job_title, "Preparing disc image…");
        // From here the callback is held at between, so the poll sees exactly the first report.
        reported.wait();
        pvs_job_poll(&m);
        EXPECT_TRUE(m.job_busy);
        EXPECT_FLOAT_EQ(m.job_fraction, c.shown_first);
        if (c.first > -2.0f) {
            EXPECT_STREQ(m.job_title, "Step 2 of 5");
        } else {
            EXPECT_STREQ(m.job_title, "Preparing disc image…");
        }
        // Lets the second report through, and the next wait makes sure it was made before the
        // poll. The callback then stays held at latch, so the job is still running when its
        // fraction is read.
        between.release();
        reported_second.wait();
        pvs_job_poll(&m);
        EXPECT_FLOAT_EQ(m.job_fraction, c.shown_second);
        latch.release();
        finish(m);
        EXPECT_FALSE(m.job_busy);
        // Taking the result sets the fraction back to indeterminate, ready for the next job.
        EXPECT_FLOAT_EQ(m.job_fraction, -1.0f);
    }
}

TEST_F(Job, PrepareWithEmptyOutputFails)
{
    LauncherModel &m = model();
    m.build_after_prepare = 0;
    // Asks for the setup flow to open when the job ends. The checks below show that it opens on a
    // failure too, at step 1.
    m.setup_after_job = 1;
    pvs_prepare_start(&m, "/tmp/in.sfc");
    finish(m);
    // The script returned success, but without an output path there is nothing to use, so the job
    // counts as failed and gets the standard text.
    EXPECT_STREQ(m.job_message, "Disc prepare failed.");
    EXPECT_STREQ(m.job_title, "");
    EXPECT_FALSE(m.output_ready);
    EXPECT_TRUE(m.setup_flow_open);
    EXPECT_EQ(m.setup_step, 1);

    // A message from the callback takes the place of the standard text.
    g_script.message = "Generator exited with code 2.";
    pvs_prepare_start(&m, "/tmp/in.sfc");
    finish(m);
    EXPECT_STREQ(m.job_message, "Generator exited with code 2.");
}

TEST_F(Job, PrepareChainsTheRebuildAndRestarts)
{
    fixture.host.build_after_prepare = 1;
    fixture.host.restart_after_build = 1;
    g_script.output = "/tmp/orvane_job_test_out.sfc";
    LauncherModel &m = model();
    pvs_prepare_start(&m, "/tmp/in.sfc");
    for (int i = 0; i < 20000 && g_script.calls < 1; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finish(m);
    // The prepare's poll started the rebuild at once.
    EXPECT_EQ(g_script.calls, 2);
    // Action 3 asks for the restart. It is set only after the rebuild succeeded and because
    // restart_after_build is on.
    EXPECT_EQ(m.action, 3);
    EXPECT_STREQ(m.job_title, "Build complete — restarting…");
    // Both callbacks wrote the same path, and it remains as the model's output after the chain.
    EXPECT_STREQ(m.output_path, "/tmp/orvane_job_test_out.sfc");
    EXPECT_TRUE(m.output_ready);
}

TEST_F(Job, PrepareWithoutRebuildEndsReady)
{
    fixture.host.prepared_text = "";
    g_script.output = "/tmp/orvane_job_test_out.sfc";
    LauncherModel &m = model();
    m.build_after_prepare = 0;
    pvs_prepare_start(&m, "/tmp/in.sfc");
    finish(m);
    // One call and no action: with the chaining off, the job ends after the prepare and leaves its
    // output ready.
    EXPECT_EQ(g_script.calls, 1);
    EXPECT_STREQ(m.job_title, "Disc ready.");
    EXPECT_TRUE(m.output_ready);
    EXPECT_EQ(m.action, 0);
}

TEST_F(Job, ThreadStartFailureLeavesNoJob)
{
    LauncherModel &m = model();
    // Makes the thread start fail, a case that cannot be brought about reliably otherwise.
    pvs_job_fail_thread_start(1);
    pvs_prepare_start(&m, "/tmp/in.sfc");
    // The failed start has to undo the busy state at once, because no thread will ever deliver a
    // result to clear it.
    EXPECT_FALSE(m.job_busy);
    EXPECT_STREQ(m.job_message, "Failed to start prepare thread.");
    EXPECT_STREQ(m.job_title, "");
    // A poll without a job must do nothing; in particular the callback never runs.
    pvs_job_poll(&m);
    EXPECT_EQ(g_script.calls, 0);
}

TEST_F(Job, MissingCallbacksName)
{
    // pvs_job_begin is called directly, past the starters' own checks. The job therefore starts
    // even without a callback and reports the lack as its result. The unknown kind 9 is treated as
    // a prepare.
    struct Case {
        int kind;
        const char *message;
    } cases[] = {
        {PVS_JOB_PREPARE, "No prepare callback."},
        {PVS_JOB_REBUILD, "No rebuild callback."},
        {PVS_JOB_TOOLCHAIN, "No toolchain ensure callback."},
        {PVS_JOB_PGO, "No PGO optimize callback."},
        {PVS_JOB_FMV_TIMING, "No FMV timing optimize callback."},
        {PVS_JOB_BIOS, "No BIOS prepare callback."},
        {9, "No prepare callback."},
    };
    // SetUp filled in these two; the other kinds have no callback in this fixture.
    fixture.host.generate_cb = nullptr;
    fixture.host.rebuild_cb = nullptr;
    LauncherModel &m = model();
    for (const Case &c : cases) {
        ASSERT_TRUE(pvs_job_begin(&m, c.kind, "/tmp/in.sfc", "", "running"));
        finish(m);
        EXPECT_STREQ(m.job_message, c.message) << c.kind;
        EXPECT_EQ(g_script.calls, 0);
    }
}

TEST_F(Job, BuildKindsReportTheirTexts)
{
    // A success fills the title and leaves the message empty; a failure does the opposite. With
    // restart on, the title says so and the action is 3.
    struct Case {
        int kind;
        int ok;
        int restart;
        const char *title;
        const char *message;
    } cases[] = {
        {PVS_JOB_PGO, 1, 0, "FMV optimize complete.", ""},
        {PVS_JOB_PGO, 1, 1, "FMV optimize complete — restarting…", ""},
        {PVS_JOB_PGO, 0, 0, "", "FMV optimize failed."},
        {PVS_JOB_FMV_TIMING, 1, 0, "FMV timing applied.", ""},
        {PVS_JOB_FMV_TIMING, 1, 1, "FMV timing applied — restarting…", ""},
        {PVS_JOB_FMV_TIMING, 0, 0, "", "FMV timing apply failed."},
        {PVS_JOB_REBUILD, 1, 0, "Build complete.", ""},
        {PVS_JOB_REBUILD, 0, 0, "", "Rebuild failed."},
    };
    fixture.host.pgo_cb = build;
    fixture.host.fmv_timing_cb = build;
    LauncherModel &m = model();
    for (const Case &c : cases) {
        g_script.result = c.ok;
        g_script.output = "/tmp/orvane_job_test_out.sfc";
        // Set on the model, since a change to fixture.host has no effect once the model is built.
        m.restart_after_build = (uint8_t)c.restart;
        // Otherwise the 3 from an earlier restart case would still be there in the next one.
        m.action = 0;
        ASSERT_TRUE(pvs_job_begin(&m, c.kind, "/tmp/in.sfc", "", "running"));
        finish(m);
        EXPECT_STREQ(m.job_title, c.title) << c.kind << c.ok << c.restart;
        EXPECT_STREQ(m.job_message, c.message);
        EXPECT_EQ(m.action, c.restart ? 3 : 0);
    }
}

// A cancel reaches every kind's callback through its progress function,
// and the job ends with the callback's own message; a prepare callback
// without progress cannot be asked.
TEST_F(Job, EveryKindWithProgressStopsWhenAsked)
{
    fixture.host.generate_cb = stoppable_form;
    fixture.host.rebuild_cb = stoppable_form;
    fixture.host.pgo_cb = stoppable_form;
    fixture.host.fmv_timing_cb = stoppable_form;
    fixture.host.toolchain_offered = 1;
    fixture.host.toolchain_install_cb = stoppable_install;
    fixture.host.bios_prepare_cb = stoppable_bios;
    LauncherModel &m = model();
    // Neither a chained rebuild nor a restart may follow, so that each pass deals with a single
    // job.
    m.build_after_prepare = 0;
    m.restart_after_build = 0;
    for (int kind : {PVS_JOB_PREPARE, PVS_JOB_REBUILD, PVS_JOB_TOOLCHAIN, PVS_JOB_PGO, PVS_JOB_FMV_TIMING,
                     PVS_JOB_BIOS}) {
        SCOPED_TRACE(kind);
        // Cleared before the job starts, so that the wait below cannot be satisfied by the
        // previous kind's reports.
        g_reports = 0;
        ASSERT_TRUE(pvs_job_begin(&m, kind, "/tmp/in.sfc", "", "running"));
        for (int i = 0; i < 20000 && g_reports == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(pvs_job_cancellable(&m));
        EXPECT_FALSE(pvs_job_cancel_requested(pvs_job_record()));
        // Only records the request. The callback learns of it at its next report, and the job ends
        // when the poll takes the result.
        pvs_job_cancel(&m);
        EXPECT_TRUE(pvs_job_cancel_requested(pvs_job_record()));
        finish(m);
        EXPECT_FALSE(m.job_busy);
        // The callback's own words, not a standard text for the kind, show that it returned by
        // itself after being asked.
        EXPECT_STREQ(m.job_message, "Stopped at the progress report.");
        EXPECT_FALSE(pvs_job_cancellable(&m));
    }

    // The plain prepare callback is not offered a cancel.
    m.generate_cb = nullptr;
    // The model is already built, so the callback is exchanged on the model itself.
    m.prepare_cb = plain_prepare;
    ASSERT_TRUE(pvs_job_begin(&m, PVS_JOB_PREPARE, "/tmp/in.sfc", "", "running"));
    EXPECT_FALSE(pvs_job_cancellable(&m));
    finish(m);
}

TEST_F(Job, ToolchainStarterChoosesModeAndTexts)
{
    fixture.host.toolchain_offered = 1;
    fixture.host.toolchain_check_cb = toolchain_absent;
    fixture.host.toolchain_install_cb = install;
    LauncherModel &m = model();

    // Without a toolchain and with automatic download on, the starter picks mode 1 and passes no
    // zip path.
    m.toolchain_auto_download = 1;
    pvs_toolchain_install(&m);
    EXPECT_STREQ(m.job_heading, "Installing build tools…");
    EXPECT_STREQ(m.job_title, "Downloading portable cmake/clang…");
    finish(m);
    EXPECT_EQ(g_script.mode, 1);
    EXPECT_EQ(g_script.zip, "(null)");
    EXPECT_STREQ(m.job_title, "Build tools ready — continue with BIOS and disc.");
    EXPECT_STREQ(m.job_heading, "");
    // The check callback still answers 0, so this follows from the successful install and not from
    // a new check.
    EXPECT_TRUE(m.toolchain_present);
    EXPECT_EQ(m.setup_step, 1);

    // With a toolchain present, a pending update selects mode 2; success clears the flag, so the
    // next call finds nothing to do.
    m.toolchain_update_available = 1;
    pvs_toolchain_install(&m);
    EXPECT_STREQ(m.job_heading, "Updating build tools…");
    EXPECT_STREQ(m.job_title, "Downloading toolchain update…");
    finish(m);
    EXPECT_EQ(g_script.mode, 2);
    EXPECT_FALSE(m.toolchain_update_available);

    // Present and no update wanted: no job.
    int calls = g_script.calls;
    pvs_toolchain_install(&m);
    EXPECT_FALSE(m.job_busy);
    EXPECT_STREQ(m.job_title, "Using existing portable toolchain.");
    EXPECT_EQ(g_script.calls, calls);

    // Absent again and with downloads off, only a zip is left as a source. None is chosen yet, so
    // the starter asks for one and starts no job.
    m.toolchain_present = 0;
    m.toolchain_auto_download = 0;
    pvs_toolchain_install(&m);
    EXPECT_STREQ(m.job_message, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    std::snprintf(m.toolchain_zip_path, sizeof m.toolchain_zip_path, "/tmp/pack.zip");
    // The zip install is mode 0, and here it fails with no message of its own, which brings up the
    // standard one.
    g_script.result = 0;
    pvs_toolchain_install(&m);
    EXPECT_STREQ(m.job_title, "Installing toolchain from zip…");
    finish(m);
    EXPECT_EQ(g_script.mode, 0);
    EXPECT_EQ(g_script.zip, "/tmp/pack.zip");
    EXPECT_STREQ(m.job_message, "Toolchain install failed.");

    // Without an install callback the starter refuses, although a zip is still chosen.
    m.toolchain_install_cb = nullptr;
    pvs_toolchain_install(&m);
    EXPECT_STREQ(m.job_message, "Toolchain install is not available in this build.");
}

TEST_F(Job, ToolchainNotOfferedCountsAsPresent)
{
    LauncherModel &m = model();
    // A title that needs no toolchain is treated as having one, so setup moves on to step 1
    // without a job.
    m.toolchain_offered = 0;
    pvs_toolchain_install(&m);
    EXPECT_FALSE(m.job_busy);
    EXPECT_TRUE(m.toolchain_present);
    EXPECT_EQ(m.setup_step, 1);
}

TEST_F(Job, FailedBiosJobPutsThePreviousBiosBack)
{
    fixture.host.bios_offered = 1;
    fixture.host.bios_prepare_cb = bios_prepare;
    fixture.host.bios_ready_text = "Your BIOS is ready.";
    LauncherModel &m = model();
    std::snprintf(m.prefs.bios_path, sizeof m.prefs.bios_path, "/tmp/new.bin");
    std::snprintf(m.bios_prev_path, sizeof m.bios_prev_path, "/tmp/old.bin");
    // Says that bios_prev_path holds a BIOS to return to. Either outcome clears it: a failure
    // after putting the old path back, a success because the new BIOS stays.
    m.bios_prev_kept = 1;
    g_script.result = 0;
    pvs_bios_prepare_job_start(&m);
    EXPECT_STREQ(m.job_heading, "Prepare this BIOS");
    finish(m);
    EXPECT_STREQ(m.prefs.bios_path, "/tmp/old.bin");
    EXPECT_FALSE(m.bios_prev_kept);
    EXPECT_STREQ(m.job_message, "BIOS prepare failed.");

    // Set up afresh, since the failed job restored the old path and cleared the flag.
    std::snprintf(m.prefs.bios_path, sizeof m.prefs.bios_path, "/tmp/new.bin");
    std::snprintf(m.bios_prev_path, sizeof m.bios_prev_path, "/tmp/old.bin");
    m.bios_prev_kept = 1;
    g_script.result = 1;
    pvs_bios_prepare_job_start(&m);
    finish(m);
    EXPECT_STREQ(m.prefs.bios_path, "/tmp/new.bin");
    EXPECT_FALSE(m.bios_prev_kept);
    EXPECT_STREQ(m.job_title, "Your BIOS is ready.");
}

TEST_F(Job, AnotherModelLeavesTheResultAlone)
{
    Latch latch;
    g_script.latch = &latch;
    g_script.output = "/tmp/orvane_job_test_out.sfc";
    LauncherModel &m = model();
    m.build_after_prepare = 0;
    pvs_prepare_start(&m, "/tmp/in.sfc");
    launchertest::AccessorModel other;
    other.host = fixture.host;
    LauncherModel &o = other.build();
    // Set by hand, so the other model looks as if it were waiting for a job and its polls have a
    // reason to look for a result.
    o.job_busy = 1;
    latch.release();
    // The job can finish during these polls, yet its result belongs to m. Taking it here would
    // clear o.job_busy and leave m waiting.
    for (int i = 0; i < 200; i++)
        pvs_job_poll(&o);
    EXPECT_TRUE(o.job_busy);
    EXPECT_FALSE(o.output_ready);
    finish(m);
    EXPECT_TRUE(m.output_ready);
}

// A host that can verify the ROM sends only a verified one to the
// preparation: any other file leaves the generator alone and says why.
TEST_F(Job, PrepareRefusesAnUnverifiedRomWhenTheHostCanVerify)
{
    // With an expected checksum the host can verify files, and this one does not match the test
    // ROM.
    fixture.host.crc32_known = 1;
    fixture.host.expected_crc32 = 0x12345678;
    g_script.output = "/tmp/orvane_job_test_out.sfc";
    LauncherModel &m = model();
    m.build_after_prepare = 0;
    std::string rom = testutil::rom_path("lorom_basic").string();
    pvs_prepare_start(&m, rom.c_str());
    // The refused file still becomes the chosen one, so the page can show which file failed the
    // check.
    EXPECT_STREQ(m.file_path, rom.c_str());
    EXPECT_NE(m.verify_status, 1);
    EXPECT_FALSE(m.job_busy);
    EXPECT_STREQ(m.job_message, "Select a verified ROM first.");
    EXPECT_EQ(g_script.calls, 0);

    // Marks the same file as verified by hand. The second start must accept that state; checking
    // the file again would refuse it once more.
    m.verify_status = 1;
    pvs_prepare_start(&m, rom.c_str());
    EXPECT_TRUE(m.job_busy);
    finish(m);
    EXPECT_EQ(g_script.calls, 1);
    EXPECT_TRUE(m.output_ready);
}

TEST_F(Job, StartersRefuseWhileBusy)
{
    Latch latch;
    g_script.latch = &latch;
    fixture.host.pgo_cb = build;
    LauncherModel &m = model();
    m.build_after_prepare = 0;
    pvs_prepare_start(&m, "/tmp/in.sfc");
    ASSERT_TRUE(m.job_busy);
    pvs_pgo_start(&m);
    pvs_prepare_start(&m, "/tmp/other.sfc");
    // Both starts were ignored: the running job keeps its own input path, and the single call
    // checked below shows that nothing was queued either.
    EXPECT_STREQ(pvs_job_record()->input_path, "/tmp/in.sfc");
    // Has to come before finish, which would otherwise poll in vain until it gave up.
    latch.release();
    finish(m);
    EXPECT_EQ(g_script.calls, 1);

    // Without a chosen file the idle starter refuses as well, but this time with a message saying
    // what to select.
    m.file_chosen = 0;
    m.file_path[0] = '\0';
    pvs_pgo_start(&m);
    EXPECT_FALSE(m.job_busy);
    EXPECT_STREQ(m.job_message, "Select a disc image before optimizing FMV.");
}

} // namespace
