// Readiness checks, the chosen file's texts, the patch switch and the MSU-1
// patch mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fake_mod_provider.h"
#include "model_accessors_fixture.h"

namespace {

using launchertest::AccessorModel;

// A file chosen and read: size known, status as given.
void choose(LauncherModel &m, int status, const char *path = "game.sfc")
{
    // Readiness looks at these fields together: the flag, a size text other than "--", and the
    // status. The path is cut to its field by snprintf, so a long one cannot overrun it.
    m.file_chosen = 1;
    std::snprintf(m.file_path, sizeof m.file_path, "%s", path);
    std::snprintf(m.file_size_text, sizeof m.file_size_text, "%s", "1.00 MB (8 Mbit)");
    m.verify_status = status;
}

// Walks one model from no file, through status 4, to status 1, where play is allowed at last. Then
// each playable condition is broken on its own, and at the end the patch and BIOS conditions are
// met on the first model.
TEST(ModelReadiness, CanPlayOnTheSnesProfile)
{
    AccessorModel b;
    b.host.crc32_known = 1;
    b.host.expected_crc32 = 0x12345678;
    LauncherModel &m = b.build();
    EXPECT_FALSE(pvs_can_play(&m));
    choose(m, 4);
    EXPECT_FALSE(pvs_can_play(&m));
    m.verify_status = 1;
    EXPECT_TRUE(pvs_can_play(&m));

    // Each case breaks a single condition of a model that could play a moment before, so a failing
    // case names the rule at fault.
    struct Case {
        const char *name;
        void (*spoil)(LauncherModel &);
    } spoilers[] = {
        {"size unknown", [](LauncherModel &x) { std::strcpy(x.file_size_text, "--"); }},
        {"patch without path",
         [](LauncherModel &x) {
             // The switch is on but has no file behind it. The same switch with "fix.ips" passes
             // at the end of the test, so it is the empty path that blocks play.
             x.patch_offered = 1;
             x.prefs.patch_enabled = 1;
             x.prefs.patch_path[0] = '\0';
         }},
        {"job running", [](LauncherModel &x) { x.job_busy = 1; }},
        {"unusable bios",
         [](LauncherModel &x) {
             x.bios_offered = 1;
             x.bios_ok = 0;
         }},
        {"no file", [](LauncherModel &x) { x.file_chosen = 0; }},
    };
    for (const Case &c : spoilers) {
        // A new model for each case, or the damage done by one case would also refuse play in the
        // next.
        AccessorModel s;
        s.host.crc32_known = 1;
        LauncherModel &sm = s.build();
        choose(sm, 1);
        // Without this check a model that was unplayable for some other reason would let the
        // refusal below pass while proving nothing. ASSERT leaves the test at once if it fails.
        ASSERT_TRUE(pvs_can_play(&sm)) << c.name;
        c.spoil(sm);
        EXPECT_FALSE(pvs_can_play(&sm)) << c.name;
    }

    // This is still the first model with its verified file, so an enabled patch with a path and an
    // offered BIOS that is fine are the new conditions here.
    m.patch_offered = 1;
    m.prefs.patch_enabled = 1;
    std::strcpy(m.prefs.patch_path, "fix.ips");
    EXPECT_TRUE(pvs_can_play(&m));
    m.bios_offered = 1;
    m.bios_ok = 1;
    EXPECT_TRUE(pvs_can_play(&m));
}

// With nothing to verify against, any readable file may be played and
// generated from; with a CRC-32, SHA-1 texts, SHA-256 digests or known dumps
// only a verified one, whatever else the verification said.
TEST(ModelReadiness, PlayAndGenerateWantAVerifiedFileOnlyWithAReference)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    // Status 4 was refused in the test above, where a CRC-32 was known. Here the host gives no
    // reference, and the same status passes.
    for (int status : {0, 2, 4, 6}) {
        choose(m, status);
        EXPECT_TRUE(pvs_can_play(&m)) << status;
        EXPECT_TRUE(pvs_setup_can_generate(&m)) << status;
    }
    // The three reference tables are static because the lambdas below become plain function
    // pointers: they can capture nothing, but may still name static data. The host config also
    // keeps just pointers to them.
    static const char *const kSha1[] = {"0123456789abcdef0123456789abcdef01234567"};
    static const uint8_t kDigest[32] = {1};
    static const KnownDump kDumps[] = {{"Game (USA)", "", "", "DEADBEEF", 0, nullptr}};
    struct Ref {
        const char *name;
        void (*set)(LauncherHostConfig &);
    } refs[] = {
        {"crc32", [](LauncherHostConfig &h) { h.crc32_known = 1, h.expected_crc32 = 0x12345678; }},
        {"sha1", [](LauncherHostConfig &h) { h.sha1_hex_list = kSha1, h.sha1_count = 1; }},
        {"sha256", [](LauncherHostConfig &h) { h.sha256_digests = kDigest, h.sha256_count = 1; }},
        {"known dumps", [](LauncherHostConfig &h) { h.known_dumps = kDumps, h.known_dump_count = 1; }},
    };
    // The reference has to be in the host config before build() makes the model from it, so each
    // kind of reference gets its own fixture.
    for (const Ref &r : refs) {
        AccessorModel withref;
        r.set(withref.host);
        LauncherModel &w = withref.build();
        // Status 1 is left out of this list because it is the one that is accepted. The three
        // questions must agree in their refusal for each of the others.
        for (int status : {0, 2, 3, 4, 5, 6}) {
            choose(w, status);
            EXPECT_FALSE(pvs_rom_accepted(&w)) << r.name << " " << status;
            EXPECT_FALSE(pvs_can_play(&w)) << r.name << " " << status;
            EXPECT_FALSE(pvs_setup_can_generate(&w)) << r.name << " " << status;
        }
        // The file and its size stay as the last choose() left them, so the change from status 6
        // to 1 alone opens play and generation.
        w.verify_status = 1;
        EXPECT_TRUE(pvs_can_play(&w)) << r.name;
        EXPECT_TRUE(pvs_setup_can_generate(&w)) << r.name;
    }
}

// On this profile the verdict on the disc takes the place of the ROM verification: 0 and 3 refuse
// play, generation and mod editing, while 1 and 2 allow all three.
TEST(ModelReadiness, DiscConsoleNeedsAnAcceptedDisc)
{
    AccessorModel b;
    b.host.platform_name = "PLAYSTATION";
    b.host.crc32_known = 1;
    LauncherModel &m = b.build();
    // Status 0 with a known CRC-32 is refused on the default profile. It stays 0 throughout, so
    // what passes below passes because of the disc verdict.
    choose(m, 0, "game.cue");
    for (int verdict : {0, 3}) {
        m.disc_identity.verdict = verdict;
        EXPECT_FALSE(pvs_can_play(&m)) << verdict;
        EXPECT_FALSE(pvs_setup_can_generate(&m)) << verdict;
        EXPECT_FALSE(pvs_mods_editable(&m)) << verdict;
    }
    for (int verdict : {1, 2}) {
        m.disc_identity.verdict = verdict;
        EXPECT_TRUE(pvs_can_play(&m)) << verdict;
        EXPECT_TRUE(pvs_setup_can_generate(&m)) << verdict;
        EXPECT_TRUE(pvs_mods_editable(&m)) << verdict;
    }
    // The verdict is still 2 from the loop, which was enough to generate. Once netplay is
    // available, generation asks for tracks_ok as well.
    m.netplay_available = 1;
    m.disc_identity.tracks_ok = 0;
    EXPECT_FALSE(pvs_setup_can_generate(&m));
    m.disc_identity.tracks_ok = 1;
    EXPECT_TRUE(pvs_setup_can_generate(&m));
}

// Follows the setup flow from a refused call to an accepted one. Each block is set and lifted
// before the next, so every refusal has one cause.
TEST(ModelReadiness, SetupGenerateChecksThenClosesTheFlow)
{
    AccessorModel b;
    // Generating remembers the paths; the host keeps them here, so no
    // rom.cfg lands in the build folder for later tests to pick up.
    b.host.host_keeps_paths = 1;
    LauncherModel &m = b.build();
    m.setup_flow_open = 1;
    std::strcpy(m.job_title, "title");
    std::strcpy(m.job_message, "message");
    // No file is chosen yet, so the call is turned down and the flow stays open. The title and
    // message set above are there to show the clearing later on.
    pvs_setup_generate(&m);
    EXPECT_EQ(m.setup_flow_open, 1);
    choose(m, 4);
    // With no reference, status 4 would be enough to generate. setup_after_job adds a wait for
    // output_ready, which is why the first check refuses and the second passes.
    m.setup_after_job = 1;
    EXPECT_FALSE(pvs_setup_can_generate(&m));
    m.output_ready = 1;
    EXPECT_TRUE(pvs_setup_can_generate(&m));
    m.bios_offered = 1;
    m.bios_ok = 0;
    EXPECT_FALSE(pvs_setup_can_generate(&m));
    // The BIOS is put right before the job starts, so the next refusal comes from the running job.
    m.bios_ok = 1;
    m.job_busy = 1;
    EXPECT_FALSE(pvs_setup_can_generate(&m));
    m.job_busy = 0;
    // File, output, BIOS and idle job now all hold, so this call goes through: it closes the flow
    // and empties both job texts.
    pvs_setup_generate(&m);
    EXPECT_EQ(m.setup_flow_open, 0);
    EXPECT_STREQ(m.job_title, "");
    EXPECT_STREQ(m.job_message, "");
}

TEST(ModelReadiness, SetupGenerateWantsEveryDiscOfASet)
{
    // Neither path exists, so the entries of the set cannot meet the check by themselves and the
    // disc_path slots must be filled.
    static const DiscSetEntry kDiscs[] = {{1, "", "/nonexistent/disc1.cue"}, {2, "", "/nonexistent/disc2.cue"}};
    AccessorModel b;
    b.host.disc_set = kDiscs;
    b.host.disc_count = 2;
    LauncherModel &m = b.build();
    // Status 2 is enough without a reference, so it is the incomplete disc set that holds
    // generation back.
    choose(m, 2);
    EXPECT_FALSE(pvs_setup_can_generate(&m));
    // Two files that Linux provides to each process, so nothing has to be created. They are no
    // disc images: the check asks here for files that are there, not for their content.
    std::strcpy(m.disc_path[0], "/proc/self/status");
    std::strcpy(m.disc_path[1], "/proc/self/stat");
    EXPECT_TRUE(pvs_setup_can_generate(&m));
}

TEST(ModelReadiness, ModsEditableAndToolchainStep)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    // With no file chosen the mods can be edited on this profile, unlike on the disc console,
    // where an accepted disc is needed.
    EXPECT_TRUE(pvs_mods_editable(&m));
    m.job_busy = 1;
    EXPECT_FALSE(pvs_mods_editable(&m));
    m.job_busy = 0;
    // A requested disc restart locks the mods just as a running job does. The job is cleared
    // first, so the two are checked apart.
    m.disc_restart_request = 1;
    EXPECT_FALSE(pvs_mods_editable(&m));

    // The step counts as done before a toolchain is offered. From the next line on it is offered,
    // and something has to satisfy it.
    EXPECT_TRUE(pvs_toolchain_step_done(&m));
    m.toolchain_offered = 1;
    m.toolchain_auto_download = 0;
    m.toolchain_present = 0;
    EXPECT_FALSE(pvs_toolchain_step_done(&m));
    std::strcpy(m.toolchain_zip_path, "tools.zip");
    EXPECT_TRUE(pvs_toolchain_step_done(&m));
    // The zip path is emptied before the toolchain is marked present, which shows that either of
    // the two is enough alone.
    m.toolchain_zip_path[0] = '\0';
    m.toolchain_present = 1;
    EXPECT_TRUE(pvs_toolchain_step_done(&m));
    // A pending update opens the step again although a toolchain is present. Skipping answers it
    // by setting toolchain_keep_current and moving setup_step to 1.
    m.toolchain_update_available = 1;
    EXPECT_FALSE(pvs_toolchain_step_done(&m));
    pvs_toolchain_skip(&m);
    EXPECT_EQ(m.toolchain_keep_current, 1);
    EXPECT_EQ(m.setup_step, 1);
    // The three escaped bytes are the UTF-8 form of an em dash, written out so that the text does
    // not hang on the encoding of the source.
    EXPECT_STREQ(m.job_title, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
    EXPECT_TRUE(pvs_toolchain_step_done(&m));
    // A running job keeps the step open even when the current toolchain is to be kept.
    m.job_busy = 1;
    EXPECT_FALSE(pvs_toolchain_step_done(&m));
    m.job_busy = 0;
    m.toolchain_keep_current = 0;
    // The update is still pending and keep_current is back to 0, so the automatic download alone
    // makes the step done.
    m.toolchain_auto_download = 1;
    EXPECT_TRUE(pvs_toolchain_step_done(&m));

    // There is no toolchain to keep now, so skipping must leave both the keep flag and the step at
    // 0.
    m.toolchain_present = 0;
    m.toolchain_keep_current = 0;
    m.setup_step = 0;
    pvs_toolchain_skip(&m);
    EXPECT_EQ(m.toolchain_keep_current, 0);
    EXPECT_EQ(m.setup_step, 0);
}

// Both tables are indexed by verify_status, 0 to 6; entries 0 and 4 share a text. The disc texts
// differ from the ROM ones just by the host's media_word.
TEST(ModelFileTexts, VerifyStatusLabels)
{
    const char *rom[] = {"ROM not recognized", "ROM verified", "ROM not verified", "Wrong ROM",
                         "ROM not recognized", "Archive, not a ROM", "ROM unreadable"};
    const char *disc[] = {"Disc not recognized", "Disc verified", "Disc not verified", "Wrong Disc",
                          "Disc not recognized", "Archive, not a Disc", "Disc unreadable"};
    AccessorModel snes;
    LauncherModel &s = snes.build();
    AccessorModel psx;
    psx.host.media_word = "Disc";
    LauncherModel &p = psx.build();
    char text[64];
    // The return value is the number of characters written, without the terminator: "No ROM
    // loaded" has 13.
    EXPECT_EQ(pvs_verify_status_label(&s, text, sizeof text), 13);
    EXPECT_STREQ(text, "No ROM loaded");
    pvs_verify_status_label(&p, text, sizeof text);
    EXPECT_STREQ(text, "No Disc loaded");
    s.file_chosen = p.file_chosen = 1;
    for (int status = 0; status <= 6; status++) {
        s.verify_status = p.verify_status = status;
        int n = pvs_verify_status_label(&s, text, sizeof text);
        EXPECT_STREQ(text, rom[status]) << status;
        EXPECT_EQ(n, (int)std::strlen(rom[status]));
        pvs_verify_status_label(&p, text, sizeof text);
        EXPECT_STREQ(text, disc[status]) << status;
    }
    // A status beyond the table falls back to the text of status 0.
    s.verify_status = 9;
    pvs_verify_status_label(&s, text, sizeof text);
    EXPECT_STREQ(text, "ROM not recognized");
    // Five bytes hold four characters and the terminator, giving "ROM ". The result is 4, the
    // length really written, not the full length that snprintf would report.
    EXPECT_EQ(pvs_verify_status_label(&s, text, 5), 4);
    EXPECT_STREQ(text, "ROM ");
    EXPECT_EQ(pvs_verify_status_label(&s, nullptr, 5), 0);
}

TEST(ModelFileTexts, IdentificationSummaryOfAVerifiedFile)
{
    AccessorModel b;
    b.host.title = "Orvane";
    LauncherModel &m = b.build();
    char text[1024];
    // Hashes, dump name and message are still empty, so their lines are left out. The file line
    // stays and says "(none)".
    int empty = pvs_identification_summary(&m, text, sizeof text);
    EXPECT_STREQ(text, "Orvane: No ROM loaded\nFile: (none)\n");
    EXPECT_EQ(empty, (int)std::strlen(text));

    choose(m, 1, "/roms/orvane.sfc");
    std::strcpy(m.sha256_hex, "aa11");
    std::strcpy(m.sha1_hex, "bb22");
    std::strcpy(m.crc32_hex, "CC33DD44");
    std::strcpy(m.known_dump_name, "Orvane (USA)");
    int n = pvs_identification_summary(&m, text, sizeof text);
    EXPECT_STREQ(text, "Orvane: ROM verified\n"
                       "File: /roms/orvane.sfc\n"
                       "SHA-256: aa11\n"
                       "SHA-1: bb22\n"
                       "CRC32: CC33DD44\n"
                       "Identified as: Orvane (USA)\n");
    EXPECT_EQ(n, (int)std::strlen(text));
    // The message gets a line of its own after the dump name, and the newline is added by the
    // summary.
    std::strcpy(m.verify_message, "This is a verdict.");
    pvs_identification_summary(&m, text, sizeof text);
    EXPECT_NE(std::strstr(text, "Identified as: Orvane (USA)\nThis is a verdict.\n"), nullptr);

    // The first line takes 21 characters with its newline, so 24 bytes leave room for "Fi" and the
    // terminator: 23 characters in all.
    char small[24];
    EXPECT_EQ(pvs_identification_summary(&m, small, sizeof small), 23);
    EXPECT_STREQ(small, "Orvane: ROM verified\nFi");
    EXPECT_EQ(pvs_identification_summary(&m, nullptr, 10), 0);
    EXPECT_EQ(pvs_identification_summary(&m, small, 0), 0);
}

TEST(ModelFileTexts, SelectedFileAndVerified)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    EXPECT_STREQ(pvs_selected_file(&m), "");
    EXPECT_FALSE(pvs_file_verified(&m));
    choose(m, 1, "a.sfc");
    EXPECT_TRUE(pvs_file_verified(&m));
    EXPECT_STREQ(pvs_selected_file(&m), "a.sfc");
    // A patched image takes over as the selected file, while pvs_selected_path() goes on giving
    // the file the user chose.
    std::strcpy(m.patched_rom_path, "cache/patched.sfc");
    EXPECT_STREQ(pvs_selected_file(&m), "cache/patched.sfc");
    EXPECT_STREQ(pvs_selected_path(&m), "a.sfc");
}

// Rows shared between the test and the provider callbacks. They are static because the callbacks
// are lambdas without captures, converted to plain function pointers.
struct Features {
    static ModFeatureInfo rows[3];
    static int count;
};
ModFeatureInfo Features::rows[3];
int Features::count = 0;

// The name comes from a row that is both enabled and reserved. Row 0 is reserved only, row 1
// enabled only, and row 2 is both, so row 2 has to be the answer.
TEST(ModelFileTexts, ModNameForFile)
{
    testutil::FakeModProvider provider(false);
    AccessorModel b;
    LauncherModel &m = b.build();
    m.mod_provider = provider.table();
    EXPECT_EQ(pvs_mod_name_for_file(&m, "a.sfc"), nullptr);

    // Static rows outlive the test, so they are cleared before use; this also leaves every name
    // and flag not set below empty or 0.
    std::memset(Features::rows, 0, sizeof Features::rows);
    std::strcpy(Features::rows[0].feature_name, "Off feature");
    Features::rows[0].reserved = 1;
    std::strcpy(Features::rows[1].feature_name, "Plain feature");
    Features::rows[1].enabled = 1;
    // This row has no feature name yet, so its package id is given instead. Once "Frame pacing" is
    // filled in, that name is preferred.
    std::strcpy(Features::rows[2].package_id, "vsync.pack");
    Features::rows[2].enabled = 1;
    Features::rows[2].reserved = 1;
    Features::count = 3;
    provider.slots().feature_count = [](void *) { return Features::count; };
    // The count says 3 by now, but this test has not yet set a row getter, and the answer is still
    // null.
    EXPECT_EQ(pvs_mod_name_for_file(&m, "a.sfc"), nullptr);
    provider.slots().feature_get = [](void *, int32_t i, ModFeatureInfo *out) {
        if (i < 0 || i >= Features::count)
            return 0;
        *out = Features::rows[i];
        return 1;
    };
    const char *name = pvs_mod_name_for_file(&m, "a.sfc");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "vsync.pack");
    std::strcpy(Features::rows[2].feature_name, "Frame pacing");
    EXPECT_STREQ(pvs_mod_name_for_file(&m, "a.sfc"), "Frame pacing");
    // The row stays reserved; losing enabled is enough to drop its name.
    Features::rows[2].enabled = 0;
    EXPECT_EQ(pvs_mod_name_for_file(&m, "a.sfc"), nullptr);
    m.mod_provider = nullptr;
    EXPECT_EQ(pvs_mod_name_for_file(&m, "a.sfc"), nullptr);
}

// Follows the patch switch through its rules: not offered, no path, path set, off and on again,
// path removed, then cleared. The MSU-1 mark at the end uses the same model but none of the patch
// fields.
TEST(ModelPatchSwitch, PathToggleAndClear)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    // The patch is not offered yet, so the path is not taken.
    pvs_patch_set_path(&m, "fix.ips");
    EXPECT_STREQ(m.prefs.patch_path, "");
    m.patch_offered = 1;
    pvs_patch_toggle(&m);
    EXPECT_EQ(m.prefs.patch_enabled, 0);
    EXPECT_STREQ(m.patch_message, "Select a patch file first.");
    // Stands for an image made with an earlier patch. Setting a path must drop it, switch the
    // patch on and clear the message from the refused toggle.
    std::strcpy(m.patched_rom_path, "cache/x.sfc");
    pvs_patch_set_path(&m, "fix.ips");
    EXPECT_EQ(m.prefs.patch_enabled, 1);
    EXPECT_STREQ(m.patched_rom_path, "");
    EXPECT_STREQ(m.patch_message, "");
    // The last call emptied this path, so it is filled again to show that switching off drops the
    // patched image and its hash too.
    std::strcpy(m.patched_rom_path, "cache/x.sfc");
    std::strcpy(m.patched_sha1_hex, "abc");
    pvs_patch_toggle(&m);
    EXPECT_EQ(m.prefs.patch_enabled, 0);
    EXPECT_STREQ(m.patched_rom_path, "");
    EXPECT_STREQ(m.patched_sha1_hex, "");
    pvs_patch_toggle(&m);
    EXPECT_EQ(m.prefs.patch_enabled, 1);
    // A null path switches the patch off, as there is nothing left to apply.
    pvs_patch_set_path(&m, nullptr);
    EXPECT_EQ(m.prefs.patch_enabled, 0);

    pvs_patch_set_path(&m, "fix.ips");
    std::strcpy(m.prefs.launch_source_path, "src.sfc");
    std::strcpy(m.prefs.patched_sha1, "aa");
    std::strcpy(m.prefs.patched_crc32, "bb");
    // Clearing works even when the patch is no longer offered, unlike setting a path. It also
    // removes the stored source path and both hashes.
    m.patch_offered = 0;
    pvs_patch_clear(&m);
    EXPECT_EQ(m.prefs.patch_enabled, 0);
    EXPECT_STREQ(m.prefs.patch_path, "");
    EXPECT_STREQ(m.prefs.launch_source_path, "");
    EXPECT_STREQ(m.prefs.patched_sha1, "");
    EXPECT_STREQ(m.prefs.patched_crc32, "");

    // The mark moves from pending to done. With nothing pending this first call changes nothing,
    // and the second one turns pending 1, done 0 into pending 0, done 1.
    pvs_msu1_patch_done(&m);
    EXPECT_EQ(m.msu1_patch_done, 0);
    m.msu1_patch_pending = 1;
    pvs_msu1_patch_done(&m);
    EXPECT_EQ(m.msu1_patch_pending, 0);
    EXPECT_EQ(m.msu1_patch_done, 1);
}

} // namespace
