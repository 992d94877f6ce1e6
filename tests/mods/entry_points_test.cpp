// The plain entry points: initialise with the title identity, commit with its
// ROM check and plan check, the known-ROM catalogue, the last error and the
// provider table.
#include <algorithm>
#include <cstring>

#include "sha256_hex.h"
#include "host/app/game_descriptor.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// The fixture writes a real 32 KiB file and uses its digest as the title's digest, so a commit
// that reads the file back can find a match. Tests that only look at the identity use kStockSha
// instead, which no file here has to match.
class EntryPoints : public ModsTest {
protected:
    // A ROM file whose digest becomes the stock digest.
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000, 0xA5);
    // Built from dir, a base class member, which exists by the time this initialiser runs.
    fs::path rom_file = dir / "stock.sfc";
    std::string rom_sha;

    void SetUp() override
    {
        ModsTest::SetUp();
        testutil::write_file(rom_file, rom.data(), rom.size());
        rom_sha = testutil::sha256_hex(rom);
    }

    // Puts the given packages in place before initialising, because initialise is what reads them.
    // It returns the raw result, so each test decides whether 0 or 1 is right.
    int init(const InstalledPackages &store)
    {
        mods_test_set_store(store);
        // The string needs a name of its own: c_str() must stay valid until the call returns.
        std::string folder = (dir / "mods").string();
        return snes_mod_runtime_initialize_c(folder.c_str(), kTarget.c_str(), rom_sha.c_str());
    }

    // The temporary file counts too, so a write that was begun and not finished also shows up as a
    // write.
    bool state_files_absent()
    {
        return !fs::exists(dir / "mods" / "state.toml") && !fs::exists(dir / "mods" / "state.toml.tmp");
    }
};

TEST_F(EntryPoints, IdentityTable)
{
    std::string upper = kStockSha;
    // toupper leaves digits alone, so the upper-case row differs from the valid one only because
    // kStockSha holds at least one letter from a to f.
    for (char &c : upper)
        c = char(toupper(c));
    const struct {
        const char *name;
        const char *target;
        std::string sha;
        int result;
    } cases[] = {
        {"valid", "quorvex-usa", kStockSha, 1},
        {"empty target", "", kStockSha, 0},
        {"null target", nullptr, kStockSha, 0},
        {"upper-case digest", "quorvex-usa", upper, 0},
        {"63 characters", "quorvex-usa", kStockSha.substr(1), 0},
        {"65 characters", "quorvex-usa", kStockSha + "a", 0},
        {"empty digest", "quorvex-usa", "", 0},
    };
    for (const auto &c : cases) {
        // Each row starts from a reset manager. Otherwise the error text or the active flag of the
        // row before could satisfy the checks below.
        mods_test_reset();
        std::string folder = (dir / "mods").string();
        int r = snes_mod_runtime_initialize_c(folder.c_str(), c.target, c.sha.c_str());
        EXPECT_EQ(r, c.result) << c.name;
        if (c.result) {
            EXPECT_STREQ(snes_mod_runtime_last_error_c(), "") << c.name;
            EXPECT_NE(snes_mod_runtime_launcher_provider_c(), nullptr) << c.name;
        } else {
            EXPECT_STREQ(snes_mod_runtime_last_error_c(), "invalid SNES mod target identity") << c.name;
            EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr) << c.name;
            EXPECT_FALSE(mods_context().active);
            EXPECT_TRUE(mods_context().installed.empty()) << c.name;
        }
    }
    mods_test_reset();
    // The null folder is not what fails here, since NullFolderMeansMods shows it is accepted. The
    // refusal comes from the digest, which is handled like the empty one in the table.
    EXPECT_EQ(snes_mod_runtime_initialize_c(nullptr, kTarget.c_str(), nullptr), 0) << "null digest means empty";
}

TEST_F(EntryPoints, NullFolderMeansMods)
{
    // The default folder is the relative path "mods", so the working directory has to be the
    // test's own folder before the commit writes anything.
    testutil::ChangeDir cd(dir.path());
    ASSERT_EQ(snes_mod_runtime_initialize_c(nullptr, kTarget.c_str(), rom_sha.c_str()), 1);
    EXPECT_EQ(mods_context().mods_folder, fs::path("mods"));
    // A null ROM path skips the digest check but not the write, which is why state.toml is
    // expected afterwards.
    ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_TRUE(fs::exists(dir / "mods" / "state.toml")) << "the choices land under ./mods";
}

TEST_F(EntryPoints, InitialiseResetsEverything)
{
    InstalledPackages store;
    add(store, package("a.pack", {{"f", "F"}}));
    ASSERT_EQ(init(store), 1);
    // A choice planted by hand, which only a full reset can remove.
    mods_context().selections["a.pack"].selected_version = "9";
    // The empty target makes this call fail, and the earlier packages and choices must be gone all
    // the same. A refused initialise therefore does not leave the previous title's state in use.
    // The plan goes back to the ok value that a new ModPlan has.
    EXPECT_EQ(snes_mod_runtime_initialize_c("x", "", rom_sha.c_str()), 0);
    EXPECT_TRUE(mods_context().selections.empty());
    EXPECT_TRUE(mods_context().installed.empty());
    EXPECT_TRUE(mods_context().current_plan.ok);
}

TEST_F(EntryPoints, CommitWhileInactiveSucceedsAndWritesNothing)
{
    EXPECT_EQ(snes_mod_runtime_commit_c(rom_file.string().c_str()), 1);
    // With no initialise before it, the commit succeeds without opening the path. The same kind of
    // missing file is an error once the manager is active, as CommitTable shows.
    EXPECT_EQ(snes_mod_runtime_commit_c("/no/such/rom.sfc"), 1);
    EXPECT_TRUE(state_files_absent());
    EXPECT_FALSE(fs::exists(dir / "mods"));
}

TEST_F(EntryPoints, CommitTable)
{
    // Same size as the stock ROM with other bytes, so only the contents can tell the two apart.
    std::vector<uint8_t> other(0x8000, 0x5A);
    fs::path other_file = dir / "other.sfc";
    testutil::write_file(other_file, other.data(), other.size());
    // The stock ROM with a copier header in front still matches.
    std::vector<uint8_t> headered = rom;
    // After the resize the first 512 bytes still hold ROM data. The copy puts the whole ROM at
    // offset 512, and the fill then turns the front into a header of zeros. The result is 0x8200
    // bytes, and the commit must leave out the first 0x200 to reach the stock digest.
    headered.resize(rom.size() + 512);
    std::copy(rom.begin(), rom.end(), headered.begin() + 512);
    std::fill(headered.begin(), headered.begin() + 512, 0);
    fs::path headered_file = dir / "headered.smc";
    testutil::write_file(headered_file, headered.data(), headered.size());
    std::string missing = (dir / "missing.sfc").string();

    // The rom column is a keyword, not a path. A null pointer there selects the stock file, while
    // the word "null" is what makes the test pass a null pointer to the commit.
    const struct {
        const char *name;
        const char *rom;
        int result;
        std::string error;
    } cases[] = {
        {"stock ROM", nullptr, 1, ""},
        {"another ROM", "other", 0, "The selected ROM does not match this mod catalog target."},
        {"unreadable ROM", "missing", 0, "cannot open " + missing},
        {"null path", "null", 1, ""},
        {"empty path", "empty", 1, ""},
        {"headered stock ROM", "headered", 1, ""},
    };
    for (const auto &c : cases) {
        mods_test_reset();
        // Removes the state.toml of an earlier successful row, which would otherwise make a
        // refused commit look as if it had written.
        fs::remove_all(dir / "mods");
        ASSERT_EQ(init({}), 1);
        std::string path = rom_file.string();
        // arg points into path, so each branch that assigns a new path must take c_str() again
        // afterwards.
        const char *arg = path.c_str();
        std::string which = c.rom ? c.rom : "";
        if (which == "other")
            path = other_file.string(), arg = path.c_str();
        else if (which == "missing")
            arg = missing.c_str();
        else if (which == "null")
            arg = nullptr;
        else if (which == "empty")
            arg = "";
        else if (which == "headered")
            path = headered_file.string(), arg = path.c_str();
        EXPECT_EQ(snes_mod_runtime_commit_c(arg), c.result) << c.name;
        EXPECT_EQ(std::string(snes_mod_runtime_last_error_c()), c.error) << c.name;
        // The file is there exactly when the commit succeeded: a refused ROM must leave no trace
        // on disk.
        EXPECT_EQ(state_files_absent(), c.result == 0) << c.name;
    }
}

TEST_F(EntryPoints, PlanWithADiagnosticIsRefusedBeforeWriting)
{
    InstalledPackages store;
    // The lists after the name are the feature's requirements and its plug-ins, and the last value
    // switches it on by default. Nothing registers this plug-in id, so the plan gets a diagnostic
    // as soon as it is built.
    add(store, package("a.pack", {{"f", "F", {}, {"no.such.plugin"}, true}}));
    ASSERT_EQ(init(store), 1);
    EXPECT_FALSE(mods_context().current_plan.ok);
    EXPECT_EQ(snes_mod_runtime_commit_c(rom_file.string().c_str()), 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "Resolve the highlighted mod conflicts before Play.");
    EXPECT_TRUE(state_files_absent());
    // The refused plan was not copied over the committed one, so a later activation has nothing
    // from it to run.
    EXPECT_TRUE(mods_context().committed_plan.diagnostics.empty());

    std::string error;
    // The inner commit function refuses the plan itself, even with an empty ROM path, and gives
    // the same text through its error argument.
    EXPECT_FALSE(mods_commit_plan("", &error));
    EXPECT_EQ(error, "Resolve the highlighted mod conflicts before Play.");
}

TEST_F(EntryPoints, SuccessfulCommitKeepsTheCommittedPlan)
{
    // The lambda captures nothing, so the counter it changes must be static. It is set to zero
    // separately because a static initialiser would run only once if the test were repeated in one
    // process.
    static int activated;
    activated = 0;
    mods_test_register_plugin("good.plugin", [] { activated++; });
    InstalledPackages store;
    PackageManifest p = package("a.pack", {{"f", "F", {}, {"good.plugin"}, true}});
    // Gives the package the same digest that init() passes, so its target is the title being run.
    p.targets[0].rom_sha256 = rom_sha;
    add(store, p);
    ASSERT_EQ(init(store), 1);
    EXPECT_TRUE(mods_context().committed_plan.bindings.empty()) << "initialise does not commit";
    ASSERT_EQ(snes_mod_runtime_commit_c(rom_file.string().c_str()), 1);
    ASSERT_EQ(mods_context().committed_plan.bindings.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "mods" / "state.toml"));
    snes_mod_runtime_activate_plugins_c();
    EXPECT_EQ(activated, 1);
}

TEST_F(EntryPoints, CatalogueStoresAndCountsGenerations)
{
    // The catalogue keeps the pointer it is given, as the comparison with c.stored shows, so the
    // array must outlive the calls. Static storage ensures that.
    static const RomCatalogEntry entries[2] = {{"a", nullptr, nullptr, nullptr, nullptr},
                                               {"b", nullptr, nullptr, nullptr, nullptr}};
    // A null list and a count of zero or less all end as a null pointer with count 0, so a reader
    // never meets one without the other.
    const struct {
        const RomCatalogEntry *list;
        int32_t count;
        const RomCatalogEntry *stored;
        int32_t stored_count;
    } cases[] = {
        {entries, 2, entries, 2},
        {entries, 0, nullptr, 0},
        {entries, -3, nullptr, 0},
        {nullptr, 2, nullptr, 0},
        {entries, 1, entries, 1},
    };
    // Read first instead of assumed to be zero, since earlier calls in the same process may have
    // raised it.
    uint32_t generation = mods_rom_catalog_generation();
    for (const auto &c : cases) {
        snes_mod_runtime_set_rom_catalog_c(c.list, c.count);
        EXPECT_EQ(mods_rom_catalog_entries(), c.stored);
        EXPECT_EQ(mods_rom_catalog_count(), c.stored_count);
        // Each call adds exactly one, even when it stores nothing new: the three rows that end
        // empty follow one another and still count three times.
        EXPECT_EQ(mods_rom_catalog_generation(), ++generation);
    }
}

TEST_F(EntryPoints, LastErrorIsAStableMemberText)
{
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
    snes_mod_runtime_initialize_c("m", "", "");
    const char *first = snes_mod_runtime_last_error_c();
    const char *second = snes_mod_runtime_last_error_c();
    // This compares addresses, not text.
    EXPECT_EQ(first, second) << "the same buffer each time, not a temporary";
    EXPECT_STREQ(first, "invalid SNES mod target identity");
}

TEST_F(EntryPoints, ProviderTableSlots)
{
    ASSERT_EQ(init({}), 1);
    const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, mods_provider_table());
    // Reads the table as a plain array of pointers, which pins the position of its members and not
    // just their names. A member inserted near the front would move the ".snesmod" text away from
    // slot 22 and fail here, as it would for a caller built with the old layout.
    const void *const *slots = reinterpret_cast<const void *const *>(t);
    EXPECT_EQ(slots[0], nullptr) << "context";
    EXPECT_STREQ(static_cast<const char *>(slots[22]), ".snesmod");
    EXPECT_STREQ(static_cast<const char *>(slots[23]), "Orvane mod package (.snesmod)");
    // Operations that are not offered keep their slot as a null pointer, so the slots after them
    // do not move.
    for (int i : {24, 30, 31, 32, 33, 34})
        EXPECT_EQ(slots[i], nullptr) << "slot " << i << " is not offered";
    EXPECT_NE(slots[28], nullptr) << "load failures are reported";
    EXPECT_NE(slots[29], nullptr);
    EXPECT_EQ(t->flags.hide_developer_features, 0);
    EXPECT_EQ(t->flags.prepares_async, 0);
}

TEST_F(EntryPoints, RecordDefaults)
{
    ManifestFeature f;
    EXPECT_EQ(f.group, "General");
    EXPECT_FALSE(f.default_enabled || f.experimental || f.presentation_only);
    ManifestOption o;
    EXPECT_EQ(o.type, kOptionBoolean);
    EXPECT_EQ(o.default_value, "false");
    // Range 0 to 1 with step 1 fits the default boolean type, whose two values are off and on.
    EXPECT_EQ(o.min, 0);
    EXPECT_EQ(o.max, 1);
    EXPECT_EQ(o.step, 1);
    ManifestResource r;
    EXPECT_TRUE(r.required);
    EXPECT_EQ(r.size, 0);
    PackageManifest p;
    EXPECT_FALSE(p.engine_owned);
    EXPECT_EQ(p.format_version, 0);
    EXPECT_TRUE(p.root_folder.empty());
    ManifestVariant v;
    EXPECT_EQ(v.boot_entry, 0u);
    EXPECT_FALSE(v.has_selector);
    // The trailing underscore keeps the name apart from fs, the namespace alias above.
    FeatureSelection fs_;
    EXPECT_FALSE(fs_.enabled || fs_.explicitly_set);
    ModPlan plan;
    EXPECT_TRUE(plan.ok);
    EXPECT_TRUE(plan.diagnostics.empty() && plan.bindings.empty());
    // Nothing in this test initialises the manager, so these are its values while inactive: both
    // plans are ok because they are empty.
    const ModsManager &m = mods_context();
    EXPECT_FALSE(m.active);
    EXPECT_TRUE(m.committed_plan.ok && m.current_plan.ok);
}

TEST_F(EntryPoints, EnginePackageTargetsThisTitle)
{
    ASSERT_EQ(init({}), 1);
    // The store was empty, so this manifest comes from the engine itself. Its target is filled in
    // from the identity given to initialise, as the game id and digest below show.
    const PackageManifest *engine = mods_selected_manifest(kEnginePackageId);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->version, "1.0.0");
    ASSERT_EQ(engine->targets.size(), 1u);
    EXPECT_EQ(engine->targets[0].game_id, kTarget);
    EXPECT_EQ(engine->targets[0].rom_sha256, rom_sha);
    ASSERT_EQ(engine->features.size(), 1u);
    EXPECT_EQ(engine->features[0].id, "capture");
    EXPECT_EQ(engine->features[0].group, "Developer");
}

} // namespace
