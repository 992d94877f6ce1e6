// "state.toml": the writer's fixed layout and escapes, a byte-identical round
// trip, the lenient reader, publish failures that keep the old file, a
// whole temporary file taken when the state file is missing, and which of a
// state file and a whole temporary file beside it is read, by their times
// or, when those tie, by what is in them.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "failing_rename.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

class StateFile : public ModsTest {
protected:
    fs::path mods = dir / "mods";

    // Reads text as "state.toml" into the runtime's manager.
    ModsManager &read(const std::string &text)
    {
        fs::create_directories(mods);
        testutil::write_text(mods / "state.toml", text);
        ModsManager &m = mods_context();
        m.mods_folder = mods;
        std::string error;
        EXPECT_TRUE(mods_read_state(m, &error)) << error;
        return m;
    }
};

ModsManager sample_choices()
{
    ModsManager m;
    m.shared_resource_paths["shared.rom"] = "/roms/base \"one\".z64";
    m.shared_resource_paths["a.key"] = "C:\\games\\tab\there";
    PackageSelection &b = m.selections["b.pack"];
    b.selected_version = "2.0.0";
    FeatureSelection &f = b.features["music"];
    f.enabled = true;
    f.explicitly_set = true;
    f.option_values["volume"] = "line\nfeed\r";
    f.option_values["mode"] = "x";
    f.resource_paths["track"] = "/music/t.pcm";
    f.resource_paths["empty"] = "";
    FeatureSelection &g = b.features["extra"];
    g.enabled = false;
    g.evaluated = true;
    m.selections["a.pack"].selected_version = "1.0.0";
    return m;
}

const char *kSampleText = "format_version = 1\n"
                          "\n[[shared_resource]]\nid = \"a.key\"\npath = \"C:\\\\games\\\\tab\\there\"\n"
                          "\n[[shared_resource]]\nid = \"shared.rom\"\npath = \"/roms/base \\\"one\\\".z64\"\n"
                          "\n[[package]]\nid = \"a.pack\"\nversion = \"1.0.0\"\n"
                          "\n[[package]]\nid = \"b.pack\"\nversion = \"2.0.0\"\n"
                          "\n[[feature]]\npackage_id = \"b.pack\"\nid = \"extra\"\nenabled = false\n"
                          "\n[[feature]]\npackage_id = \"b.pack\"\nid = \"music\"\nenabled = true\n"
                          "\n[feature.values]\nmode = \"x\"\nvolume = \"line\\nfeed\\r\"\n"
                          "\n[[resource]]\npackage_id = \"b.pack\"\nfeature_id = \"music\"\nid = \"track\"\n"
                          "path = \"/music/t.pcm\"\n"
                          "\n# end of mod state\n";

TEST_F(StateFile, FixedLayoutAndByteIdenticalRoundTrip)
{
    ModsManager first = sample_choices();
    first.mods_folder = mods / "deep" / "er";
    std::string error;
    ASSERT_TRUE(mods_write_state(first, &error)) << error;
    std::string written = testutil::read_text(first.mods_folder / "state.toml");
    EXPECT_EQ(written, kSampleText);
    EXPECT_FALSE(fs::exists(first.mods_folder / "state.toml.tmp"));

    ModsManager second;
    second.mods_folder = first.mods_folder;
    ASSERT_TRUE(mods_read_state(second, &error)) << error;
    EXPECT_EQ(second.shared_resource_paths, first.shared_resource_paths);
    const FeatureSelection &music = second.selections["b.pack"].features["music"];
    EXPECT_EQ(music.option_values, first.selections["b.pack"].features["music"].option_values);
    EXPECT_EQ(music.resource_paths.at("track"), "/music/t.pcm");
    EXPECT_TRUE(second.selections["b.pack"].features["extra"].explicitly_set);
    second.mods_folder = mods / "again";
    ASSERT_TRUE(mods_write_state(second, &error)) << error;
    EXPECT_EQ(testutil::read_text(second.mods_folder / "state.toml"), written);
}

TEST_F(StateFile, UnevaluatedSelectionHasNoEnabledLine)
{
    ModsManager m;
    m.mods_folder = mods;
    m.selections["p"].features["f"].resource_paths["r"] = "/x";
    EXPECT_EQ(mods_state_text(m), "format_version = 1\n\n[[package]]\nid = \"p\"\nversion = \"\"\n"
                                  "\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\n"
                                  "\n[[resource]]\npackage_id = \"p\"\nfeature_id = \"f\"\nid = \"r\"\npath = \"/x\"\n"
                                  "\n# end of mod state\n");
}

TEST_F(StateFile, ReaderIsLenient)
{
    ModsManager &m = read("# hand edited\nformat_version = 7\nid = \"before.any\"\n"
                          "[feature.values]\nx = \"ignored\"\n"
                          "[[package]]\nid = \"p\"\nversion = \"3\"\nunknown = 1\n"
                          "[[feature]]\npackage_id = \"p\"\nid = \"quoted\"\nenabled = \"true\"\n"
                          "[[feature]]\npackage_id = \"p\"\nid = \"on\"\nenabled = true # yes\n"
                          "[unknown.header]\nenabled = false\n"
                          "[feature.values]\nspeed = \"3\"\nbad = 4\n"
                          "[[resource]]\nid = \"no.package\"\npath = \"/lost\"\n"
                          "[[shared_resource]]\npath = \"/no/id\"\nid = \"k\"\npath = \"/k\"\n"
                          "no equals sign here\n");
    ASSERT_EQ(m.selections.size(), 1u);
    const PackageSelection &p = m.selections.at("p");
    EXPECT_EQ(p.selected_version, "3");
    EXPECT_FALSE(p.features.at("quoted").explicitly_set) << "a quoted enabled is ignored";
    const FeatureSelection &on = p.features.at("on");
    EXPECT_TRUE(on.explicitly_set);
    EXPECT_FALSE(on.enabled) << "an unknown header leaves the previous section in force";
    EXPECT_EQ(on.option_values, (std::map<std::string, std::string>{{"speed", "3"}}));
    EXPECT_EQ(m.shared_resource_paths, (std::map<std::string, std::string>{{"k", "/k"}}));

    ModsManager &only = read("format_version = 1\n");
    EXPECT_TRUE(only.selections.empty());
    EXPECT_TRUE(only.shared_resource_paths.empty());
}

TEST_F(StateFile, NoFileMeansNoChoicesAndDefaultsApply)
{
    InstalledPackages store;
    add(store, package("a.pack", {{"on", "On", {}, {}, true}, {"off", "Off"}}));
    mods_context().selections["stale"].selected_version = "1";
    start(store);
    EXPECT_TRUE(on("a.pack", "on"));
    EXPECT_FALSE(on("a.pack", "off"));
    EXPECT_EQ(mods_context().selections.count("stale"), 0u);
}

TEST_F(StateFile, ResourceWithoutFeatureGoesToTheDeclaringFeature)
{
    InstalledPackages store;
    PackageManifest p = package("a.pack", {{"first", "First"}, {"second", "Second"}, {"third", "Third"}});
    for (const char *feature : {"second", "third"}) {
        ManifestResource r;
        r.feature = feature;
        r.id = "rom";
        r.label = "ROM";
        p.resources.push_back(r);
    }
    add(store, p);
    fs::create_directories(mods);
    testutil::write_text(mods / "state.toml", "[[package]]\nid = \"a.pack\"\nversion = \"1.0.0\"\n"
                                              "[[resource]]\npackage_id = \"a.pack\"\nid = \"rom\"\npath = \"/r.z64\"\n");
    start(store);
    const auto &features = mods_context().selections.at("a.pack").features;
    ASSERT_EQ(features.count("second"), 1u);
    EXPECT_EQ(features.at("second").resource_paths.at("rom"), "/r.z64");
    EXPECT_FALSE(features.at("second").explicitly_set);
}

TEST_F(StateFile, CommitRecordsEveryFeatureAndKeepsItAcrossDefaults)
{
    InstalledPackages store;
    add(store, package("a.pack", {{"on", "On", {}, {}, true}, {"off", "Off"}}));
    start(store);
    std::string error;
    ASSERT_TRUE(mods_commit_plan("", &error)) << error;
    std::string text = testutil::read_text(mods / "state.toml");
    EXPECT_NE(text.find("package_id = \"a.pack\"\nid = \"off\"\nenabled = false\n"), std::string::npos) << text;
    EXPECT_NE(text.find("package_id = \"a.pack\"\nid = \"on\"\nenabled = true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("id = \"capture\"\nenabled = false\n"), std::string::npos) << text;

    // A later manifest flips the defaults; the recorded states stay.
    InstalledPackages later;
    add(later, package("a.pack", {{"on", "On"}, {"off", "Off", {}, {}, true}}));
    mods_test_reset();
    start(later);
    EXPECT_TRUE(on("a.pack", "on"));
    EXPECT_FALSE(on("a.pack", "off"));
}

// A publish that fails twice, as on a disk that refuses the rename: the old
// file is never deleted to make room, so the choices it holds survive; the
// new text waits in the temporary file.
TEST_F(StateFile, APublishThatFailsTwiceKeepsTheOldFile)
{
    fs::create_directories(mods);
    testutil::write_text(mods / "state.toml", "format_version = 1\n\n[[package]]\nid = \"old\"\nversion = \"1\"\n");
    ModsManager m = sample_choices();
    m.mods_folder = mods;
    std::string error;
    testutil::failing_renames = 2;
    EXPECT_FALSE(mods_write_state(m, &error));
    EXPECT_EQ(testutil::failing_renames, 0) << "tried twice";
    EXPECT_EQ(error, "cannot publish mod state: Input/output error");
    EXPECT_EQ(testutil::read_text(mods / "state.toml"),
              "format_version = 1\n\n[[package]]\nid = \"old\"\nversion = \"1\"\n");
    EXPECT_EQ(testutil::read_text(mods / "state.toml.tmp"), kSampleText);

    // One failure: the second try publishes.
    testutil::failing_renames = 1;
    EXPECT_TRUE(mods_write_state(m, &error)) << error;
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), kSampleText);
    EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));
}

// With "state.toml" gone and the last publish waiting in a whole
// "state.toml.tmp", start-up takes that file: it becomes "state.toml".
TEST_F(StateFile, AWholeTemporaryFileStandsInForAMissingStateFile)
{
    fs::create_directories(mods);
    testutil::write_text(mods / "state.toml.tmp", kSampleText);
    ModsManager m;
    m.mods_folder = mods;
    std::string error;
    StderrCapture err;
    ASSERT_TRUE(mods_read_state(m, &error)) << error;
    EXPECT_EQ(err.text(), "mods: state.toml was missing; the mod choices come from state.toml.tmp\n");
    EXPECT_EQ(m.selections.at("b.pack").selected_version, "2.0.0");
    EXPECT_EQ(m.selections.at("b.pack").features.at("music").option_values.at("volume"), "line\nfeed\r");
    EXPECT_EQ(m.shared_resource_paths.at("shared.rom"), "/roms/base \"one\".z64");
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), kSampleText);
    EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));

}

// The publish of a commit fails (both renames), as on a disk that refuses
// the rename: the whole temporary file holds the user's last choice, newer
// than the state file beside it. The next start takes it in place of the
// state file; a whole temporary file older than a state file that changed
// after it (put back by hand) is kept aside, and the state file is read.
TEST_F(StateFile, AWholeTemporaryFileLeftByAFailedPublishIsTakenAtTheNextStart)
{
    fs::create_directories(mods);
    const std::string older = "format_version = 1\n\n[[package]]\nid = \"old\"\nversion = \"1\"\n\n# end of mod state\n";
    testutil::write_text(mods / "state.toml", older);
    fs::last_write_time(mods / "state.toml", fs::last_write_time(mods / "state.toml") - std::chrono::hours(1));
    ModsManager m = sample_choices();
    m.mods_folder = mods;
    std::string error;
    testutil::failing_renames = 2;
    EXPECT_FALSE(mods_write_state(m, &error));
    ASSERT_EQ(testutil::read_text(mods / "state.toml"), older);

    ModsManager next;
    next.mods_folder = mods;
    {
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(next, &error)) << error;
        EXPECT_EQ(err.text(), "mods: state.toml.tmp holds the last mod choices, which never took the place of "
                              "state.toml; the mod choices come from state.toml.tmp\n");
    }
    EXPECT_EQ(next.selections.count("old"), 0u);
    EXPECT_EQ(next.selections.at("b.pack").selected_version, "2.0.0");
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), kSampleText);
    EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));

    // The user puts an older state file back after the temporary file was
    // written: the state file is newer, and the temporary file is kept.
    testutil::write_text(mods / "state.toml.tmp", kSampleText);
    fs::last_write_time(mods / "state.toml.tmp", fs::last_write_time(mods / "state.toml") - std::chrono::hours(1));
    testutil::write_text(mods / "state.toml", older);
    {
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(next, &error)) << error;
        EXPECT_EQ(err.text(), "mods: state.toml.tmp holds mod choices that state.toml, changed after them, "
                              "replaces; the mod choices come from state.toml and the older ones are kept as "
                              "state.toml.superseded\n");
    }
    EXPECT_EQ(next.selections.count("b.pack"), 0u);
    EXPECT_EQ(next.selections.at("old").selected_version, "1");
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), older);
    EXPECT_EQ(testutil::read_text(mods / "state.toml.superseded"), kSampleText);
    EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));
}

// A whole temporary file and a state file beside it: the later one is read
// and the other kept aside as state.toml.superseded, by their times, and,
// when the times tie (a coarse clock puts two writes within one tick), by
// what is in them. This program writes the state file only through the
// temporary file, and each commit makes the temporary file anew, so a whole
// state file (or an empty one) is the earlier of the two; one without the
// closing line was written by someone else (edited by hand), and is taken.
// Whichever holds the later choices, the other's bytes stay: in the
// state file, in a copy kept aside, or alike in both.
TEST_F(StateFile, WhenTheTimesTieWhatIsInTheFilesDecidesWhichIsRead)
{
    const std::string whole = "format_version = 1\n\n[[package]]\nid = \"old\"\nversion = \"1\"\n\n# end of mod state\n";
    const std::string hand = "format_version = 1\n\n[[package]]\nid = \"hand\"\nversion = \"3\"\n";
    const std::string unclosed = "mods: state.toml does not end with the closing line (cut short, edited by hand, or "
                                 "written by an older version); its mod choices are read as far as they go, and a "
                                 "copy is kept as state.toml.incomplete\n";
    const std::string tie_taken = "mods: state.toml.tmp and state.toml bear the same time; state.toml.tmp holds the "
                                  "last mod choices (this program never writes state.toml after it), so the mod "
                                  "choices come from state.toml.tmp, and ";
    const std::string tie_kept = "mods: state.toml.tmp and state.toml bear the same time, and state.toml was not "
                                 "written by this program (it does not end with the closing line), so it is taken as "
                                 "the later; the mod choices come from state.toml and those of state.toml.tmp are kept "
                                 "as state.toml.superseded\n";
    const std::string taken = "mods: state.toml.tmp holds the last mod choices, which never took the place of "
                              "state.toml; the mod choices come from state.toml.tmp\n";
    const std::string newer = "mods: state.toml.tmp holds mod choices that state.toml, changed after them, replaces; "
                              "the mod choices come from state.toml and the older ones are kept as "
                              "state.toml.superseded\n";
    enum When { older, same, later };
    const struct {
        const char *name;
        std::string state; // what state.toml holds; the temporary file holds kSampleText
        When when;         // state.toml's time against the temporary file's
        const char *read;  // the package whose choice is read
        std::string after; // state.toml afterwards
        std::string superseded; // state.toml.superseded afterwards ("" for none)
        std::string err;
    } cases[] = {
        {"a whole state file of the same time", whole, same, "b.pack", kSampleText, whole,
         tie_taken + "the earlier ones of state.toml are kept as state.toml.superseded\n"},
        {"a state file edited by hand of the same time", hand, same, "hand", hand, kSampleText, unclosed + tie_kept},
        {"a state file of the same time and bytes", kSampleText, same, "b.pack", kSampleText, "",
         tie_taken + "state.toml holds the same, so nothing of it needs keeping\n"},
        {"an empty state file of the same time", "", same, "b.pack", kSampleText, "",
         tie_taken + "state.toml is empty, so nothing of it needs keeping\n"},
        {"an older whole state file", whole, older, "b.pack", kSampleText, "", taken},
        {"an older state file edited by hand", hand, older, "b.pack", kSampleText, "", unclosed + taken},
        {"a newer whole state file", whole, later, "old", whole, kSampleText, newer},
        {"a newer state file edited by hand", hand, later, "hand", hand, kSampleText, unclosed + newer},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("mods-" + std::to_string(n++));
        fs::create_directories(folder);
        testutil::write_text(folder / "state.toml", c.state);
        testutil::write_text(folder / "state.toml.tmp", kSampleText);
        const struct timespec tmp_time = {1700000000, 0};
        const struct timespec state_time = {tmp_time.tv_sec + (c.when == older ? -3600 : c.when == later ? 3600 : 0),
                                            0};
        const struct timespec tmp_times[2] = {tmp_time, tmp_time}, state_times[2] = {state_time, state_time};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder / "state.toml.tmp").c_str(), tmp_times, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, (folder / "state.toml").c_str(), state_times, 0), 0);
        ModsManager m;
        m.mods_folder = folder;
        std::string error;
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(m, &error)) << error;
        EXPECT_EQ(err.text(), c.err);
        EXPECT_EQ(m.selections.size(), std::string(c.read) == "b.pack" ? 2u : 1u);
        EXPECT_EQ(m.selections.count(c.read), 1u);
        // What a file holds, or that there is none.
        const auto held = [&folder](const char *name) {
            return fs::exists(folder / name) ? testutil::read_text(folder / name) : std::string("(no file)");
        };
        EXPECT_EQ(held("state.toml"), c.after);
        EXPECT_EQ(held("state.toml.tmp"), "(no file)");
        EXPECT_EQ(held("state.toml.superseded"), c.superseded.empty() ? "(no file)" : c.superseded);
        EXPECT_EQ(held("state.toml.incomplete"), c.state == hand ? hand : "(no file)");
    }
}

// The whole text with a section after the closing line is not what the
// writer leaves (nothing follows that line): a temporary file like that is
// not taken, whether or not a state file is beside it.
TEST_F(StateFile, NothingFollowsTheClosingLineOfATemporaryFileThatIsTaken)
{
    fs::create_directories(mods);
    const std::string after = std::string(kSampleText) + "\n[[package]]\nid = \"after.end\"\nversion = \"9\"\n";
    for (bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "beside a state file" : "no state file");
        fs::remove(mods / "state.toml");
        fs::remove(mods / "state.toml.incomplete");
        if (beside) {
            testutil::write_text(mods / "state.toml", "format_version = 1\n\n# end of mod state\n");
            fs::last_write_time(mods / "state.toml",
                                fs::last_write_time(mods / "state.toml") - std::chrono::hours(1));
        }
        testutil::write_text(mods / "state.toml.tmp", after);
        ModsManager m;
        m.mods_folder = mods;
        std::string error;
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(m, &error)) << error;
        EXPECT_TRUE(m.selections.empty());
        EXPECT_NE(err.text().find("mods: state.toml.tmp is not a whole state file"), std::string::npos) << err.text();
        ASSERT_TRUE(fs::exists(mods / "state.toml.incomplete"));
        EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete"), after);
        EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));
    }
}

// A state file without the closing line (cut short by a crash of a file
// system, or written by an older version) is read as far as it goes, and
// a copy of it is kept (named) before a commit rewrites it; a second start
// before that commit names the same copy instead of making another.
TEST_F(StateFile, AStateFileWithoutTheClosingLineIsKeptAsideBeforeItIsRewritten)
{
    fs::create_directories(mods);
    const std::string cut = std::string(kSampleText).substr(0, std::string(kSampleText).find("[[feature]]"));
    testutil::write_text(mods / "state.toml", cut);
    for (int start = 0; start < 2; start++) {
        ModsManager m;
        m.mods_folder = mods;
        std::string error;
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(m, &error)) << error;
        EXPECT_EQ(err.text(), "mods: state.toml does not end with the closing line (cut short, edited by hand, or "
                              "written by an older version); its mod choices are read as far as they go, and a copy "
                              "is kept as state.toml.incomplete\n");
        EXPECT_EQ(m.selections.at("b.pack").selected_version, "2.0.0");
        EXPECT_EQ(m.shared_resource_paths.at("shared.rom"), "/roms/base \"one\".z64");
    }
    EXPECT_FALSE(fs::exists(mods / "state.toml.incomplete-2"));
    ModsManager m = sample_choices();
    m.mods_folder = mods;
    std::string error;
    ASSERT_TRUE(mods_write_state(m, &error)) << error;
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), kSampleText);
    EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete"), cut);
}

// Whatever holds the temporary name is never written through: a link to a
// file of the user's outside the mods folder, or a hard link to it; start-up
// does not read it either. The state file is a new file of the writer's.
TEST_F(StateFile, ALinkAtTheTemporaryNameIsNeverWrittenThrough)
{
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        testutil::TempDir home;
        const fs::path user = home / "user.txt";
        testutil::write_text(user, "the user's own notes\n");
        fs::remove_all(mods);
        fs::create_directories(mods);
        if (hard)
            fs::create_hard_link(user, mods / "state.toml.tmp");
        else
            fs::create_symlink(user, mods / "state.toml.tmp");
        ModsManager m;
        m.mods_folder = mods;
        std::string error;
        {
            StderrCapture err;
            ASSERT_TRUE(mods_read_state(m, &error)) << error;
            EXPECT_EQ(err.text(), "mods: state.toml.tmp is not a file this program wrote (a link, a folder, or a "
                                  "file with other names); it is not read, and what it leads to is never written\n");
        }
        m = sample_choices();
        m.mods_folder = mods;
        ASSERT_TRUE(mods_write_state(m, &error)) << error;
        EXPECT_EQ(testutil::read_text(user), "the user's own notes\n");
        EXPECT_EQ(fs::hard_link_count(user), 1u);
        EXPECT_FALSE(fs::is_symlink(mods / "state.toml"));
        EXPECT_EQ(testutil::read_text(mods / "state.toml"), kSampleText);
        EXPECT_FALSE(fs::exists(fs::symlink_status(mods / "state.toml.tmp")));
    }
}

// A state file kept elsewhere through a link stays a link: the file it
// leads to gets the new text (its temporary file beside it), and start-up
// reads it and takes a whole temporary file from beside it.
TEST_F(StateFile, AStateFileThatIsALinkStaysALink)
{
    testutil::TempDir dots;
    fs::create_directories(mods);
    const fs::path real = dots / "mods-state.toml";
    testutil::write_text(real, "format_version = 1\n\n# end of mod state\n");
    fs::create_symlink(real, mods / "state.toml");
    ModsManager m = sample_choices();
    m.mods_folder = mods;
    std::string error;
    ASSERT_TRUE(mods_write_state(m, &error)) << error;
    ASSERT_TRUE(fs::is_symlink(mods / "state.toml"));
    EXPECT_EQ(fs::read_symlink(mods / "state.toml"), real);
    EXPECT_EQ(testutil::read_text(real), kSampleText);
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(real.string() + ".tmp"))));

    fs::last_write_time(real, fs::last_write_time(real) - std::chrono::hours(1));
    const std::string newer = std::string(kSampleText).replace(std::string(kSampleText).find("2.0.0"), 5, "3.0.0");
    testutil::write_text(real.string() + ".tmp", newer);
    ModsManager next;
    next.mods_folder = mods;
    {
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(next, &error)) << error;
        EXPECT_NE(err.text().find("the mod choices come from " + real.string() + ".tmp\n"), std::string::npos)
            << err.text();
    }
    EXPECT_EQ(next.selections.at("b.pack").selected_version, "3.0.0");
    EXPECT_EQ(fs::read_symlink(mods / "state.toml"), real);
    EXPECT_EQ(testutil::read_text(real), newer);
}

// A state file the user made read-only is left as it is: a commit that
// would change it fails and says so; one that writes what it holds is done.
TEST_F(StateFile, AReadOnlyStateFileIsLeftAsItIs)
{
    fs::create_directories(mods);
    testutil::write_text(mods / "state.toml", kSampleText);
    fs::permissions(mods / "state.toml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct stat before;
    ASSERT_EQ(stat((mods / "state.toml").c_str(), &before), 0);
    ModsManager m = sample_choices();
    m.mods_folder = mods;
    std::string error;
    EXPECT_TRUE(mods_write_state(m, &error)) << error;

    m.selections["b.pack"].selected_version = "3.0.0";
    StderrCapture err;
    EXPECT_FALSE(mods_write_state(m, &error));
    EXPECT_EQ(error, "cannot write mod state: state.toml is read-only");
    EXPECT_EQ(err.text(), "mods: state.toml is read-only; it is left as it is and the mod choices are not written\n");
    struct stat after;
    ASSERT_EQ(stat((mods / "state.toml").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), kSampleText);
    EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));
}

// A temporary file cut short by a crash is not read, wherever the cut
// falls: inside a line, or between two lines (just before a feature's
// "enabled = true" line, or before a whole section), where what is left
// reads as a shorter file of fewer choices. Nothing of it is lost: it is
// kept as "state.toml.incomplete", which the next commit leaves alone.
TEST_F(StateFile, ATemporaryFileCutShortIsNotTakenWhereverTheCutFalls)
{
    fs::create_directories(mods);
    const std::string full = kSampleText;
    const size_t before_enabled = full.find("enabled = true\n");
    ASSERT_NE(before_enabled, std::string::npos);
    for (size_t n = 0; n < full.size(); n++) {
        const std::string cut = full.substr(0, n);
        fs::remove(mods / "state.toml");
        fs::remove(mods / "state.toml.incomplete");
        testutil::write_text(mods / "state.toml.tmp", cut);
        ModsManager m;
        m.mods_folder = mods;
        std::string error;
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(m, &error)) << error;
        EXPECT_TRUE(m.selections.empty() && m.shared_resource_paths.empty())
            << n << " bytes" << (n == before_enabled ? ", cut just before \"enabled = true\"" : "");
        EXPECT_EQ(err.text(), "mods: state.toml.tmp is not a whole state file (cut short, or written by an older "
                              "version without the closing line); the mod choices start afresh and the file is "
                              "kept as state.toml.incomplete\n")
            << n;
        EXPECT_FALSE(fs::exists(mods / "state.toml")) << n;
        EXPECT_FALSE(fs::exists(mods / "state.toml.tmp")) << n;
        EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete"), cut) << n;
    }
    // A commit afterwards writes its own file and leaves the kept one.
    ModsManager m = sample_choices();
    m.mods_folder = mods;
    std::string error;
    ASSERT_TRUE(mods_write_state(m, &error)) << error;
    EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete"), full.substr(0, full.size() - 1));

    // A second cut file, after that commit was itself cut short, is kept
    // beside the first instead of over it.
    fs::remove(mods / "state.toml");
    const std::string second = full.substr(0, before_enabled);
    testutil::write_text(mods / "state.toml.tmp", second);
    {
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(m, &error)) << error;
        EXPECT_NE(err.text().find("the file is kept as state.toml.incomplete-2\n"), std::string::npos) << err.text();
    }
    EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete"), full.substr(0, full.size() - 1));
    EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete-2"), second);
}

// A temporary file written by an older version of the writer has no
// closing line: whole or cut, nothing in it tells, so it is not taken
// either (its choices are kept in "state.toml.incomplete" for the user). A
// "state.toml" of an older version, which was published whole by a rename,
// is read as before.
TEST_F(StateFile, AnOlderWritersFilesWithoutTheClosingLine)
{
    fs::create_directories(mods);
    const std::string full = kSampleText;
    const std::string older = full.substr(0, full.find("\n# end of mod state\n") + 1);
    testutil::write_text(mods / "state.toml.tmp", older);
    ModsManager m;
    m.mods_folder = mods;
    std::string error;
    {
        StderrCapture err;
        ASSERT_TRUE(mods_read_state(m, &error)) << error;
        EXPECT_NE(err.text().find("the file is kept as state.toml.incomplete"), std::string::npos) << err.text();
    }
    EXPECT_TRUE(m.selections.empty());
    EXPECT_EQ(testutil::read_text(mods / "state.toml.incomplete"), older);

    testutil::write_text(mods / "state.toml", older);
    ASSERT_TRUE(mods_read_state(m, &error)) << error;
    EXPECT_EQ(m.selections.at("b.pack").selected_version, "2.0.0");
    EXPECT_TRUE(m.selections.at("b.pack").features.at("music").enabled);
    EXPECT_EQ(m.shared_resource_paths.at("shared.rom"), "/roms/base \"one\".z64");
}

TEST_F(StateFile, OnlyAnEmptyFolderInTheWayIsRemovedBeforeTheSecondRename)
{
    // An empty folder in the way: the first rename fails, the folder is
    // deleted and the second rename publishes the file.
    fs::create_directories(mods / "state.toml");
    ModsManager m = sample_choices();
    m.mods_folder = mods;
    std::string error;
    EXPECT_TRUE(mods_write_state(m, &error)) << error;
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), kSampleText);
    EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));

    // A folder that cannot be deleted: both renames fail; it stays, and so
    // does the temporary file with the new text.
    fs::remove(mods / "state.toml");
    fs::create_directories(mods / "state.toml" / "inside");
    EXPECT_FALSE(mods_write_state(m, &error));
    EXPECT_EQ(error, "cannot publish mod state: Is a directory");
    EXPECT_TRUE(fs::is_directory(mods / "state.toml" / "inside"));
    EXPECT_EQ(testutil::read_text(mods / "state.toml.tmp"), kSampleText);
}

TEST_F(StateFile, UnwritableFolderCannotWrite)
{
    testutil::write_text(dir / "plain", "x");
    ModsManager m;
    m.mods_folder = dir / "plain";
    std::string error;
    EXPECT_FALSE(mods_write_state(m, &error));
    EXPECT_EQ(error, "cannot write mod state");
}

} // namespace
