// The Mods page's operations without drawing: listing, search, order,
// folders and file URIs, the resource pickers and their prompt chain,
// installs, the commit at PLAY, Disable all with roll-back, the lobby's
// file needs and plan names, the integer editor's arithmetic and the
// author credit segments.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/mod_files.h"
#include "launcher/netplay/netplay_provider.h"
#include "launcher/pages/mods_page.h"
#include "mods_fake.h"
#include "model_accessors_fixture.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace modstest;

namespace {

// Answers the page's dialog requests from a queue and records them.
struct Dialogs {
    // One dialog the page asked for. kind is "file" or "folder", set by whichever callback was
    // used; a folder request has neither patterns nor a description, so both stay empty.
    struct Request {
        std::string kind, title, description;
        std::vector<std::string> patterns;
    };
    std::vector<Request> requests;
    // Taken from the front, one per request. They are plain pointers to string literals, so a
    // popped answer stays valid after its slot is erased.
    std::vector<const char *> answers;  // null: cancel
    // Both callbacks capture this and are handed to the page, so the object must stay where it is
    // while they are installed. Each one records the request before answering it, which keeps
    // requests in the order asked even when the answer opens another dialog.
    Dialogs()
    {
        PvsModDialogs d;
        d.open_file = [this](LauncherModel *, const std::string &title, const std::vector<std::string> &patterns,
                             const std::string &description, PvsModDialogDone done) {
            requests.push_back({"file", title, description, patterns});
            answer(done);
        };
        d.select_folder = [this](LauncherModel *, const std::string &title, PvsModDialogDone done) {
            requests.push_back({"folder", title, "", {}});
            answer(done);
        };
        pvs_page_mods_set_dialogs(d);
    }
    // Puts an empty set back, so that no callback holding a dead this pointer is left for the next
    // test.
    ~Dialogs() { pvs_page_mods_set_dialogs({}); }
    void answer(const PvsModDialogDone &done)
    {
        // With no answer queued, done is not called: the request is on record but its outcome
        // stays open. Tests that look only at the request rely on this.
        if (answers.empty())
            return;  // left pending
        const char *a = answers.front();
        // The answer has to leave the queue before done runs. In a prompt chain done can open the
        // next dialog at once and come back into answer(), which must then find the following
        // answer at the front.
        answers.erase(answers.begin());
        done(a);
    }
};

// A launcher model wired to a fake provider, new for each test. The order of the members matters:
// m refers to what model builds, and the constructor body takes the table from fake, so both must
// exist by then.
struct ModsBench {
    launchertest::AccessorModel model;
    FakeMods fake;
    LauncherModel &m;
    ModsBench() : m(model.build()) { m.mod_provider = fake.table(); }
};

// Builds a feature with fixed names, so that a test varies only maturity, the engine lock and the
// on state. The developer argument sets engine_locked; maturity is a separate matter.
ModFeatureInfo info(int maturity, bool developer, bool enabled)
{
    ModFeatureInfo f{};
    put(f.feature_name, "Widescreen");
    put(f.feature_id, "wide");
    put(f.package_id, "pkg");
    f.maturity = maturity;
    f.engine_locked = developer;
    f.enabled = enabled;
    return f;
}

} // namespace

TEST(ModFiles, FileUris)
{
    struct Case {
        const char *path, *uri;
    } cases[] = {
        {"/x", "file:///x"},
        {"/a b/c", "file:///a%20b/c"},
        {"/a//b/./c/../d", "file:///a/b/d"},
        {"\\\\srv\\share\\f", "file://srv/share/f"},
        {"//srv/share/f", "file://srv/share/f"},
        {"C:\\Games\\x y", "file:///C:/Games/x%20y"},
        {"/m\xc3\xbcsik/#1", "file:///m%C3%BCsik/%231"},
        {"/a:b", "file:///a%3Ab"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pvs_page_mods_file_uri(c.path), c.uri) << c.path;
}

TEST(ModFiles, FolderKindIsExact)
{
    // The match is on the whole word and on case: "Folder" and "DIRECTORY" do not count as
    // folders, and neither does an empty format.
    struct Case {
        const char *format;
        bool folder;
    } cases[] = {{"folder", true}, {"directory", true}, {"Folder", false}, {"DIRECTORY", false}, {"file", false},
                 {"", false}};
    for (const Case &c : cases) {
        ModResourceInfo r{};
        put(r.format, c.format);
        EXPECT_EQ(pvs_page_mods_resource_is_folder(r), c.folder) << c.format;
    }
}

TEST(ModFiles, FolderCheck)
{
    testutil::TempDir dir;
    fs::path folder = fs::path(dir.path()) / "pack dir";
    fs::create_directories(folder);
    fs::path file = fs::path(dir.path()) / "file.bin";
    std::ofstream(file) << "x";
    // A link to a directory must pass like the directory itself, so the check has to follow links.
    fs::path link = fs::path(dir.path()) / "link";
    fs::create_directory_symlink(folder, link);
    struct Case {
        std::string path;
        bool ok;
        std::string error;
    } cases[] = {
        {folder.string(), true, ""},
        {link.string(), true, ""},
        {file.string(), false, "The selected folder does not exist."},
        {(fs::path(dir.path()) / "missing").string(), false, "The selected folder does not exist."},
        {"", false, "No folder selected."},
    };
    for (const Case &c : cases) {
        // Starting from "stale" shows that both outputs are written on either outcome: success
        // empties the error, and failure empties the URI. A caller can therefore reuse its
        // strings.
        std::string uri = "stale", error = "stale";
        EXPECT_EQ(pvs_page_mods_check_folder(c.path.c_str(), &uri, &error), c.ok) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        // The URI is built from the path as given, so the link case expects the link's own path
        // and not that of its target.
        EXPECT_EQ(uri, c.ok ? pvs_page_mods_file_uri(c.path) : "") << c.path;
    }
    std::string uri, error;
    // A null path gets the same answer as an empty one.
    EXPECT_FALSE(pvs_page_mods_check_folder(nullptr, &uri, &error));
    EXPECT_EQ(error, "No folder selected.");
}

TEST(ModFiles, SearchFindsTagsNamesAndStateCaseBlind)
{
    // These differ in maturity: 1 is found by "experim" and 2 by "DEVELOP", though neither word is
    // in the names. The plain one gets a state text so that "attention" has something to hit.
    ModFeatureInfo exp = info(1, false, false), dev = info(2, false, false), plain = info(0, false, false);
    put(plain.state_text, "Needs attention");
    // The search text is split into words, and each must be found somewhere, in any order and as
    // part of a longer word: "screen wide" finds "Widescreen". "pkg wide" fails because the
    // package id "pkg" is not among the texts searched for a feature.
    struct Case {
        const char *search;
        const ModFeatureInfo *f;
        bool match;
    } cases[] = {
        {"experim", &exp, true},   {"experim", &plain, false}, {"DEVELOP", &dev, true}, {"develop", &exp, false},
        {"WIDESCREEN", &plain, true}, {"attention", &plain, true}, {"pkg wide", &plain, false},
        {"", &plain, true},        {"screen wide", &plain, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pvs_page_mods_feature_matches(c.search, *c.f), c.match) << c.search;
    ModPackageInfo p{};
    put(p.name, "Retro Pack");
    put(p.id, "retro");
    put(p.author, "Ann");
    // "pack retro" reverses the words of the name and still matches; the next search is met by the
    // author alone.
    EXPECT_TRUE(pvs_page_mods_package_matches("pack retro", p));
    EXPECT_TRUE(pvs_page_mods_package_matches("ANN", p));
    EXPECT_FALSE(pvs_page_mods_package_matches("bob", p));
}

TEST(ModFiles, FeatureOrderByGroupNamePackageId)
{
    // Fills only the four sort keys, in the order in which they are compared.
    auto entry = [](const char *group, const char *name, const char *pkg, const char *id) {
        PvsFeatureEntry e;
        put(e.info.group, group);
        put(e.info.feature_name, name);
        put(e.info.package_id, pkg);
        put(e.info.feature_id, id);
        return e;
    };
    // Each neighbouring pair is decided by one key: a and b by group, b and c by name, c and d by
    // package id, d and e by feature id. The empty group comes first even though a's name "Z" is
    // after "A".
    PvsFeatureEntry a = entry("", "Z", "p", "f"), b = entry("Audio", "A", "p", "f"), c = entry("Audio", "B", "p", "f"),
                    d = entry("Audio", "B", "q", "f"), e = entry("Audio", "B", "q", "g");
    EXPECT_TRUE(pvs_page_mods_feature_order(a, b));
    EXPECT_TRUE(pvs_page_mods_feature_order(b, c));
    EXPECT_TRUE(pvs_page_mods_feature_order(c, d));
    EXPECT_TRUE(pvs_page_mods_feature_order(d, e));
    // The order must be strict, false for the reversed pair and for an entry against itself,
    // because std::sort requires that of its comparison.
    EXPECT_FALSE(pvs_page_mods_feature_order(e, d));
    EXPECT_FALSE(pvs_page_mods_feature_order(e, e));
}

TEST(ModFiles, VisibilityAndAllowedPackages)
{
    FakeMods fake;
    // devpkg has nothing but an engine-locked feature, while mixed has one locked and one
    // ordinary. The difference decides which package survives the hide flag below.
    fake.features.push_back(feature("devpkg", "Dev", "probe", "Probe"));
    fake.features.back().info.engine_locked = 1;
    fake.features.push_back(feature("mixed", "Mixed", "a", "A"));
    fake.features.back().info.engine_locked = 1;
    fake.features.push_back(feature("mixed", "Mixed", "b", "B"));
    // p stays the same throughout; edits made through fake.slots() show up in the table it points
    // to.
    const ModProviderTable *p = fake.table();
    ModFeatureInfo dev_off = info(0, true, false), dev_on = info(0, true, true), normal = info(0, false, false);
    // Without the hide flag a developer feature is listed only while on.
    EXPECT_FALSE(pvs_page_mods_feature_hidden(p, dev_on));
    EXPECT_FALSE(pvs_page_mods_feature_visible(p, dev_off));
    EXPECT_TRUE(pvs_page_mods_feature_visible(p, dev_on));
    EXPECT_TRUE(pvs_page_mods_feature_visible(nullptr, dev_on));
    EXPECT_TRUE(pvs_page_mods_feature_visible(p, normal));
    // Both locked features are off and so not listed, which leaves mixed/b as the one counted.
    EXPECT_EQ(pvs_page_mods_visible_feature_count(p), 1);
    EXPECT_TRUE(pvs_page_mods_package_allowed(p, "devpkg"));
    // With the flag set, being on no longer saves a developer feature. A package drops out only
    // when it has features and all of them are hidden: mixed stays because of b, and a package
    // with no features stays too.
    fake.slots().flags.hide_developer_features = 1;
    EXPECT_TRUE(pvs_page_mods_feature_hidden(p, dev_on));
    EXPECT_FALSE(pvs_page_mods_feature_visible(p, dev_on));
    EXPECT_FALSE(pvs_page_mods_package_allowed(p, "devpkg"));
    EXPECT_TRUE(pvs_page_mods_package_allowed(p, "mixed"));
    EXPECT_TRUE(pvs_page_mods_package_allowed(p, "nofeatures"));
    EXPECT_TRUE(pvs_page_mods_package_allowed(nullptr, "devpkg"));
    // Without a way to read features nothing shows that a package is made up of hidden ones, so it
    // is allowed, and the visible count is zero.
    fake.slots().feature_get = nullptr;
    EXPECT_TRUE(pvs_page_mods_package_allowed(p, "devpkg"));
    EXPECT_EQ(pvs_page_mods_visible_feature_count(p), 0);
}

TEST(ModFiles, StoreErrorTakesTheProviderTextOrTheDefault)
{
    ModsBench b;
    b.fake.error = "Resolve the highlighted mod conflicts before Play.";
    pvs_page_mods_store_error(&b.m);
    EXPECT_STREQ(b.m.mods_status, "Resolve the highlighted mod conflicts before Play.");
    // An empty provider text counts as no text. Without the default the user would see a failed
    // action with a blank status line.
    b.fake.error = "";
    pvs_page_mods_store_error(&b.m);
    EXPECT_STREQ(b.m.mods_status, "The mod operation failed.");
    // The text is set but the slot that returns it is taken away, so the default must appear here
    // as well.
    b.fake.error = "x";
    b.fake.slots().error = nullptr;
    pvs_page_mods_store_error(&b.m);
    EXPECT_STREQ(b.m.mods_status, "The mod operation failed.");
}

TEST(ModFiles, ResourcePickerAsksByKindAndReportsAcceptance)
{
    ModsBench b;
    Dialogs d;
    b.fake.features.push_back(feature("p", "P", "f", "F"));
    // The label holds a control character, the pattern list an empty entry and the description a
    // line break. The dialog is expected to get cleaned copies: "Base ROM", two patterns and "N64
    // ROM".
    ModResourceInfo file = resource("rom", "Base \x01ROM", true, "file", "*.z64,,*.v64", "N64 ROM\n");
    ModResourceInfo folder = resource("pack", "Pack", false, "folder");
    b.fake.features.back().resources = {file, folder};
    std::vector<std::pair<std::string, bool>> seen;
    // A cancelled dialog passes a null path, which must not go into a std::string, so it is
    // recorded as "(null)".
    auto then = [&](const char *path, bool accepted) { seen.push_back({path ? path : "(null)", accepted}); };
    d.answers = {"/roms/a.z64"};
    pvs_page_mods_pick_resource_path(&b.m, "p", "f", file, then);
    ASSERT_EQ(d.requests.size(), 1u);
    EXPECT_EQ(d.requests[0].kind, "file");
    EXPECT_EQ(d.requests[0].title, "Base ROM");
    EXPECT_EQ(d.requests[0].patterns, (std::vector<std::string>{"*.z64", "*.v64"}));
    EXPECT_EQ(d.requests[0].description, "N64 ROM");
    // Only the dialog title is cleaned; the status line keeps the label as the provider gave it.
    EXPECT_STREQ(b.m.mods_status, "Base \x01ROM selected, not checked. Changes apply on PLAY.");
    d.answers = {nullptr};
    pvs_page_mods_pick_resource_path(&b.m, "p", "f", folder, then);
    EXPECT_EQ(d.requests[1].kind, "folder");
    EXPECT_EQ(d.requests[1].title, "Pack");
    // The provider now refuses the path. The completion still receives the path, with accepted
    // false, so a caller can tell a refusal from a cancel, where the path is null.
    b.fake.set_path_result = 0;
    d.answers = {"/elsewhere"};
    pvs_page_mods_pick_resource_path(&b.m, "p", "f", folder, then);
    EXPECT_STREQ(b.m.mods_status, "That file is not the expected one.");
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"/roms/a.z64", true}, {"(null)", false}, {"/elsewhere", false}}));
    // Two entries for three requests: the cancelled one did not reach the provider. The leading
    // number in a log entry is the provider slot that was called.
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"27 p f rom /roms/a.z64", "27 p f pack /elsewhere"}));
    // Without slot 27 nothing is asked.
    b.fake.slots().feature_resource_set_path = nullptr;
    pvs_page_mods_pick_resource_path(&b.m, "p", "f", folder, then);
    EXPECT_EQ(d.requests.size(), 3u);
}

TEST(ModFiles, StatusLineSaysWhatTheLastActionDid)
{
    ModsBench b;
    Dialogs d;
    LauncherTheme theme = pvs_theme_default();
    b.fake.features.push_back(feature("p", "P", "f", "F"));
    ModResourceInfo rom = resource("rom", "Original ROM", true, "file");
    b.fake.features.back().resources = {rom};
    put(b.fake.features.back().resources[0].path, "/roms/old.sfc"); // no prompt when turned on
    // The steps share one bench and run in order, so each starts with the message and the fake's
    // settings left by the one before. Moving a step can change what it proves.
    struct Step {
        const char *name;
        std::function<void()> act;
        std::string status;
        bool ok;
    } steps[] = {
        {"an install refused",
         [&] {
             b.fake.install_result = 0;
             d.answers = {"/downloads/bad.snesmod"};
             pvs_page_mods_request_install(&b.m);
         },
         "Bad package archive.", false},
        {"a feature turned on clears the old message",
         [&] { pvs_page_mods_feature_toggle(&b.m, &b.fake.features.back().info, true); }, "", false},
        {"a ROM stored but failing its check is not verified",
         [&] {
             // The path is accepted, but the check that follows reports a failure. The message
             // must then carry the reason and be shown as a warning, not as a success.
             b.fake.check_failure = "The checksum does not match.";
             d.answers = {"/roms/other.sfc"};
             pvs_page_mods_pick_resource_path(&b.m, "p", "f", rom, nullptr);
         },
         "Original ROM not verified: The checksum does not match.", false},
        {"a file that no check covers is selected, not checked",
         [&] {
             // With the failure text gone and no identity check switched on yet, the file counts
             // as chosen but unproven. That is still a success for the status colour, and only the
             // wording differs from "verified".
             b.fake.check_failure.clear();
             d.answers = {"/roms/any.sfc"};
             pvs_page_mods_pick_resource_path(&b.m, "p", "f", rom, nullptr);
         },
         "Original ROM selected, not checked. Changes apply on PLAY.", true},
        {"a ROM passing its check is verified",
         [&] {
             b.fake.identity_check = true;
             d.answers = {"/roms/stock.sfc"};
             pvs_page_mods_pick_resource_path(&b.m, "p", "f", rom, nullptr);
         },
         "Original ROM verified. Changes apply on PLAY.", true},
        {"an install accepted",
         [&] {
             b.fake.install_result = 1;
             d.answers = {"/downloads/good.snesmod"};
             pvs_page_mods_request_install(&b.m);
         },
         "Package installed. Changes apply when you press PLAY.", true},
        {"a cancelled install leaves nothing", [&] {
             // The message from the accepted install is still there at this point, so an empty
             // status shows that the request itself clears it.
             d.answers = {nullptr};
             pvs_page_mods_request_install(&b.m);
         },
         "", false},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(std::string(b.m.mods_status), s.status) << s.name;
        EXPECT_EQ(b.m.mods_status_ok != 0, s.ok) << s.name;
        // The colour follows mods_status_ok and not the text, so a message written without
        // updating the flag would appear in the wrong colour.
        EXPECT_EQ(pvs_mods_status_colour(&b.m, &theme), s.ok ? theme.ok : theme.warn) << s.name;
    }
}

TEST(ModFiles, RequiredFilePromptChain)
{
    // Each case is a run of dialog answers, whether the provider accepts a path, how many dialogs
    // that must lead to, and the last message. With "/a" and then a cancel, the disc is stored,
    // the save folder is asked for and dropped, and the message names the save folder. A refusal
    // ends the chain after one dialog.
    struct Case {
        std::vector<const char *> answers;
        int set_path_result;
        size_t requests;
        std::string status;
    } cases[] = {
        {{nullptr}, 1, 1, "Game disc not selected. Select it under Files before PLAY."},
        {{"/a", nullptr}, 1, 2, "Save folder not selected. Select it under Files before PLAY."},
        {{"/a", "/b"}, 1, 2, "Save folder selected, not checked. Changes apply on PLAY."},
        {{"/a"}, 0, 1, "That file is not the expected one."},
    };
    for (const Case &c : cases) {
        ModsBench b;
        Dialogs d;
        b.fake.features.push_back(feature("p", "P", "f", "F"));
        // Required but already given a path, so the chain must pass over it, just as it passes
        // over the optional "Extra".
        ModResourceInfo chosen = resource("opt", "Chosen", true);
        put(chosen.path, "/already");
        b.fake.features.back().resources = {resource("disc", "Game disc", true),
                                            resource("save", "Save folder", true, "directory"),
                                            resource("extra", "Extra", false), chosen};
        b.fake.set_path_result = c.set_path_result;
        d.answers = c.answers;
        pvs_page_mods_pick_missing_resource(&b.m, "p", "f", 0);
        // Stops the test before requests[0] is read, which would be out of bounds if no dialog had
        // opened.
        ASSERT_EQ(d.requests.size(), c.requests);
        EXPECT_EQ(d.requests[0].title, "Game disc");
        // The second resource has the format "directory", so the chain must choose the kind of
        // dialog anew for each resource.
        if (c.requests > 1) {
            EXPECT_EQ(d.requests[1].kind, "folder");
        }
        EXPECT_EQ(b.m.mods_status, c.status);
    }
}

TEST(ModFiles, InstallRequestAndCompletion)
{
    ModsBench b;
    Dialogs d;
    d.answers = {"/downloads/pack.snesmod"};
    pvs_page_mods_request_install(&b.m);
    ASSERT_EQ(d.requests.size(), 1u);
    EXPECT_EQ(d.requests[0].title, "Install Mod Package");
    EXPECT_EQ(d.requests[0].patterns, (std::vector<std::string>{"*.snesmod"}));
    EXPECT_EQ(d.requests[0].description, "Orvane mod package (.snesmod)");
    EXPECT_STREQ(b.m.mods_status, "Package installed. Changes apply when you press PLAY.");
    b.fake.install_result = 0;
    d.answers = {"/downloads/bad.snesmod"};
    pvs_page_mods_request_install(&b.m);
    EXPECT_STREQ(b.m.mods_status, "Bad package archive.");
    // Cleared by hand so that the old refusal cannot be mistaken for a message from the cancelled
    // request.
    b.m.mods_status[0] = '\0';
    d.answers = {nullptr};
    pvs_page_mods_request_install(&b.m);
    EXPECT_STREQ(b.m.mods_status, "");
    EXPECT_EQ(b.fake.log,
              (std::vector<std::string>{"7 /downloads/pack.snesmod", "7 /downloads/bad.snesmod"}));
    // Without slots 22 and 23 the launcher's own package kind.
    b.fake.slots().package_extension = nullptr;
    // One value is null and the other empty; both must fall back to the launcher's defaults. No
    // answer is queued, since only the request matters here.
    b.fake.slots().package_description = "";
    pvs_page_mods_request_install(&b.m);
    EXPECT_EQ(d.requests.back().patterns, (std::vector<std::string>{"*.ruridu"}));
    EXPECT_EQ(d.requests.back().description, "Cindral mod package (.ruridu)");
}

TEST(ModFiles, CommitUsesTheLaunchFileAndKeepsTheRefusal)
{
    ModsBench b;
    std::snprintf(b.m.file_path, sizeof b.m.file_path, "%s", "/roms/game.sfc");
    EXPECT_TRUE(pvs_page_mods_commit(&b.m));
    // Once a patched ROM path is set it takes the place of file_path. The log below shows both:
    // first the selected file, then the patched one.
    std::snprintf(b.m.patched_rom_path, sizeof b.m.patched_rom_path, "%s", "/cache/patched.sfc");
    b.fake.commit_result = 0;
    EXPECT_FALSE(pvs_page_mods_commit(&b.m));
    EXPECT_STREQ(b.m.mods_status, "The selected ROM does not match this mod catalog target.");
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"12 /roms/game.sfc", "12 /cache/patched.sfc"}));
    // Having nothing to commit counts as success, both for a null model and for a provider without
    // the slot, so PLAY is not held up when there is no mod support.
    EXPECT_TRUE(pvs_page_mods_commit(nullptr));
    b.fake.slots().commit = nullptr;
    EXPECT_TRUE(pvs_page_mods_commit(&b.m));
}

TEST(ModFiles, DisableAllRollsBackNewestFirst)
{
    ModsBench b;
    for (const char *id : {"a", "b", "c", "d"})
        b.fake.features.push_back(feature("p", "P", id, id, "", 0, true));
    b.fake.features.push_back(feature("p", "P", "off", "Off"));
    // The third enable call is refused, which is the one for c. The features a and b, already
    // turned off, are then turned back on as calls four and five, b first. d is not touched, and
    // the feature that was off from the start is neither turned off nor turned on.
    b.fake.fail_enable_call = 3;
    EXPECT_FALSE(pvs_page_mods_disable_all(&b.m));
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"18 p a 0", "18 p b 0", "18 p c 0", "18 p b 1", "18 p a 1"}));
    // The provider's reason for refusing c must outlast the roll-back calls that come after it.
    EXPECT_STREQ(b.m.mods_status, "Feature refused: c");
    for (const char *id : {"a", "b", "c", "d"})
        EXPECT_TRUE(b.fake.find_feature("p", id)->info.enabled) << id;
    b.fake.log.clear();
    b.fake.fail_enable_call = 0;
    EXPECT_TRUE(pvs_page_mods_disable_all(&b.m));
    // Four calls for five features: the one already off is skipped.
    EXPECT_EQ(b.fake.log.size(), 4u);
    EXPECT_STREQ(b.m.mods_status, "All mod features disabled. Changes apply on PLAY.");
    // Without the slot the operation fails, unlike commit, which succeeds when its slot is
    // missing.
    b.fake.slots().feature_enable = nullptr;
    EXPECT_FALSE(pvs_page_mods_disable_all(&b.m));
}

// A developer feature (engine locked) that the provider keeps on, because
// the engine decides it, is passed over: the player's features go off and
// nothing is rolled back.
TEST(ModFiles, DisableAllPassesOverADeveloperFeatureTheProviderKeepsOn)
{
    ModsBench b;
    b.fake.features.push_back(feature("p", "P", "a", "A", "", 0, true));
    b.fake.features.push_back(feature("engine", "Engine", "capture", "Capture", "", 0, true));
    b.fake.features.back().info.engine_locked = 1;
    b.fake.features.push_back(feature("p", "P", "b", "B", "", 0, true));
    // The second call is the one for the engine-locked feature. On an ordinary feature the same
    // refusal would turn "a" back on and stop before "b".
    b.fake.fail_enable_call = 2;
    EXPECT_TRUE(pvs_page_mods_disable_all(&b.m));
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"18 p a 0", "18 engine capture 0", "18 p b 0"}));
    EXPECT_STREQ(b.m.mods_status, "All mod features disabled. Changes apply on PLAY.");
    EXPECT_FALSE(b.fake.find_feature("p", "a")->info.enabled);
    EXPECT_TRUE(b.fake.find_feature("engine", "capture")->info.enabled);
    EXPECT_FALSE(b.fake.find_feature("p", "b")->info.enabled);
}

TEST(ModFiles, FeatureToggleChecksTheGatesAndStartsThePrompt)
{
    ModsBench b;
    Dialogs d;
    b.fake.features.push_back(feature("p", "P", "f", "F"));
    b.fake.features.back().resources = {resource("disc", "Game disc", true)};
    // A copy of the info, so it does not change when the fake updates its own feature.
    ModFeatureInfo f = b.fake.features.back().info;
    // The toggle succeeds although the dialog it opened is still unanswered: turning on does not
    // wait for the file.
    EXPECT_TRUE(pvs_page_mods_feature_toggle(&b.m, &f, true));
    ASSERT_EQ(d.requests.size(), 1u);
    EXPECT_EQ(d.requests[0].title, "Game disc");
    EXPECT_TRUE(pvs_page_mods_feature_toggle(&b.m, &f, false));
    EXPECT_EQ(d.requests.size(), 1u) << "turning off asks for nothing";
    // A running job closes the gate before the provider is asked, which is why the log ends with
    // two calls. The empty provider error then brings up the default text.
    b.m.job_busy = 1;
    b.fake.error = "";
    EXPECT_FALSE(pvs_page_mods_feature_toggle(&b.m, &f, true));
    EXPECT_STREQ(b.m.mods_status, "The mod operation failed.");
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"18 p f 1", "18 p f 0"}));
}

TEST(ModFiles, LobbyFileNeedsOneEntryPerLabel)
{
    ModsBench b;
    b.fake.features.push_back(feature("p", "P", "f1", "F1"));
    b.fake.features.back().resources = {resource("disc", "Game disc", true), resource("opt", "Extra", false)};
    b.fake.features.push_back(feature("p", "P", "f2", "F2"));
    ModResourceInfo done = resource("done", "Done file", true);
    done.satisfied = 1;
    // The label "Game disc" appears again under another resource id and must not be listed twice.
    // "Done file" is already satisfied and drops out, which leaves the folder as the only new
    // entry from f2.
    b.fake.features.back().resources = {resource("disc2", "Game disc", true), done,
                                        resource("pack", "Pack folder", true, "folder")};
    b.fake.features.push_back(feature("q", "Q", "g", "G"));
    b.fake.features.back().resources = {resource("other", "Other", true)};
    // Static because the provider callbacks are lambdas without captures and could not otherwise
    // reach it. Its contents would survive a repeated run, so it is filled afresh with assign()
    // each time.
    static std::vector<LobbyPlanItem> items;
    items.assign(3, LobbyPlanItem{});
    put(items[0].package_id, "p");
    put(items[0].package_name, "Plan P");
    items[0].installed = 1;
    // The empty entry between the commas must be skipped.
    put(items[0].feature_ids, "f1,,f2");
    put(items[1].package_id, "q");
    // The feature has a required file with no path, yet asks for nothing because the plan item is
    // not marked installed.
    put(items[1].feature_ids, "g");  // not installed
    // Marked installed, but the mod provider has no such package, so it must add nothing.
    put(items[2].package_id, "missing");
    items[2].installed = 1;
    NetplayProvider provider{};
    provider.lobby_plan_count = [](void *) { return int(items.size()); };
    provider.lobby_plan_get = [](void *, int32_t i, LobbyPlanItem *out) {
        if (i < 0 || size_t(i) >= items.size())
            return 0;
        *out = items[size_t(i)];
        return 1;
    };
    const NetplayProvider *np = &provider;
    std::vector<PvsRequiredFile> needs = pvs_page_mods_lobby_file_needs(&b.m, np);
    ASSERT_EQ(needs.size(), 2u);
    EXPECT_STREQ(needs[0].resource.label, "Game disc");
    // Of the two features sharing the label, the first in the plan keeps the entry.
    EXPECT_EQ(needs[0].feature_id, "f1");
    // The name comes from the plan item, not from the provider's own package name "P".
    EXPECT_EQ(needs[0].package_name, "Plan P");
    EXPECT_STREQ(needs[1].resource.label, "Pack folder");
    EXPECT_TRUE(pvs_page_mods_lobby_file_needs(&b.m, nullptr).empty());
    provider.lobby_plan_get = nullptr;
    EXPECT_TRUE(pvs_page_mods_lobby_file_needs(&b.m, np).empty());
}

TEST(ModFiles, PlanNames)
{
    ModsBench b;
    b.fake.features.push_back(feature("p", "P", "f1", "F1"));
    b.fake.features.back().resources = {resource("disc", "Game disc", true), resource("opt", "Extra", false),
                                        resource("pack", "Pack folder", true)};
    b.fake.features.push_back(feature("p", "P", "f2", "F2"));
    b.fake.features.back().resources = {resource("disc", "Game disc", true)};
    // Entries are split at ";" and each must have the form package/feature. The empty one and
    // "noslash" are dropped, and f1 gives the labels of its required resources without the
    // optional "Extra".
    EXPECT_EQ(pvs_page_mods_plan_names(&b.m, "p/f1;;noslash"), "Game disc, Pack folder");
    // The second "Game disc", from f2, is merged with the first. "p/bare" matches no known
    // feature, so its id stands in for a name.
    EXPECT_EQ(pvs_page_mods_plan_names(&b.m, "p/f1;p/f2;p/bare"), "Game disc, Pack folder, bare");
    EXPECT_EQ(pvs_page_mods_plan_names(&b.m, ""), "");
}

TEST(ModOptionEditors, IntegerArithmetic)
{
    // The value is first held to min..max, then set on a step counted from min: 12 is 9 above 3,
    // which holds two whole steps of 4, so 11 is sent; 200 becomes 100 and then 99. A step of 0
    // leaves the value alone. Over the full range the distance is 2^64-1, too large for int64_t,
    // so it must be worked out unsigned: 3 divides it and keeps the maximum, while 2 leaves one
    // over.
    struct Case {
        int64_t min, max, step, value, sent;
    } cases[] = {
        {3, 100, 4, 12, 11},
        {3, 100, 4, 200, 99},
        {3, 100, 4, -5, 3},
        {0, 10, 0, 7, 7},
        {INT64_MIN, INT64_MAX, 3, INT64_MAX, INT64_MAX},
        {INT64_MIN, INT64_MAX, 2, INT64_MAX, INT64_MAX - 1},
        {INT64_MIN, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX - 1},
        {INT64_MIN, 0, 10, INT64_MIN, INT64_MIN},
        {-10, 10, 7, 10, 4},
    };
    for (const Case &c : cases) {
        ModOptionInfo o{};
        o.min = c.min;
        o.max = c.max;
        o.step = c.step;
        EXPECT_EQ(pvs_page_mods_int_snap(o, c.value), c.sent) << c.min << ".." << c.max << " step " << c.step;
    }
    // Text that is not wholly a number, or is too large for 64 bits, gives min, but empty text
    // gives 0. Parsing does not hold the value to the range: -7 comes back as it is, although min
    // is 3.
    ModOptionInfo o{};
    o.min = 3;
    o.max = 100;
    EXPECT_EQ(pvs_page_mods_int_parse(o, "42"), 42);
    EXPECT_EQ(pvs_page_mods_int_parse(o, "42x"), 3);
    EXPECT_EQ(pvs_page_mods_int_parse(o, "99999999999999999999"), 3);
    EXPECT_EQ(pvs_page_mods_int_parse(o, ""), 0);
    EXPECT_EQ(pvs_page_mods_int_parse(o, "-7"), -7);
}

TEST(AuthorLine, Segments)
{
    auto links = [](std::vector<std::pair<const char *, const char *>> l) {
        std::vector<ModAuthorLink> out(l.size());
        for (size_t i = 0; i < l.size(); i++) {
            put(out[i].text, l[i].first);
            put(out[i].url, l[i].second);
        }
        return out;
    };
    // Writes links as [text->url] and plain text as (text), so the cut between segments shows. An
    // empty plain segment would appear as "()", so the empty author case proves that none is made.
    auto text = [](const std::vector<PvsAuthorSegment> &s) {
        std::string out;
        for (const PvsAuthorSegment &x : s)
            out += x.link ? "[" + x.text + "->" + x.url + "]" : "(" + x.text + ")";
        return out;
    };
    // The place in the author text decides first, so Ann is linked before Bob although Bob is
    // listed first. Where two entries fit at the same place, the earlier in the list wins: "Bo"
    // before "Bob" leaves a plain "b" behind. An entry with an empty address makes no link, and a
    // repeated name is linked each time.
    struct Case {
        const char *author;
        std::vector<std::pair<const char *, const char *>> links;
        const char *want;
    } cases[] = {
        {"Ann and Bob", {{"Bob", "https://b"}, {"Ann", "https://a"}}, "[Ann->https://a]( and )[Bob->https://b]"},
        {"Bob", {{"Bo", "https://1"}, {"Bob", "https://2"}}, "[Bo->https://1](b)"},
        {"Bob", {{"Bob", "https://2"}, {"Bo", "https://1"}}, "[Bob->https://2]"},
        {"Team Bobby", {{"Bobby", "https://y"}, {"Team", ""}}, "(Team )[Bobby->https://y]"},
        {"nobody", {{"Ann", "https://a"}}, "(nobody)"},
        {"Ann, Ann", {{"Ann", "https://a"}}, "[Ann->https://a](, )[Ann->https://a]"},
        {"", {{"Ann", "https://a"}}, ""},
    };
    for (const Case &c : cases) {
        std::vector<ModAuthorLink> l = links(c.links);
        EXPECT_EQ(text(pvs_page_mods_author_segments(c.author, l.data(), int(l.size()))), c.want) << c.author;
    }
}

TEST(AuthorLine, OnlyWebAddressesAreLinks)
{
    // Only http and https pass, in any letter case, and something must follow the slashes. A space
    // anywhere in the address rules it out, and null is refused like empty text.
    struct Case {
        const char *url;
        bool allowed;
    } cases[] = {{"https://example.com", true}, {"HTTP://x.org/a", true}, {"https://", false},
                 {"file:///etc/passwd", false},  {"javascript:x", false},  {"ms-settings:", false},
                 {"https://a b", false},         {"", false},              {nullptr, false}};
    for (const Case &c : cases)
        EXPECT_EQ(pvs_page_mods_link_allowed(c.url), c.allowed) << (c.url ? c.url : "(null)");
}
