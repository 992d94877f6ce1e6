// PLAY and the mod preparation record with fake mod providers: the
// synchronous commit, the asynchronous preparation on a worker thread with
// progress and cancellation, the frame loop's completion and speculative
// steps, and the exception guards.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "launcher/play_prepare.h"

namespace {

// Drives PLAY's mod preparation against a fake provider whose results, exceptions and counters sit
// in one Fake. In an asynchronous run, pvs_play_commit or pvs_modprep_speculate marks the job
// busy, pvs_modprep_spawn_worker starts the thread, and pvs_modprep_complete joins it once done is
// set and applies the result to the model. The tests take the frame loop's part and make these
// calls by hand, so the states in between can be checked. The failures tested here end as a text
// in mods_status and a switch to page 4, unless the launcher is closing.
const char kConflicts[] = "Resolve the highlighted mod conflicts before Play.";

// What the fake provider does; reset by every test.
struct Fake {
    // Also the final result of fake_prepare_with_progress, so one value sets the outcome with or
    // without progress reports.
    int commit_result = 1;
    // 1 means that everything is ready and no worker is needed; 0 makes the job ask for one.
    int prepare_result = 1;
    int commits = 0;
    int prepares = 0;
    int contexts = 0;
    int throw_kind = 0;        // 1 std::runtime_error("boom"), 2 an int
    bool throw_in_commit = false;
    bool throw_in_prepare = false;
    bool throw_in_context = false;
    std::string error = kConflicts;
    std::string committed_path;
    // prepare with progress: reports, then waits until told to go on or
    // until a report returns 0.
    std::atomic<bool> release{false};
    // Becomes 2 once both opening reports were accepted; a test that sees it knows the worker has
    // reached its waiting loop. Atomic, as the worker writes it while the test thread polls.
    std::atomic<int> reports_done{0};
    // Starts at 1, so a 0 can only come from a waiting report that was refused.
    std::atomic<int> last_report{1};
    // An opaque address that the fakes never dereference. It stays the same between calls, so a
    // repeated speculation sees an unchanged context.
    void *context_value = reinterpret_cast<void *>(0x1234);
};

// The callbacks ignore their first argument and find the current test's fake here.
Fake *g_fake = nullptr;

// The callbacks raise their counters before calling this, so a call that throws is still counted.
// The thrown int stands for exceptions that do not derive from std::exception and have no text.
void maybe_throw(bool where)
{
    if (!where)
        return;
    if (g_fake->throw_kind == 1)
        throw std::runtime_error("boom");
    if (g_fake->throw_kind == 2)
        throw 42;
}

int fake_commit(void *, const char *path)
{
    g_fake->commits++;
    // Assigning a null pointer to a std::string is undefined, hence the substitute text.
    g_fake->committed_path = path ? path : "(null)";
    maybe_throw(g_fake->throw_in_commit);
    return g_fake->commit_result;
}

const char *fake_error(void *)
{
    return g_fake->error.c_str();
}

int fake_prepare(void *, const char *)
{
    g_fake->prepares++;
    maybe_throw(g_fake->throw_in_prepare);
    return g_fake->prepare_result;
}

void *fake_context(void *)
{
    g_fake->contexts++;
    maybe_throw(g_fake->throw_in_context);
    return g_fake->context_value;
}

// Makes two reports, the second with a fraction above 1, then repeats a report of unknown progress
// until release is set or a report returns 0. With release set beforehand the loop is skipped and
// last_report keeps its 1.
int fake_prepare_with_progress(void *, const char *, ModPrepareProgressFn progress, void *job)
{
    if (!progress(job, 0.3f, "step"))
        return 0;
    if (!progress(job, 1.5f, "more"))
        return 0;
    g_fake->reports_done = 2;
    while (!g_fake->release) {
        int r = progress(job, -1.0f, "waiting");
        g_fake->last_report = r;
        if (!r)
            return 0;
        std::this_thread::yield();
    }
    return g_fake->commit_result;
}

class PlayPrepare : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake_;
        // make_unique value-initialises the model, so what SetUp does not set has its default.
        model_ = std::make_unique<LauncherModel>();
        m().file_chosen = 1;
        std::strcpy(m().file_path, "/roms/game.sfc");
        // Any page but 4 would do: a failure must then visibly switch to the mods page.
        m().page = 0;
        table_.commit = fake_commit;
        table_.error = fake_error;
        m().mod_provider = &table_;
    }
    void TearDown() override
    {
        // The order matters: the job stops being the current one before it is destroyed, and
        // g_fake is cleared last, because a worker left running by a failed assertion still reads
        // it until destroy has joined the thread.
        pvs_modprep_set_current(nullptr);
        pvs_modprep_destroy(&job_);
        g_fake = nullptr;
    }
    LauncherModel &m() { return *model_; }
    // Makes job_ the one that PLAY, the view and the cancel request find without being handed it.
    void install() { pvs_modprep_set_current(&job_); }
    // With prepare, its result decides whether a worker is needed; without it, PLAY asks for a
    // worker straight away.
    void make_async(bool with_prepare)
    {
        table_.flags.prepares_async = 1;
        table_.prepare_with_progress = fake_prepare_with_progress;
        if (with_prepare) {
            table_.prepare = fake_prepare;
            table_.prepare_context = fake_context;
        }
    }
    void wait_done()
    {
        // Call this only after the worker was spawned, as the loop has no time limit.
        while (!job_.done)
            std::this_thread::yield();
    }

    Fake fake_;
    ModProviderTable table_{};
    std::unique_ptr<LauncherModel> model_;
    ModPrepJob job_;
};

TEST_F(PlayPrepare, SynchronousCommitLaunchesOrShowsTheProviderError)
{
    install();
    // A leftover text, so that the empty status below shows that a successful commit clears it.
    std::strcpy(m().mods_status, "old");
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 1);
    EXPECT_STREQ(m().mods_status, "");
    EXPECT_EQ(fake_.committed_path, "/roms/game.sfc");

    // Without this reset the 1 of the first launch would still stand and hide what the failed
    // commit does.
    m().action = 0;
    fake_.commit_result = 0;
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 0);
    EXPECT_STREQ(m().mods_status, kConflicts);
    EXPECT_EQ(m().page, 4);
}

TEST_F(PlayPrepare, ThePatchedFileIsTheOneCommitted)
{
    install();
    // file_path still names the source ROM, so the path seen by the provider shows which of the
    // two takes precedence.
    std::strcpy(m().patched_rom_path, "/cache/patched.sfc");
    pvs_play_commit(&m());
    EXPECT_EQ(fake_.committed_path, "/cache/patched.sfc");
}

TEST_F(PlayPrepare, WithoutProviderOrCommitPlayLaunches)
{
    install();
    m().mod_provider = nullptr;
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 1);
    m().action = 0;
    m().mod_provider = &table_;
    table_.commit = nullptr;
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 1);
    EXPECT_EQ(fake_.commits, 0);
}

TEST_F(PlayPrepare, InGameTheCommitIsSynchronousWhateverTheProviderDeclares)
{
    install();
    make_async(true);
    // Outside a game this result would ask for a worker; here prepare is not even called.
    fake_.prepare_result = 0;
    m().in_game = 1;
    pvs_play_commit(&m());
    EXPECT_EQ(fake_.commits, 1);
    EXPECT_EQ(fake_.prepares, 0);
    EXPECT_FALSE(job_.busy);
    EXPECT_EQ(m().action, 1);
}

TEST_F(PlayPrepare, OutsideTheLoopTheProviderCommitDecides)
{
    // install() is left out, so there is no current job and PLAY goes straight to the provider's
    // commit.
    fake_.commit_result = 0;
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 0);
    EXPECT_STREQ(m().mods_status, kConflicts);
    fake_.commit_result = 1;
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 1);
}

TEST_F(PlayPrepare, ThrowingProvidersLandOnTheModsPage)
{
    // A std::exception passes its own text on; an exception of another type gets a fixed sentence.
    struct Case {
        int kind;
        const char *text;
    } cases[] = {{1, "boom"}, {2, "The mod preparation callback raised an exception."}};
    install();
    for (const Case &c : cases) {
        // The synchronous commit.
        fake_.throw_kind = c.kind;
        fake_.throw_in_commit = true;
        m().page = 0;
        pvs_play_commit(&m());
        EXPECT_STREQ(m().mods_status, c.text);
        EXPECT_EQ(m().page, 4);
        EXPECT_EQ(m().action, 0);
        fake_.throw_in_commit = false;
        // The asynchronous preparation step.
        make_async(true);
        // throw_in_commit is off again, so the text can only come from prepare, which fails before
        // any worker is asked for.
        fake_.throw_in_prepare = true;
        m().page = 0;
        pvs_play_commit(&m());
        EXPECT_STREQ(m().mods_status, c.text);
        EXPECT_EQ(m().page, 4);
        EXPECT_TRUE(job_.raised);
        fake_.throw_in_prepare = false;
        // Otherwise the next case's commit would take the asynchronous path.
        table_.flags.prepares_async = 0;
    }
}

TEST_F(PlayPrepare, AsynchronousRunReportsProgressAndEndsCanceled)
{
    install();
    make_async(true);
    fake_.prepare_result = 0;
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 0);
    ASSERT_TRUE(job_.busy);
    ASSERT_TRUE(job_.start_requested);
    EXPECT_TRUE(job_.launch_when_done);
    PvsModPrepView v{};
    ASSERT_TRUE(pvs_modprep_view(&v));
    // No report has arrived yet, and -1 stands for unknown progress.
    EXPECT_EQ(v.progress, -1.0f);
    EXPECT_EQ(v.cancellable, 1);

    // A second PLAY while the run is busy does nothing.
    pvs_play_commit(&m());
    EXPECT_EQ(fake_.prepares, 1);

    pvs_modprep_spawn_worker(&job_);
    EXPECT_FALSE(job_.start_requested);
    // From here on the worker loops until it is canceled, so the completion below must return
    // false without blocking on the join.
    while (fake_.reports_done < 2)
        std::this_thread::yield();
    EXPECT_FALSE(pvs_modprep_complete(&job_, &m(), false));
    pvs_modprep_request_cancel();
    wait_done();
    EXPECT_EQ(fake_.last_report, 0);
    // The run was started to launch, yet after a cancel the completion sets a text and leaves
    // action at 0.
    ASSERT_TRUE(pvs_modprep_complete(&job_, &m(), false));
    EXPECT_FALSE(job_.busy);
    EXPECT_FALSE(job_.worker.joinable());
    EXPECT_STREQ(m().mods_status, "Preparation canceled.");
    EXPECT_EQ(m().page, 4);
    EXPECT_EQ(m().action, 0);
}

TEST_F(PlayPrepare, AsynchronousRunLaunchesWhenTheWorkerSucceeds)
{
    install();
    make_async(false);
    // Set before the worker starts, which then passes its waiting loop at once and returns
    // commit_result, 1.
    fake_.release = true;
    pvs_play_commit(&m());
    ASSERT_TRUE(job_.busy);
    pvs_modprep_spawn_worker(&job_);
    wait_done();
    ASSERT_TRUE(pvs_modprep_complete(&job_, &m(), false));
    EXPECT_EQ(m().action, 1);
    EXPECT_STREQ(m().mods_status, "");
}

TEST_F(PlayPrepare, WorkerFailuresCarryTheirTexts)
{
    // The last case throws the same int as the synchronous test, but the worker path words it
    // differently.
    struct Case {
        int commit_result, throw_kind;
        const char *text;
    } cases[] = {{0, 0, kConflicts},
                 {1, 1, "boom"},
                 {1, 2, "The mod operation raised an exception."}};
    install();
    table_.flags.prepares_async = 1;  // commit on the worker, no progress
    // One job record serves all three cases, so each completion must leave it fit for the next
    // run.
    for (const Case &c : cases) {
        fake_.commit_result = c.commit_result;
        fake_.throw_kind = c.throw_kind;
        fake_.throw_in_commit = c.throw_kind != 0;
        m().page = 0;
        pvs_play_commit(&m());
        ASSERT_TRUE(job_.busy);
        pvs_modprep_spawn_worker(&job_);
        wait_done();
        ASSERT_TRUE(pvs_modprep_complete(&job_, &m(), false));
        EXPECT_STREQ(m().mods_status, c.text);
        EXPECT_EQ(m().page, 4);
        EXPECT_EQ(m().action, 0);
    }
}

TEST_F(PlayPrepare, CompletionWhileClosingOnlyJoins)
{
    install();
    table_.flags.prepares_async = 1;
    // A failed commit would normally bring the conflict text and page 4. With the closing argument
    // true the result is dropped and only the thread is joined.
    fake_.commit_result = 0;
    pvs_play_commit(&m());
    pvs_modprep_spawn_worker(&job_);
    wait_done();
    ASSERT_TRUE(pvs_modprep_complete(&job_, &m(), true));
    EXPECT_FALSE(job_.busy);
    EXPECT_STREQ(m().mods_status, "");
    EXPECT_EQ(m().page, 0);
}

TEST_F(PlayPrepare, ProgressKeepsFractionsInRangeAndStopsOnCancel)
{
    // Both ends of the range are kept. Values outside it are stored as -1, and so is NAN, which
    // compares false with any bound; such a report still returns 1, so the worker goes on.
    struct Case {
        float in, stored;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, -1.0f}, {-0.2f, -1.0f}, {NAN, -1.0f}};
    for (const Case &c : cases) {
        EXPECT_EQ(pvs_modprep_progress(&job_, c.in, "t"), 1);
        EXPECT_EQ(job_.progress, c.stored) << c.in;
    }
    std::string long_text(2000, 'x');
    // The 2000 characters are cut to 1023 plus the terminator, and a null text is stored as an
    // empty one.
    pvs_modprep_progress(&job_, 0.1f, long_text.c_str());
    EXPECT_EQ(std::strlen(job_.progress_text), 1023u);
    pvs_modprep_progress(&job_, 0.1f, nullptr);
    EXPECT_STREQ(job_.progress_text, "");
    // After a cancel a report is refused and stores nothing: progress keeps 0.1 instead of taking
    // 0.7.
    job_.cancel = true;
    EXPECT_EQ(pvs_modprep_progress(&job_, 0.7f, "late"), 0);
    EXPECT_EQ(job_.progress, 0.1f);
}

TEST_F(PlayPrepare, SpeculativePreparationThatIsReadyLetsPlayLaunchAtOnce)
{
    install();
    make_async(true);
    fake_.prepare_result = 1;
    pvs_modprep_speculate(&job_, &m(), true);
    EXPECT_EQ(fake_.prepares, 1);
    EXPECT_FALSE(job_.busy);
    EXPECT_TRUE(job_.begun);
    // The same provider, file and context: nothing more.
    pvs_modprep_speculate(&job_, &m(), true);
    EXPECT_EQ(fake_.prepares, 1);
    // The earlier speculation already found everything ready, so PLAY launches without a commit.
    pvs_play_commit(&m());
    EXPECT_EQ(m().action, 1);
    EXPECT_EQ(fake_.commits, 0);
}

TEST_F(PlayPrepare, SpeculativePreparationRunsAWorkerThatNeverLaunches)
{
    install();
    make_async(true);
    fake_.prepare_result = 0;
    fake_.release = true;
    pvs_modprep_speculate(&job_, &m(), true);
    ASSERT_TRUE(job_.busy);
    // This flag is what sets speculation apart from PLAY: the worker succeeds, yet action stays 0.
    EXPECT_FALSE(job_.launch_when_done);
    pvs_modprep_spawn_worker(&job_);
    wait_done();
    ASSERT_TRUE(pvs_modprep_complete(&job_, &m(), false));
    EXPECT_EQ(m().action, 0);
}

TEST_F(PlayPrepare, SpeculationRespectsItsGates)
{
    install();
    make_async(true);
    // Applies one change, speculates, restores the model and returns the number of context calls
    // so far. The count is never reset, so a 0 also vouches for the tries before it.
    auto tries = [&](auto change) {
        auto saved = std::make_unique<LauncherModel>(m());
        change();
        pvs_modprep_speculate(&job_, &m(), true);
        int n = fake_.contexts;
        m() = *saved;
        return n;
    };
    EXPECT_EQ(tries([&] { m().page = 7; }), 0);
    EXPECT_EQ(tries([&] { m().job_busy = 1; }), 0);
    EXPECT_EQ(tries([&] { m().in_game = 1; }), 0);
    EXPECT_EQ(tries([&] { m().action = 2; }), 0);
    EXPECT_EQ(tries([&] { m().file_chosen = 0; }), 0);
    EXPECT_EQ(tries([&] { m().file_path[0] = '\0'; }), 0);
    // The model is back in a state that allows speculation, so here the false argument alone holds
    // it back. The call with true then does ask for the context, which shows that the zeros above
    // came from the gates.
    pvs_modprep_speculate(&job_, &m(), false);
    EXPECT_EQ(fake_.contexts, 0);
    pvs_modprep_speculate(&job_, &m(), true);
    EXPECT_EQ(fake_.contexts, 1);
}

TEST_F(PlayPrepare, AFailingContextIsNotAskedAgainForTheSamePath)
{
    install();
    make_async(true);
    fake_.throw_kind = 1;
    fake_.throw_in_context = true;
    pvs_modprep_speculate(&job_, &m(), true);
    EXPECT_TRUE(job_.raised);
    EXPECT_STREQ(m().mods_status, "boom");
    EXPECT_EQ(m().page, 4);
    // No context was obtained to compare with, so the failed path itself has to be remembered;
    // otherwise each speculation would raise the error again. Page 4 is no gate, as the call for
    // the other file shows.
    pvs_modprep_speculate(&job_, &m(), true);
    EXPECT_EQ(fake_.contexts, 1);
    // Another file is tried again.
    std::strcpy(m().file_path, "/roms/other.sfc");
    pvs_modprep_speculate(&job_, &m(), true);
    EXPECT_EQ(fake_.contexts, 2);
}

TEST_F(PlayPrepare, DestroyCancelsAndJoinsARunningWorker)
{
    install();
    make_async(true);
    fake_.prepare_result = 0;
    pvs_play_commit(&m());
    pvs_modprep_spawn_worker(&job_);
    // release stays false, so only a cancel can end the worker's loop; a destroy that merely
    // joined would never return.
    while (fake_.reports_done < 2)
        std::this_thread::yield();
    pvs_modprep_destroy(&job_);
    EXPECT_TRUE(job_.done);
    EXPECT_FALSE(job_.worker.joinable());
    EXPECT_EQ(fake_.last_report, 0);
}

} // namespace
