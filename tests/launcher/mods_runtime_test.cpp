// The Mods page over the real mod runtime: a package made by the zip tool is
// installed through the page's Install button, a feature is enabled with a
// click, PLAY commits and the runtime's state.toml holds the choice; a ROM
// of another game is refused on the Mods page.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"
#include "launcher/mod_files.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"
#include "launcher/play_prepare.h"
#include "mods/mods.h"
#include "mods_test_seam.h"
#include "model_accessors_fixture.h"
#include "test_util.h"
#include "ui_harness.h"

namespace fs = std::filesystem;

namespace {

std::string sha256_hex(const std::string &bytes)
{
    uint8_t d[32];
    sha256_digest(bytes.data(), bytes.size(), d);
    std::string out;
    char two[3];
    for (uint8_t b : d) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

struct Bench {
    uitest::ImGuiContextScope imgui;
    launchertest::AccessorModel model;
    LauncherTheme theme = pvs_theme_default();
    LauncherModel &m;
    Bench() : m(model.build()) {}
    void frame()
    {
        imgui.frame([&] {
            pvs_page_clear_drawn_controls();
            pvs_page_mods(&m, &theme);
        });
    }
    bool has(const std::string &label)
    {
        for (const PvsDrawnControl &d : pvs_page_drawn_controls())
            if (d.label == label)
                return true;
        return false;
    }
    bool click(const std::string &label)
    {
        frame();
        const PvsDrawnControl *c = nullptr;
        for (const PvsDrawnControl &d : pvs_page_drawn_controls())
            if (d.label == label)
                c = &d;
        if (!c)
            return false;
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent((c->min.x + c->max.x) / 2, (c->min.y + c->max.y) / 2);
        frame();
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
        io.AddMousePosEvent(-1000.0f, -1000.0f);
        frame();
        return true;
    }
};

} // namespace

TEST(ModsPageRuntime, InstallEnableCommitAndAnotherGamesRom)
{
    mods_test_reset();
    testutil::TempDir dir;
    const std::string rom_bytes(4096, '\x5a'), other_bytes(4096, '\x33');
    testutil::write_text(dir / "game.sfc", rom_bytes);
    testutil::write_text(dir / "other.sfc", other_bytes);
    const std::string target = "quorvex-usa", sha = sha256_hex(rom_bytes);
    fs::path src = dir / "src";
    fs::create_directories(src);
    testutil::write_text(src / "manifest.toml",
                         "format_version = 1\nid = \"c.pack\"\nversion = \"1.0.0\"\nname = \"C pack\"\n"
                         "[[target]]\ngame_id = \"" + target + "\"\nrom_sha256 = \"" + sha + "\"\n"
                         "[[feature]]\nid = \"music\"\nname = \"Music\"\n");
    fs::path archive = dir / "c.snesmod";
    auto zip = testutil::run_process({"zip", "-q", "-r", archive.string(), "."}, "", {}, src);
    ASSERT_EQ(zip.exit_code, 0) << zip.err;
    ASSERT_EQ(snes_mod_runtime_initialize_c((dir / "mods").c_str(), target.c_str(), sha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    const ModProviderTable *provider = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(provider, nullptr);

    Bench b;
    b.m.mod_provider = provider;
    std::vector<std::string> asked;
    PvsModDialogs dialogs;
    dialogs.open_file = [&](LauncherModel *, const std::string &title, const std::vector<std::string> &patterns,
                            const std::string &, PvsModDialogDone done) {
        asked.push_back(title + " " + (patterns.empty() ? "" : patterns[0]));
        done(archive.c_str());
    };
    pvs_page_mods_set_dialogs(dialogs);
    EXPECT_TRUE(b.click("Install .snesmod"));
    EXPECT_EQ(asked, (std::vector<std::string>{"Install Mod Package *.snesmod"}));
    EXPECT_STREQ(b.m.mods_status, "Package installed. Changes apply when you press PLAY.");
    EXPECT_TRUE(b.click("enabled:music")) << "the installed feature is listed";
    std::snprintf(b.m.file_path, sizeof b.m.file_path, "%s", (dir / "game.sfc").c_str());
    pvs_play_commit(&b.m);
    EXPECT_EQ(b.m.action, 1) << b.m.mods_status;
    std::string state = testutil::read_text(dir / "mods" / "state.toml");
    EXPECT_NE(state.find("package_id = \"c.pack\"\nid = \"music\"\nenabled = true\n"), std::string::npos) << state;

    // Another game's ROM: PLAY stays on the Mods page with the refusal.
    b.m.action = 0;
    b.m.page = 0;
    std::snprintf(b.m.file_path, sizeof b.m.file_path, "%s", (dir / "other.sfc").c_str());
    {
        ModPrepJob job;
        pvs_modprep_set_current(&job);
        pvs_play_commit(&b.m);
        pvs_modprep_set_current(nullptr);
    }
    EXPECT_EQ(b.m.action, 0);
    EXPECT_EQ(b.m.page, 4);
    EXPECT_STREQ(b.m.mods_status, "The selected ROM does not match this mod catalog target.");
    pvs_page_mods_set_dialogs({});
    mods_test_reset();
}

// A picked file is called verified only when the runtime's identity check
// ran and passed: a resource that declares only sha256 (which no check at
// pick time looks at) is "selected, not checked" even for a file of other
// content; a ROM resource (normalized_sha256) is verified for its dump and
// refused for another file.
TEST(ModsPageRuntime, OnlyACheckedFileIsCalledVerified)
{
    testutil::TempDir dir;
    const std::string rom_bytes(4096, '\x5a'), other_bytes(4096, '\x33');
    testutil::write_text(dir / "game.sfc", rom_bytes);
    testutil::write_text(dir / "other.sfc", other_bytes);
    const std::string target = "quorvex-usa", sha = sha256_hex(rom_bytes);
    struct Case {
        const char *name, *key, *picked, *status;
        bool accepted;
    } cases[] = {
        {"sha256 only, another file", "sha256", "other.sfc",
         "Original ROM selected, not checked. Changes apply on PLAY.", true},
        {"ROM check passed", "normalized_sha256", "game.sfc", "Original ROM verified. Changes apply on PLAY.", true},
        {"ROM check failed", "normalized_sha256", "other.sfc",
         "Original ROM not verified: Wrong ROM: select the original supported version", false},
    };
    for (const Case &c : cases) {
        mods_test_reset();
        fs::path mods = dir / (std::string("mods-") + c.key + "-" + c.picked);
        fs::path pack = mods / "packages" / "r.pack" / "1.0.0";
        fs::create_directories(pack);
        testutil::write_text(pack / "manifest.toml",
                             "format_version = 1\nid = \"r.pack\"\nversion = \"1.0.0\"\nname = \"R pack\"\n"
                             "[[target]]\ngame_id = \"" + target + "\"\nrom_sha256 = \"" + sha + "\"\n"
                             "[[feature]]\nid = \"base\"\nname = \"Base\"\n"
                             "[[resource]]\nfeature = \"base\"\nid = \"rom\"\nlabel = \"Original ROM\"\n" +
                                 c.key + " = \"" + sha + "\"\n");
        ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), target.c_str(), sha.c_str()), 1)
            << snes_mod_runtime_last_error_c();
        launchertest::AccessorModel model;
        LauncherModel &m = model.build();
        m.mod_provider = snes_mod_runtime_launcher_provider_c();
        ASSERT_NE(m.mod_provider, nullptr);
        ModResourceInfo r;
        ASSERT_TRUE(pvs_mods_read_resource(m.mod_provider, "r.pack", "base", 0, &r)) << c.name;
        const std::string picked = (dir / c.picked).string();
        PvsModDialogs dialogs;
        dialogs.open_file = [&](LauncherModel *, const std::string &, const std::vector<std::string> &,
                                const std::string &, PvsModDialogDone done) { done(picked.c_str()); };
        pvs_page_mods_set_dialogs(dialogs);
        bool accepted = !c.accepted;
        pvs_page_mods_pick_resource_path(&m, "r.pack", "base", r,
                                         [&](const char *, bool ok) { accepted = ok; });
        pvs_page_mods_set_dialogs({});
        EXPECT_STREQ(m.mods_status, c.status) << c.name;
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
    mods_test_reset();
}

namespace {

// A package folder written by hand, as a user or a broken copy leaves it.
void place_package(const fs::path &mods, const std::string &id, const std::string &version,
                   const std::string &manifest)
{
    fs::path folder = mods / "packages" / id / version;
    fs::create_directories(folder);
    testutil::write_text(folder / "manifest.toml", manifest);
}

std::string good_manifest(const std::string &id, const std::string &target, const std::string &sha)
{
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"Mended\"\n"
           "[[target]]\ngame_id = \"" + target + "\"\nrom_sha256 = \"" + sha + "\"\n"
           "[[feature]]\nid = \"mended\"\nname = \"Mended feature\"\n";
}

// A package archive (made by the zip tool) of the mended manifest for id,
// which the page's Install button then picks.
void pick_mended_archive(const testutil::TempDir &dir, const std::string &id, const std::string &target,
                         const std::string &sha)
{
    fs::path src = dir / "src";
    fs::create_directories(src);
    testutil::write_text(src / "manifest.toml", good_manifest(id, target, sha));
    fs::path archive = dir / (id + ".snesmod");
    auto zip = testutil::run_process({"zip", "-q", "-r", archive.string(), "."}, "", {}, src);
    EXPECT_EQ(zip.exit_code, 0) << zip.err;
    PvsModDialogs dialogs;
    dialogs.open_file = [archive](LauncherModel *, const std::string &, const std::vector<std::string> &,
                                  const std::string &, PvsModDialogDone done) { done(archive.c_str()); };
    pvs_page_mods_set_dialogs(dialogs);
}

} // namespace

// Every package the page lists can be removed from it: the folders the
// runtime could not load (a bad line, the engine's own id) each get a
// Remove under the load-failure header, whose confirmation deletes exactly
// that folder and leaves the loaded package alone.
TEST(ModsPageRuntime, APackageThatFailedToLoadIsRemovedFromThePage)
{
    mods_test_reset();
    testutil::TempDir dir;
    const std::string target = "quorvex-usa", sha = sha256_hex(std::string(4096, '\x5a'));
    const fs::path mods = dir / "mods";
    place_package(mods, "good.pack", "1.0.0", good_manifest("good.pack", target, sha));
    place_package(mods, "bad.pack", "1.0.0", "format_version = 1\nid = \"bad.pack\"\nthis line is wrong\n");
    place_package(mods, "orvane.diagnostics.coverage", "1.0.0",
                  good_manifest("orvane.diagnostics.coverage", target, sha));
    ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), target.c_str(), sha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    Bench b;
    b.m.mod_provider = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(b.m.mod_provider, nullptr);
    for (const char *folder : {"bad.pack 1.0.0", "orvane.diagnostics.coverage 1.0.0"}) {
        ASSERT_TRUE(b.click(std::string("remove-failed:") + folder)) << folder;
        ASSERT_TRUE(b.click("modal:Remove")) << folder;
        EXPECT_STREQ(b.m.mods_status, "") << folder;
    }
    EXPECT_FALSE(fs::exists(mods / "packages" / "bad.pack" / "1.0.0"));
    EXPECT_FALSE(fs::exists(mods / "packages" / "orvane.diagnostics.coverage" / "1.0.0"));
    EXPECT_TRUE(fs::exists(mods / "packages" / "good.pack" / "1.0.0" / "manifest.toml"));
    EXPECT_EQ(b.m.mod_provider->load_failure_count(nullptr), 0);
    b.frame();
    EXPECT_TRUE(b.has("enabled:mended")) << "the loaded package stays listed";
    mods_test_reset();
}

// A mended archive of the same id and version as a folder that failed to
// load replaces that folder through the page's Install button; a loaded
// version is still never replaced.
TEST(ModsPageRuntime, AMendedPackageReplacesTheFolderThatFailedToLoad)
{
    mods_test_reset();
    testutil::TempDir dir;
    const std::string target = "quorvex-usa", sha = sha256_hex(std::string(4096, '\x5a'));
    const fs::path mods = dir / "mods";
    place_package(mods, "bad.pack", "1.0.0", "format_version = 1\nid = \"bad.pack\"\nthis line is wrong\n");
    pick_mended_archive(dir, "bad.pack", target, sha);
    ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), target.c_str(), sha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    Bench b;
    b.m.mod_provider = snes_mod_runtime_launcher_provider_c();
    b.frame();
    EXPECT_TRUE(b.has("remove-failed:bad.pack 1.0.0"));
    ASSERT_TRUE(b.click("Install .snesmod"));
    EXPECT_STREQ(b.m.mods_status, "Package installed. Changes apply when you press PLAY.");
    EXPECT_EQ(testutil::read_text(mods / "packages" / "bad.pack" / "1.0.0" / "manifest.toml"),
              good_manifest("bad.pack", target, sha));
    b.frame();
    EXPECT_FALSE(b.has("remove-failed:bad.pack 1.0.0"));
    EXPECT_TRUE(b.has("enabled:mended"));
    ASSERT_TRUE(b.click("Install .snesmod"));
    EXPECT_STREQ(b.m.mods_status, "bad.pack 1.0.0 is already installed");
    pvs_page_mods_set_dialogs({});
    mods_test_reset();
}

// A loaded package whose id fills the record's 95 bytes, and beside it the
// user's old copy in a folder named that id and "-old" (its manifest names
// the id, so it fails to load). Remove on the failure row, confirmed,
// deletes exactly that folder: the loaded package keeps every file and
// stays listed.
TEST(ModsPageRuntime, RemoveOnAFailureRowDeletesItsFolderHoweverLongItsId)
{
    mods_test_reset();
    testutil::TempDir dir;
    const std::string target = "quorvex-usa", sha = sha256_hex(std::string(4096, '\x5a'));
    const fs::path mods = dir / "mods";
    const std::string id = "long." + std::string(90, 'a');
    ASSERT_EQ(id.size(), 95u);
    place_package(mods, id, "1.0.0", good_manifest(id, target, sha));
    testutil::write_text(mods / "packages" / id / "1.0.0" / "data.bin", "loaded data");
    place_package(mods, id + "-old", "1.0.0", good_manifest(id, target, sha));
    testutil::write_text(mods / "packages" / (id + "-old") / "1.0.0" / "notes.txt", "old notes");
    const std::map<std::string, std::string> loaded = testutil::tree_snapshot(mods / "packages" / id);
    ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), target.c_str(), sha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    Bench b;
    b.m.mod_provider = snes_mod_runtime_launcher_provider_c();
    ASSERT_EQ(b.m.mod_provider->load_failure_count(nullptr), 1);
    ModDiagnosticInfo d;
    ASSERT_EQ(b.m.mod_provider->load_failure_get(nullptr, 0, &d), 1);
    ASSERT_TRUE(b.click(std::string("remove-failed:") + d.related_package_id + " " + d.related_feature_id));
    ASSERT_TRUE(b.click("modal:Remove"));
    EXPECT_STREQ(b.m.mods_status, "");
    EXPECT_FALSE(fs::exists(mods / "packages" / (id + "-old")));
    ASSERT_TRUE(fs::exists(mods / "packages" / id));
    EXPECT_EQ(testutil::tree_snapshot(mods / "packages" / id), loaded);
    EXPECT_EQ(b.m.mod_provider->version_count(nullptr, id.c_str()), 1);
    EXPECT_EQ(b.m.mod_provider->load_failure_count(nullptr), 0);
    b.frame();
    EXPECT_TRUE(b.has("enabled:mended")) << "the loaded package stays listed";
    mods_test_reset();
}

// The page lists x.pack 1.0.0 as a package that failed to load. The user
// then moves that folder away, as the page's refusals advise, and puts their
// own folder there with a manifest and a work file. Installing x.pack 1.0.0
// through the page's Install button is refused with the folder named, and
// the user's folder and the moved one keep every file; whether the user's
// manifest loads makes no difference.
TEST(ModsPageRuntime, AnInstallLeavesAFolderPutInPlaceAfterThePageListedIt)
{
    const std::string target = "quorvex-usa", sha = sha256_hex(std::string(4096, '\x5a'));
    for (bool own_loads : {false, true}) {
        SCOPED_TRACE(own_loads ? "the user's manifest loads" : "the user's manifest fails");
        mods_test_reset();
        testutil::TempDir dir;
        const fs::path mods = dir / "mods", folder = mods / "packages" / "x.pack" / "1.0.0";
        place_package(mods, "x.pack", "1.0.0", "format_version = 1\nid = \"x.pack\"\nthis line is wrong\n");
        testutil::write_text(folder / "old.txt", "the old copy");
        pick_mended_archive(dir, "x.pack", target, sha);
        ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), target.c_str(), sha.c_str()), 1)
            << snes_mod_runtime_last_error_c();
        Bench b;
        b.m.mod_provider = snes_mod_runtime_launcher_provider_c();
        b.frame();
        ASSERT_TRUE(b.has("remove-failed:x.pack 1.0.0"));

        fs::rename(folder, dir / "x.pack-moved");
        place_package(mods, "x.pack", "1.0.0",
                      own_loads ? good_manifest("x.pack", target, sha) : "format_version = 1\nid = \"x.pack\"\n");
        testutil::write_text(folder / "work.txt", "the user's work");
        const std::map<std::string, std::string> own = testutil::tree_snapshot(folder);
        ASSERT_TRUE(b.click("Install .snesmod"));
        EXPECT_STREQ(b.m.mods_status, ("cannot install x.pack 1.0.0: " + folder.string() +
                                       " changed after the package list was read and is left as it is; move it "
                                       "away first")
                                          .c_str());
        EXPECT_EQ(testutil::tree_snapshot(folder), own);
        EXPECT_EQ(testutil::tree_snapshot(dir / "x.pack-moved"),
                  (std::map<std::string, std::string>{
                      {"manifest.toml", "file: format_version = 1\nid = \"x.pack\"\nthis line is wrong\n"},
                      {"old.txt", "file: the old copy"}}));
        pvs_page_mods_set_dialogs({});
    }
    mods_test_reset();
}

namespace {

// The page at a scroll position (set one frame, in force the next): the
// labels of the controls drawn with their top in the page's content
// coordinates (independent of the scroll).
std::map<std::string, float> controls_at(Bench &b, float scroll)
{
    b.imgui.frame([&] {
        ImGui::SetScrollY(scroll);
        pvs_page_mods(&b.m, &b.theme);
    });
    std::map<std::string, float> out;
    b.imgui.frame([&] {
        pvs_page_clear_drawn_controls();
        pvs_page_mods(&b.m, &b.theme);
        const float y = ImGui::GetScrollY() - ImGui::GetWindowPos().y;
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            out[c.label] = c.min.y + y;
    });
    return out;
}

int removes_drawn(const std::map<std::string, float> &controls)
{
    int n = 0;
    for (const auto &entry : controls)
        n += entry.first.rfind("remove-failed:", 0) == 0;
    return n;
}

} // namespace

// Thousands of package folders that failed to load: the page draws only the
// entries in view, as it does the other lists, while every entry keeps its
// place (one whose message and detail wrap over several lines included):
// each control sits at the same place in the page whichever entries above
// it were passed over, down to the tabs after the last entry. An entry
// scrolled to far down the list is removed from the page.
TEST(ModsPageRuntime, LoadFailuresAreDrawnOnlyWhereInViewAndKeepTheirPlaces)
{
    mods_test_reset();
    testutil::TempDir dir;
    const std::string target = "quorvex-usa", sha = sha256_hex(std::string(4096, '\x5a'));
    const fs::path mods = dir / "mods";
    const int count = 1500;
    for (int i = 0; i < count; i++) {
        char id[16];
        std::snprintf(id, sizeof id, "bad.%04d", i);
        // Every seventh name is long: its message and its detail wrap.
        std::string folder = id;
        if (i % 7 == 3)
            folder += "-" + std::string(180, 'w');
        place_package(mods, folder, "1.0.0", "format_version = 1\nid = \"" + folder + "\"\nthis line is wrong\n");
    }
    place_package(mods, "good.pack", "1.0.0", good_manifest("good.pack", target, sha));
    {
        testing::internal::CaptureStderr();
        ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), target.c_str(), sha.c_str()), 1)
            << snes_mod_runtime_last_error_c();
        testing::internal::GetCapturedStderr();
    }
    Bench b;
    b.m.mod_provider = snes_mod_runtime_launcher_provider_c();
    ASSERT_EQ(b.m.mod_provider->load_failure_count(nullptr), count);

    const std::map<std::string, float> top = controls_at(b, 0.0f);
    EXPECT_GT(removes_drawn(top), 0);
    EXPECT_LT(removes_drawn(top), 40) << "only the entries in view";

    // Two views half a window apart: the entries in both have one place.
    float max_scroll = 0.0f;
    b.imgui.frame([&] {
        pvs_page_mods(&b.m, &b.theme);
        max_scroll = ImGui::GetScrollMaxY();
    });
    ASSERT_GT(max_scroll, 20000.0f) << "the whole list keeps its height";
    for (float at : {0.3f * max_scroll, 0.7f * max_scroll, max_scroll - 300.0f}) {
        SCOPED_TRACE(at);
        const std::map<std::string, float> first = controls_at(b, at), second = controls_at(b, at + 300.0f);
        EXPECT_LT(removes_drawn(first), 40);
        int shared = 0;
        for (const auto &[label, y] : second) {
            auto same = first.find(label);
            if (same == first.end())
                continue;
            shared++;
            EXPECT_NEAR(same->second, y, 0.5f) << label;
        }
        EXPECT_GT(shared, 3);
    }
    const std::map<std::string, float> bottom = controls_at(b, max_scroll);
    EXPECT_TRUE(bottom.count("Features")) << "the tabs follow the last entry";
    EXPECT_TRUE(bottom.count("remove-failed:bad.1499 1.0.0"));

    // The last entry, drawn only down there, is removed from the page.
    ASSERT_TRUE(b.click("remove-failed:bad.1499 1.0.0"));
    ASSERT_TRUE(b.click("modal:Remove"));
    EXPECT_STREQ(b.m.mods_status, "");
    EXPECT_FALSE(fs::exists(mods / "packages" / "bad.1499"));
    EXPECT_TRUE(fs::exists(mods / "packages" / "bad.1498" / "1.0.0" / "manifest.toml"));
    EXPECT_EQ(b.m.mod_provider->load_failure_count(nullptr), count - 1);
    mods_test_reset();
}
