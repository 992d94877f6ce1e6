// The BIOS choice on the disc console with fake probes: status texts, the
// error and switch popups, the switch inside the setup, the prompt before
// PLAY and the reasons the setup's preparation is blocked.
#include "rom_fixture.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "launcher/bios_choice.h"
#include "launcher/job.h"

namespace {

using namespace romtest;

// The fake probe judges a BIOS by its file name.
int g_probe_calls = 0;
// Makes fake_probe report failure without touching the result, so one test can go from a probe
// that answers to one that does not without changing the host callbacks.
bool g_probe_fails = false;
// Written only by fake_check_ex, so a path found here shows that the check with context ran and
// which game file it was handed.
std::string g_last_game;

// Only sets fields and never clears them, so the caller must pass in a zeroed result. A name that
// matches no branch, such as junk.bin, leaves usable and needs_prepare at 0, which the launcher
// reports as not a usable BIOS.
void answer(const char *path, BiosProbeResult *r)
{
    std::string name = fs::path(path).filename().string();
    // Lower case lets Usable.bin match the "usable" prefix, so both spellings are good BIOSes and
    // differ only as paths. The cast is needed because tolower is undefined for negative char
    // values.
    for (char &c : name)
        c = (char)std::tolower((unsigned char)c);
    if (name.empty()) {
        r->usable = 1; // the built-in BIOS
    } else if (name.rfind("usable", 0) == 0) {
        r->usable = 1;
    } else if (name.rfind("retail", 0) == 0) {
        // usable stays 0 here: this is the third outcome, neither good nor rejected, and it leads
        // to the switch popup instead of the error popup.
        r->needs_prepare = 1;
    } else if (name.rfind("noted", 0) == 0) {
        r->usable = 1;
        r->warning = 1;
        std::strcpy(r->message, "Region differs from the disc.");
    }
}

// Returns 1 when the result was filled in and 0 when the probe itself failed, which is a different
// outcome from a BIOS judged unusable.
int fake_probe(const char *path, void *result)
{
    // Counted before the failure check, so the counter covers failed probes too and an unchanged
    // count means that no probe was made at all.
    g_probe_calls++;
    if (g_probe_fails)
        return 0;
    answer(path, static_cast<BiosProbeResult *>(result));
    return 1;
}

// The address of g_probe_calls serves only as a recognisable context pointer: the test stores it
// in host_.bios_check_ctx and this checks that it comes back unchanged. The verdict is left to
// fake_probe, so both callbacks judge a file alike.
int fake_check_ex(void *ctx, const char *path, const char *game, void *result)
{
    EXPECT_EQ(ctx, &g_probe_calls);
    g_last_game = game;
    return fake_probe(path, result);
}

int g_prepare_calls = 0;
// Returning 0 reports failure, and the text left in message is what the launcher later shows as
// job_message. The call count lets a test tell a preparation that ran and failed from one that
// never started.
int failing_bios_prepare(const char *, char *message, int size, LauncherProgressFn, void *)
{
    g_prepare_calls++;
    std::snprintf(message, (size_t)size, "The compiler stopped.");
    return 0;
}

// A missing or empty file yields an empty string instead of an error, so comparing the result with
// an expected path fails cleanly when bios.cfg was not written.
std::string first_line(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::string line;
    std::getline(f, line);
    return line;
}

class BiosTest : public RomTest {
protected:
    // The base SetUp comes first, before host_ and work_ are used. Tests that need other host
    // settings change host_ before calling build(), while later steps often alter the returned
    // model directly.
    void SetUp() override
    {
        RomTest::SetUp();
        g_probe_calls = 0;
        g_probe_fails = false;
        g_prepare_calls = 0;
        host_.platform_name = "PLAYSTATION";
        host_.bios_offered = 1;
        host_.bios_probe = fake_probe;
        // All five files are made from the same size and seed, so only their names set them apart
        // for the probe. usable.bin and Usable.bin must be able to exist side by side, which takes
        // a file system that respects letter case.
        for (const char *name : {"usable.bin", "retail.bin", "junk.bin", "noted.bin", "Usable.bin"})
            write_file(work_ / name, seeded_rom(512, 3));
    }
};

TEST_F(BiosTest, UsableFileIsStoredAbsoluteAndRemembered)
{
    LauncherModel &m = build();
    EXPECT_TRUE(m.bios_ok);
    EXPECT_STREQ(m.bios_status, "Using OpenBIOS.");
    pvs_bios_select(&m, "usable.bin");
    EXPECT_EQ(std::string(m.prefs.bios_path), path("usable.bin"));
    EXPECT_TRUE(m.bios_ok);
    EXPECT_STREQ(m.bios_status, "");
    EXPECT_EQ(first_line(work_ / "bios.cfg"), path("usable.bin"));
    EXPECT_EQ(first_line(exe_ / "bios.cfg"), path("usable.bin"));

    // The same file again changes nothing, not even the status.
    std::strcpy(m.bios_status, "marker");
    // The first selection used a relative name and this one the absolute path, so the match has to
    // be made on the resolved path. The unchanged count shows that it is made before any probe.
    int calls = g_probe_calls;
    pvs_bios_select(&m, path("usable.bin").c_str());
    EXPECT_STREQ(m.bios_status, "marker");
    EXPECT_EQ(g_probe_calls, calls);
    // A name that differs in letter case is another file here.
    pvs_bios_select(&m, "Usable.bin");
    EXPECT_EQ(std::string(m.prefs.bios_path), path("Usable.bin"));

    // A probe's message shows with its warning.
    pvs_bios_select(&m, "noted.bin");
    EXPECT_TRUE(m.bios_ok);
    EXPECT_TRUE(m.bios_warning);
    EXPECT_STREQ(m.bios_status, "Region differs from the disc.");

    // An empty path goes back to the built-in BIOS and forgets bios.cfg.
    pvs_bios_select(&m, "");
    EXPECT_STREQ(m.prefs.bios_path, "");
    EXPECT_STREQ(m.bios_status, "Using OpenBIOS.");
    EXPECT_FALSE(fs::exists(work_ / "bios.cfg"));
}

TEST_F(BiosTest, UnusableFileOpensTheErrorPopupAndKeepsTheChoice)
{
    LauncherModel &m = build();
    pvs_bios_select(&m, "usable.bin");
    pvs_bios_select(&m, "junk.bin");
    EXPECT_STREQ(m.bios_status, "That file is not a usable BIOS.");
    EXPECT_TRUE(m.bios_error_popup);
    EXPECT_FALSE(m.bios_switch_popup);
    EXPECT_EQ(std::string(m.prefs.bios_path), path("usable.bin"));
}

TEST_F(BiosTest, RetailBiosWaitsBehindTheSwitchPopup)
{
    LauncherModel &m = build();
    pvs_bios_select(&m, "usable.bin");
    pvs_bios_select(&m, "retail.bin");
    EXPECT_TRUE(m.bios_switch_popup);
    EXPECT_FALSE(m.bios_error_popup);
    EXPECT_EQ(std::string(m.bios_pending_path), path("retail.bin"));
    EXPECT_EQ(std::string(m.prefs.bios_path), path("usable.bin"));
    EXPECT_STREQ(m.bios_status, "This retail BIOS is not compiled into the current build. Generate & rebuild to "
                                "add it (or Use OpenBIOS).");

    // Dismissed: the pending path is forgotten, the status recomputed.
    pvs_bios_switch_dismiss(&m);
    EXPECT_FALSE(m.bios_switch_popup);
    EXPECT_STREQ(m.bios_pending_path, "");
    // The recomputed status describes usable.bin, the BIOS still stored, and the probe gives no
    // message for that one, hence the empty text.
    EXPECT_STREQ(m.bios_status, "");
    EXPECT_EQ(std::string(m.prefs.bios_path), path("usable.bin"));

    // A probe that fails counts as a BIOS that needs preparing.
    g_probe_fails = true;
    // With a working probe junk.bin opens the error popup; here the same file opens the switch
    // popup, so the difference comes from the failed probe alone.
    pvs_bios_select(&m, "junk.bin");
    EXPECT_TRUE(m.bios_switch_popup);
    EXPECT_STREQ(m.bios_status, "BIOS verification failed.");
}

TEST_F(BiosTest, ConfirmSwitchesAndAFailedPreparationPutsThePreviousBiosBack)
{
    host_.codegen_offered = 1;
    host_.bios_prepare_cb = failing_bios_prepare;
    write_file(work_ / "game.cue", seeded_rom(64, 1));
    LauncherModel &m = build(path("game.cue").c_str());
    // The setup must be closed, or choosing retail.bin would switch at once and there would be no
    // popup to confirm.
    m.setup_flow_open = 0;
    pvs_bios_select(&m, "usable.bin");
    pvs_bios_select(&m, "retail.bin");
    ASSERT_TRUE(m.bios_switch_popup);

    pvs_bios_switch_confirm(&m);
    EXPECT_FALSE(m.bios_switch_popup);
    ASSERT_TRUE(m.job_busy);
    // Removed after the confirmation and before the first poll, so the bios.cfg checked at the end
    // can only be one written again when the previous BIOS was put back.
    fs::remove(work_ / "bios.cfg");
    // The job's end reaches the model through pvs_job_poll, so the loop has to keep calling it.
    // The limit of 20000 rounds with a 1 ms sleep each gives up after some 20 seconds or more
    // instead of hanging.
    for (int i = 0; i < 20000 && m.job_busy; i++) {
        pvs_job_poll(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(m.job_busy);
    EXPECT_EQ(g_prepare_calls, 1);
    EXPECT_EQ(std::string(m.prefs.bios_path), path("usable.bin"));
    EXPECT_FALSE(m.bios_prev_kept);
    EXPECT_STREQ(m.job_message, "The compiler stopped.");
    EXPECT_EQ(first_line(work_ / "bios.cfg"), path("usable.bin"));
}

TEST_F(BiosTest, InsideTheSetupTheSwitchHappensAtOnce)
{
    LauncherModel &m = build();
    pvs_bios_select(&m, "usable.bin");
    // Opened only after usable.bin is stored, so that there is a previous BIOS for the switch to
    // keep in bios_prev_path.
    m.setup_flow_open = 1;
    pvs_bios_select(&m, "retail.bin");
    EXPECT_FALSE(m.bios_switch_popup);
    EXPECT_EQ(std::string(m.prefs.bios_path), path("retail.bin"));
    EXPECT_TRUE(m.bios_prev_kept);
    EXPECT_EQ(std::string(m.bios_prev_path), path("usable.bin"));
    EXPECT_TRUE(m.bios_needs_prepare);
    // The probe gave no message: the switch's own text stays.
    EXPECT_STREQ(m.bios_status, "This retail BIOS is not compiled into the current build. Generate & rebuild to "
                                "add it (or Use OpenBIOS).");
}

TEST_F(BiosTest, StatusWithoutAProbeAndWithAFailingOne)
{
    host_.bios_probe = nullptr;
    std::strcpy(prefs_.bios_path, path("gone.bin").c_str());
    LauncherModel &m = build();
    EXPECT_FALSE(m.bios_ok);
    EXPECT_STREQ(m.bios_status, "BIOS file not found.");
    EXPECT_TRUE(pvs_bios_missing(&m));
    // Without a probe a chosen file is stored as it is.
    pvs_bios_select(&m, "junk.bin");
    EXPECT_EQ(std::string(m.prefs.bios_path), path("junk.bin"));
    EXPECT_TRUE(m.bios_ok);

    host_.bios_probe = fake_probe;
    g_probe_fails = true;
    LauncherModel &failing = build();
    EXPECT_FALSE(failing.bios_ok);
    EXPECT_STREQ(failing.bios_status, "BIOS verification failed.");

    // A title with a BIOS of its own does not claim OpenBIOS.
    g_probe_fails = false;
    host_.bios_name = "SCPH-1001";
    prefs_.bios_path[0] = '\0';
    LauncherModel &named = build();
    EXPECT_TRUE(named.bios_ok);
    EXPECT_STREQ(named.bios_status, "");
}

TEST_F(BiosTest, CheckWithContextIsPreferredAndSeesTheGameFile)
{
    // bios_probe is still set by the fixture, so both callbacks are on offer and the recorded game
    // path proves which one was taken. It is checked right after build(), which therefore already
    // ran a check.
    host_.bios_check_ex = fake_check_ex;
    host_.bios_check_ctx = &g_probe_calls;
    write_file(work_ / "game.cue", seeded_rom(64, 1));
    LauncherModel &m = build(path("game.cue").c_str());
    EXPECT_EQ(g_last_game, path("game.cue"));
    pvs_bios_select(&m, "retail.bin");
    EXPECT_TRUE(m.bios_switch_popup);
}

TEST_F(BiosTest, VisibilityAndTexts)
{
    LauncherModel &m = build();
    EXPECT_TRUE(pvs_bios_section_visible(&m));
    EXPECT_FALSE(pvs_bios_prepare_available(&m));
    EXPECT_STREQ(pvs_bios_prepare_button_label(&m), "Prepare BIOS");
    EXPECT_STREQ(pvs_bios_prepare_title(&m), "Prepare this BIOS");
    EXPECT_EQ(std::string(pvs_bios_prepare_help(&m)).rfind("This BIOS is not part of the build yet.", 0), 0u);
    m.bios_not_needed = 1;
    EXPECT_FALSE(pvs_bios_section_visible(&m));
    EXPECT_FALSE(pvs_bios_missing(&m));

    host_.codegen_offered = 1;
    host_.bios_prepare_cb = failing_bios_prepare;
    host_.bios_prepare_button_label = "Compile BIOS";
    host_.bios_heading_text = "";
    LauncherModel &c = build();
    EXPECT_TRUE(pvs_bios_prepare_available(&c));
    EXPECT_STREQ(pvs_bios_prepare_button_label(&c), "Compile BIOS");
    EXPECT_STREQ(pvs_bios_prepare_title(&c), "Prepare this BIOS");
    c.setup_flow_open = 0;
    pvs_bios_select(&c, "retail.bin");
    EXPECT_FALSE(pvs_bios_needs_preparation(&c)); // still pending, not stored
    // Writing the path straight into prefs skips the popup. The preparation flag follows only once
    // pvs_bios_refresh_status has probed the stored path.
    std::strcpy(c.prefs.bios_path, path("retail.bin").c_str());
    pvs_bios_refresh_status(&c);
    EXPECT_TRUE(pvs_bios_needs_preparation(&c));

    pvs_bios_prompt_open(&c);
    EXPECT_TRUE(c.popup_bios_prompt);
    pvs_bios_prompt_close(&c);
    EXPECT_FALSE(c.popup_bios_prompt);
    pvs_bios_prompt_open(&c);
    pvs_bios_prompt_use_open_bios(&c);
    EXPECT_FALSE(c.popup_bios_prompt);
    EXPECT_STREQ(c.prefs.bios_path, "");
}

TEST_F(BiosTest, PlayAsksForTheBiosPromptOnlyWhenEverythingElseIsReady)
{
    write_file(work_ / "game.cue", seeded_rom(64, 1));
    LauncherModel &m = build(path("game.cue").c_str());
    ASSERT_TRUE(m.file_chosen);
    ASSERT_EQ(m.disc_identity.verdict, 1);
    EXPECT_FALSE(pvs_play_needs_bios_prompt(&m)); // OpenBIOS
    std::strcpy(m.prefs.bios_path, path("retail.bin").c_str());
    pvs_bios_refresh_status(&m);
    EXPECT_TRUE(pvs_play_needs_bios_prompt(&m));
    m.job_busy = 1;
    EXPECT_FALSE(pvs_play_needs_bios_prompt(&m));
    m.job_busy = 0;
    m.disc_identity.verdict = 3;
    EXPECT_FALSE(pvs_play_needs_bios_prompt(&m));
    // Verdict 2 does not hold the prompt back, unlike 3: the "--" size text is what blocks here,
    // and the prompt returns further down with the verdict still at 2.
    m.disc_identity.verdict = 2;
    std::strcpy(m.file_size_text, "--");
    EXPECT_FALSE(pvs_play_needs_bios_prompt(&m));
    std::strcpy(m.file_size_text, "1 MB");
    // An unusable BIOS asks too, unless the title names its own BIOS.
    std::strcpy(m.prefs.bios_path, path("junk.bin").c_str());
    pvs_bios_refresh_status(&m);
    EXPECT_TRUE(pvs_play_needs_bios_prompt(&m));
    m.bios_name = "SCPH-1001";
    EXPECT_FALSE(pvs_play_needs_bios_prompt(&m));
}

// Stands in as a callback that is present; these tests only look at whether generate_cb is set and
// never start a generation.
int fake_generate(const char *, char *, int, char *, int, LauncherProgressFn, void *)
{
    return 0;
}

TEST_F(BiosTest, GenerateBlockedReasonsInTheirOrder)
{
    host_.codegen_offered = 1;
    LauncherModel &m = build();
    std::strcpy(m.prefs.bios_path, path("retail.bin").c_str());
    EXPECT_EQ(pvs_generate_blocked_reason(&m), nullptr); // no preparation due yet
    pvs_bios_refresh_status(&m);
    ASSERT_TRUE(m.bios_needs_prepare);

    // Static because the model is given a pointer to the array, not a copy made here. Neither path
    // exists, so both discs start out as not located.
    static const DiscSetEntry discs[2] = {{1, nullptr, "/nowhere/Game (Disc 1).cue"},
                                          {2, nullptr, "/nowhere/Game (Disc 2).cue"}};
    // Every blocking condition holds; each step lifts the one reported.
    m.job_busy = 1;
    m.disc_set = discs;
    m.disc_count = 2;
    EXPECT_STREQ(pvs_generate_blocked_reason(&m), "Wait for the current job to finish");
    m.job_busy = 0;
    EXPECT_STREQ(pvs_generate_blocked_reason(&m), "Generate is unavailable (project/SDK not found)");
    m.generate_cb = fake_generate;
    EXPECT_STREQ(pvs_generate_blocked_reason(&m), "Select a disc image first");
    write_file(work_ / "Game (Disc 1).cue", seeded_rom(64, 1));
    m.file_chosen = 1;
    std::strcpy(m.file_path, path("Game (Disc 1).cue").c_str());
    std::strcpy(m.file_size_text, "--");
    EXPECT_STREQ(pvs_generate_blocked_reason(&m), "Select a disc image first");
    std::strcpy(m.file_size_text, "0.01 MB (0 Mbit)");
    // Disc 1 now has a real file but disc 2 still has none, so the set stays incomplete. Lowering
    // disc_count to 1 afterwards leaves only the located disc to satisfy.
    std::strcpy(m.disc_path[0], path("Game (Disc 1).cue").c_str());
    EXPECT_STREQ(pvs_generate_blocked_reason(&m), "Locate every disc of the set first");
    m.disc_count = 1;
    m.disc_identity.verdict = 3;
    EXPECT_STREQ(pvs_generate_blocked_reason(&m), "Disc image not accepted");
    m.disc_identity.verdict = 1;
    EXPECT_EQ(pvs_generate_blocked_reason(&m), nullptr);
    // A BIOS prepare operation needs none of the rest; a job still blocks.
    m.bios_prepare_cb = failing_bios_prepare;
    // Without a generator or a chosen file, two of the earlier reasons would apply again; the null
    // result shows that bios_prepare_cb bypasses both checks.
    m.generate_cb = nullptr;
    m.file_chosen = 0;
    EXPECT_EQ(pvs_generate_blocked_reason(&m), nullptr);
    m.job_busy = 1;
    EXPECT_STREQ(pvs_generate_blocked_reason(&m), "Wait for the current job to finish");
}

// The offer needs codegen_offered and a generate callback together, and output_ready withdraws it
// even though both still hold.
TEST_F(BiosTest, PrepareOfferedUntilTheOutputIsReady)
{
    LauncherModel &m = build();
    EXPECT_FALSE(pvs_prepare_offered(&m));
    m.codegen_offered = 1;
    EXPECT_FALSE(pvs_prepare_offered(&m));
    m.generate_cb = fake_generate;
    EXPECT_TRUE(pvs_prepare_offered(&m));
    m.output_ready = 1;
    EXPECT_FALSE(pvs_prepare_offered(&m));
}

} // namespace
