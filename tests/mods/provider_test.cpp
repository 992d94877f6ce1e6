// The provider table, driven only through its slots: the constant layout,
// every record filled after zeroing with texts cut at a character boundary,
// the coverage package's visibility, version flags, install, remove,
// select, options, requirements in descriptions, diagnostics and resources.
#include <sys/stat.h>

#include <cstring>

#include "mods/provider/provider.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// Sets every byte of a record to 0xFF before the provider fills it. A field the provider skips
// then shows up as a non-zero number or as a text without its terminator, where a zeroed record
// would hide it. R has to be plain data for memset to be allowed.
template <typename R> R prefilled()
{
    R r;
    std::memset(&r, 0xFF, sizeof r);
    return r;
}

// A manifest for the stock target with one feature, "core", which no key here switches on. extra
// is appended after the [[feature]] table, so it should begin with a table header of its own; a
// bare key would become part of the feature.
std::string manifest_text(const std::string &id, const std::string &version, const std::string &extra = "")
{
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Pack " + id +
           "\"\n[[target]]\ngame_id = \"" + kTarget + "\"\nrom_sha256 = \"" + kStockSha + "\"\n"
           "[[feature]]\nid = \"core\"\nname = \"Core\"\n" + extra;
}

// Fixture for the tests that go through T(), the provider table. Packages reach the runtime in
// three ways: built in memory and passed to start, written into the store folder with put, or
// zipped with archive and installed through the table.
class Provider : public ModsTest {
protected:
    // The base class is constructed first, so dir is ready when this is initialised.
    fs::path mods = dir / "mods";

    // A package version written straight into the store folder.
    void put(const std::string &id, const std::string &version, const std::string &extra = "")
    {
        // The store layout is packages, then id, then version. Writing here does not tell the
        // runtime anything: a test has to call mods_initialize or mods_scan_packages afterwards
        // before the table lists the version.
        fs::path folder = mods / "packages" / id / version;
        fs::create_directories(folder);
        testutil::write_text(folder / "manifest.toml", manifest_text(id, version, extra));
    }

    // A ".snesmod" archive of one manifest made by the zip tool.
    fs::path archive(const std::string &id, const std::string &version)
    {
        // The id and version are in both names, so archives of different versions do not mix. A
        // second call with the same pair reuses the folder and lets zip update the existing file.
        fs::path src = dir / ("src-" + id + "-" + version);
        fs::create_directories(src);
        testutil::write_text(src / "manifest.toml", manifest_text(id, version));
        fs::path out = dir / (id + "-" + version + ".snesmod");
        auto r = testutil::run_process({"zip", "-q", "-r", out.string(), "."}, "", {}, src);
        // An ASSERT cannot be used here, since it returns without a value and this function has to
        // return a path.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return out;
    }

    // Reads one version record by its place in the listing, and fails the test if the table
    // refuses the index. In the tests below the places run from the smallest version up.
    ModVersionInfo version(const std::string &id, int index)
    {
        ModVersionInfo v = prefilled<ModVersionInfo>();
        EXPECT_EQ(T().version_get(T().context, id.c_str(), index, &v), 1) << id << " " << index;
        return v;
    }

    // Searches the whole feature listing for the pair of ids. If the pair is missing, the test
    // fails and gets a zeroed record, so the checks that follow read empty texts and not stray
    // bytes.
    ModFeatureInfo feature_info(const std::string &package_id, const std::string &feature_id)
    {
        for (int i = 0; i < T().feature_count(T().context); i++) {
            ModFeatureInfo f = prefilled<ModFeatureInfo>();
            EXPECT_EQ(T().feature_get(T().context, i, &f), 1);
            if (f.package_id == package_id && f.feature_id == feature_id)
                return f;
        }
        ADD_FAILURE() << "no feature " << package_id << "/" << feature_id;
        return ModFeatureInfo{};
    }
};

TEST_F(Provider, ConstantTableSlotBySlot)
{
    // Reads the table as a plain array of pointers, so the position of each slot is tested and not
    // just its name. This works only while every member is the size of a pointer.
    const void *const *slots = reinterpret_cast<const void *const *>(&T());
    EXPECT_EQ(slots[0], nullptr) << "context";
    for (int i = 1; i <= 21; i++)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    EXPECT_STREQ(static_cast<const char *>(slots[22]), ".snesmod");
    EXPECT_STREQ(static_cast<const char *>(slots[23]), "Orvane mod package (.snesmod)");
    EXPECT_EQ(slots[24], nullptr);
    for (int i = 25; i <= 27; i++)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    // 28 and 29: the packages the scan left out.
    EXPECT_EQ(T().load_failure_count, provider_load_failure_count);
    EXPECT_EQ(T().load_failure_get, provider_load_failure_get);
    // The rest of the table has to be null. Filling one of these slots makes this loop fail until
    // its bounds are changed to match.
    for (int i = 30; i < MOD_PROVIDER_SLOT_COUNT; i++)
        EXPECT_EQ(slots[i], nullptr) << "slot " << i;
    // The loops above only tell null from non-null; these lines check that a named slot holds the
    // function meant for it.
    EXPECT_EQ(T().package_count, provider_package_count);
    EXPECT_EQ(T().commit, provider_commit);
    EXPECT_EQ(T().feature_resource_set_path, provider_feature_resource_set_path);
}

TEST_F(Provider, PackageRecordIsZeroedThenFilledWithCutTexts)
{
    InstalledPackages store;
    // The name of 200 letters is longer than its field: 127 are kept and the last byte is the
    // terminator.
    PackageManifest p = package("long.pack", {{"a", "A"}, {"b", "B"}}, "2.0.0", std::string(200, 'N'));
    // 94 letters and a character of two bytes make 96 bytes, one more than the field holds beside
    // its terminator. Cutting at 95 would keep half of that character, so the text has to end at
    // 94.
    p.author = std::string(94, 'x') + "\xC3\xA9";
    p.description = "Plays louder.";
    p.license = "MIT";
    ManifestOption o;
    o.feature = "a";
    o.id = "level";
    o.label = "Level";
    // Two options belong to feature "a" and the third names a feature the package does not have,
    // so option_count must be 2 and not 3.
    p.options = {o, o, o};
    p.options[1].id = "other";
    p.options[2].feature = "nobody";
    add(store, p);
    start(store);

    ASSERT_EQ(T().package_count(T().context), 1) << "the coverage package is hidden";
    ModPackageInfo info = prefilled<ModPackageInfo>();
    ASSERT_EQ(T().package_get(T().context, 0, &info), 1);
    EXPECT_EQ(std::string(info.name), std::string(127, 'N'));
    EXPECT_EQ(info.name[127], '\0');
    EXPECT_EQ(std::string(info.author), std::string(94, 'x')) << "no half character at the end";
    EXPECT_EQ(info.author[95], '\0');
    EXPECT_STREQ(info.id, "long.pack");
    EXPECT_STREQ(info.version, "2.0.0");
    EXPECT_STREQ(info.description, "Plays louder.");
    EXPECT_STREQ(info.license, "MIT");
    EXPECT_STREQ(info.state_text, "Installed");
    EXPECT_EQ(info.enabled, 0);
    EXPECT_EQ(info.option_count, 2) << "options of its own features only";
    EXPECT_EQ(info.removable, 1);
    EXPECT_EQ(info.needs_attention, 0);
    // Fields this provider leaves empty are zero, terminator tails included.
    EXPECT_EQ(info.author_link_count, 0);
    const ModAuthorLink zero_link{};
    for (const ModAuthorLink &l : info.author_links)
        EXPECT_EQ(std::memcmp(&l, &zero_link, sizeof l), 0);
    for (char c : info.source_label)
        EXPECT_EQ(c, 0);
    for (char c : info.source_url)
        EXPECT_EQ(c, 0);
    // The text is 13 bytes long, so the check starts at index 13. A provider that wrote only the
    // text and one terminator would leave 0xFF behind it and fail here.
    for (size_t i = std::strlen(info.description); i < sizeof info.description; i++)
        EXPECT_EQ(info.description[i], 0) << i;

    // With one package listed, index 1 is already past the end. A negative index and a null record
    // are refused in the same way, with 0.
    EXPECT_EQ(T().package_get(T().context, 1, &info), 0);
    EXPECT_EQ(T().package_get(T().context, -1, &info), 0);
    EXPECT_EQ(T().package_get(T().context, 0, nullptr), 0);
}

TEST_F(Provider, CoveragePackageIsListedOnlyWhileExposedOrCapturing)
{
    InstalledPackages store;
    add(store, package("a.pack", {{"f", "F"}}));
    start(store);
    EXPECT_EQ(T().package_count(T().context), 1);
    // Packages and features are counted by different rules: the hidden package is left out of the
    // first count but not of the second. A caller cannot work out one count from the other.
    EXPECT_EQ(T().feature_count(T().context), 2) << "the coverage feature is counted all the same";
    ModFeatureInfo capture = feature_info(kEnginePackageId, "capture");
    EXPECT_EQ(capture.engine_locked, 1);
    EXPECT_EQ(capture.enabled, 0);
    EXPECT_STREQ(capture.state_text, "Disabled (default)");
    EXPECT_EQ(T().version_count(T().context, kEnginePackageId), 1);
    EXPECT_EQ(version(kEnginePackageId, 0).removable, 0) << "engine-owned";

    // The feature can be switched on although its record says engine_locked. Its package then
    // appears in the listing, after a.pack, at index 1.
    ASSERT_EQ(T().feature_enable(T().context, kEnginePackageId, "capture", 1), 1);
    EXPECT_EQ(T().package_count(T().context), 2) << "capturing";
    capture = feature_info(kEnginePackageId, "capture");
    EXPECT_EQ(capture.enabled, 1);
    EXPECT_STREQ(capture.state_text, "Capturing (mod)");
    ModPackageInfo engine = prefilled<ModPackageInfo>();
    ASSERT_EQ(T().package_get(T().context, 1, &engine), 1);
    EXPECT_STREQ(engine.id, kEnginePackageId);
    EXPECT_EQ(engine.removable, 0);
    EXPECT_EQ(T().remove(T().context, kEnginePackageId, "1.0.0"), 0);
    EXPECT_EQ(provider_error(), "") << "refused without a message";

    ASSERT_EQ(T().feature_enable(T().context, kEnginePackageId, "capture", 0), 1);
    EXPECT_EQ(T().package_count(T().context), 1);

    // Exposed by the host: listed, and no longer locked.
    static const ModsCoverageSwitch exposed = {
        [](int) {}, [] { return 0; }, [] { return 1; }, [] { return "config"; }};
    // Here the third function answers 1, which exposes the package, and the second answers 0, so
    // the capture is off. The text in brackets comes from the fourth. The object is static, so it
    // outlives the test body.
    mods_set_coverage_switch(&exposed);
    EXPECT_EQ(T().package_count(T().context), 2);
    capture = feature_info(kEnginePackageId, "capture");
    EXPECT_EQ(capture.engine_locked, 0);
    EXPECT_STREQ(capture.state_text, "Disabled (config)");
}

// A capture switch whose source and state the test sets.
const char *g_held_source = "default";
// The lambdas of kHeldSwitch capture nothing, so the values they answer with have to live outside
// the test.
int g_held_on = 0;
// The setter does nothing, so a request can never change g_held_on. The third function answers 0,
// so the package is not exposed by the host.
const ModsCoverageSwitch kHeldSwitch = {[](int) {}, [] { return g_held_on; }, [] { return 0; },
                                        [] { return g_held_source; }};

// While something other than the package's own request decides the
// capture, switching its feature (or its whole package) is refused with
// what decides and where to change it, and the user's stored request stays
// as it was; the request itself and the default leave the switch free.
TEST_F(Provider, CoverageSwitchIsRefusedWhileSomethingElseDecides)
{
    InstalledPackages store;
    add(store, package("a.pack", {{"f", "F"}}));
    start(store);
    mods_set_coverage_switch(&kHeldSwitch);
    const std::string config = "CoverageCapture under [Diagnostics] in config.ini (or config.local.ini); change it there.";
    // The source alone does not settle the answer: "default" holds the switch when it turns
    // capture on, yet leaves it free when capture is off. "mod" stands for the package's own
    // request and is free.
    struct Case {
        const char *source;
        int on;
        std::string why; // "" when the switch is free
    } cases[] = {
        {"config", 1, "Coverage Capture is turned on by " + config},
        {"config", 0, "Coverage Capture is turned off by " + config},
        {"environment", 1,
         "Coverage Capture is turned on by the environment variable ORVANE_TIER2_CAPTURE (or ORVANE_TIER2); "
         "change it there."},
        {"journal environment", 1,
         "Coverage Capture is turned on by the environment variable ORVANE_TIER2_JOURNAL; change it there."},
        {"launch", 0,
         "Coverage Capture is turned off by --coverage-capture on the command line; start without it to change it "
         "here."},
        {"default", 1, "Coverage Capture is turned on by this game's own default and cannot be turned off here."},
        {"mod", 1, ""},
        {"default", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.on ? " on" : " off"));
        g_held_source = c.source;
        g_held_on = c.on;
        // sel is a reference to the stored selection, so it shows what the calls below write.
        // Without the reset, the last case would find explicitly_set still true from the "mod"
        // case and would pass without proving anything.
        FeatureSelection &sel = mods_feature_selection(manifest(kEnginePackageId), feat(kEnginePackageId, "capture"));
        sel = FeatureSelection{};
        // The opposite of the present state, so each request asks for a real change.
        const int wanted = c.on ? 0 : 1;
        const int answer = T().feature_enable(T().context, kEnginePackageId, "capture", wanted);
        if (c.why.empty()) {
            EXPECT_EQ(answer, 1);
            EXPECT_TRUE(sel.explicitly_set);
            continue;
        }
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(provider_error(), c.why);
        EXPECT_FALSE(sel.explicitly_set) << "nothing is stored";
        EXPECT_EQ(T().enable(T().context, kEnginePackageId, wanted), 0);
        EXPECT_EQ(provider_error(), c.why);
        EXPECT_FALSE(sel.explicitly_set) << "nothing is stored";
        // Other packages are not held by it.
        EXPECT_EQ(T().feature_enable(T().context, "a.pack", "f", 1), 1);
    }
}

TEST_F(Provider, FeatureRecordWithRequirementsStateAndDiagnostics)
{
    InstalledPackages store;
    // The feature requires one package that has a single feature and one that has two, because the
    // two are worded differently.
    PackageManifest a = package("a.pack", {{"main", "Main", {"b.pack/one", "c.pack/two"}}});
    a.author = "Ada";
    a.features[0].group = "Audio";
    a.features[0].experimental = true;
    add(store, a);
    add(store, package("b.pack", {{"one", "One"}}, "1.0.0", "Pack B"));
    add(store, package("c.pack", {{"two", "Two"}, {"three", "Three"}}, "1.0.0", "Pack C"));
    start(store);

    ModFeatureInfo f = feature_info("a.pack", "main");
    // The test gives no description of its own, so the text is made of the requirements. A package
    // with a single feature is named alone; one with more gets the feature's name in brackets.
    EXPECT_STREQ(f.description, "Requires Pack B. Requires Pack C (Two).");
    EXPECT_STREQ(f.author, "Ada");
    EXPECT_STREQ(f.group, "Audio");
    EXPECT_STREQ(f.package_version, "1.0.0");
    EXPECT_STREQ(f.package_name, "a.pack");
    EXPECT_STREQ(f.feature_name, "Main");
    EXPECT_STREQ(f.state_text, "Disabled");
    // Comes from experimental, set on the manifest above.
    EXPECT_EQ(f.maturity, 1);
    EXPECT_EQ(f.engine_locked, 0);
    // The fields are joined with OR, so a single bit left over from the 0xFF filling in any of
    // them fails the check.
    EXPECT_EQ(f.camera_controls | f.quick_mods | f.reserved | f.author_link_count, 0);

    // A requirement switched off after the feature: the plan complains.
    ASSERT_EQ(T().feature_enable(T().context, "a.pack", "main", 1), 1);
    EXPECT_EQ(feature_info("b.pack", "one").enabled, 1) << "switched on with it";
    // The selection is changed directly because feature_enable would also switch off the feature
    // that requires this one, and the broken state would never arise. The plan therefore has to be
    // refreshed by hand on the next line.
    mods_feature_selection(manifest("c.pack"), feat("c.pack", "two")).enabled = false;
    mods_refresh_plan();
    f = feature_info("a.pack", "main");
    EXPECT_STREQ(f.state_text, "Needs attention");
    EXPECT_EQ(f.needs_attention, 1);
    // An unmet requirement found by the plan does not switch the feature off; it stays enabled and
    // is only marked.
    EXPECT_EQ(f.enabled, 1);
    ASSERT_EQ(T().diagnostic_count(T().context, "a.pack", "main"), 1);
    ModDiagnosticInfo d = prefilled<ModDiagnosticInfo>();
    ASSERT_EQ(T().diagnostic_get(T().context, "a.pack", "main", 0, &d), 1);
    // Diagnostics of the plan have severity 2; the notices about saved option values, tested
    // further down, have 1.
    EXPECT_EQ(d.severity, 2);
    EXPECT_STREQ(d.code, "requires:c.pack/two");
    EXPECT_STREQ(d.message, "Requires Pack C (Two), which is turned off.");
    EXPECT_STREQ(d.related_package_id, "c.pack");
    EXPECT_STREQ(d.related_feature_id, "two");
    EXPECT_EQ(T().diagnostic_get(T().context, "a.pack", "main", 1, &d), 0);
    EXPECT_EQ(T().diagnostic_count(T().context, "a.pack", "other"), 0);
    ModPackageInfo p = prefilled<ModPackageInfo>();
    ASSERT_EQ(T().package_get(T().context, 0, &p), 1);
    EXPECT_STREQ(p.state_text, "Needs attention");
    // b.pack has its feature on and nothing wrong with it, so the trouble in a.pack does not show
    // on the packages it requires.
    ASSERT_EQ(T().package_get(T().context, 1, &p), 1);
    EXPECT_STREQ(p.state_text, "Enabled");

    // Package enable off switches every feature off, then the cascade.
    ASSERT_EQ(T().enable(T().context, "b.pack", 0), 1);
    EXPECT_EQ(feature_info("a.pack", "main").enabled, 0) << "its requirement went off";
    EXPECT_EQ(T().enable(T().context, "nothing.pack", 1), 0);
}

TEST_F(Provider, OptionsChoicesAndTheirMessages)
{
    InstalledPackages store;
    PackageManifest p = package("a.pack", {{"main", "Main"}});
    ManifestOption level;
    level.feature = "main";
    level.id = "level";
    level.label = "Volume level";
    level.group = "Sound";
    level.type = kOptionInteger;
    level.default_value = "4";
    level.min = 0;
    level.max = 10;
    level.step = 2;
    // Starts as a copy of the integer option; the type, the default and the choices are then
    // replaced.
    ManifestOption mode = level;
    mode.id = "mode";
    mode.label = "Mode";
    mode.type = kOptionChoice;
    mode.default_value = "soft";
    mode.choices = {{"soft", "Soft"}, {"loud", "Loud"}};
    p.options = {level, mode};
    add(store, p);
    start(store);
    // A marker in place of an empty error. Had the text been empty from the start, a refusal that
    // cleared it would look the same as one that left it alone.
    mods_context().last_error = "earlier";

    ModOptionInfo o = prefilled<ModOptionInfo>();
    ASSERT_EQ(T().feature_option_get(T().context, "a.pack", "main", 0, &o), 1);
    EXPECT_STREQ(o.option_id, "level");
    EXPECT_STREQ(o.label, "Volume level");
    EXPECT_STREQ(o.group, "Sound");
    EXPECT_STREQ(o.current_value, "4");
    EXPECT_STREQ(o.default_value, "4");
    EXPECT_EQ(o.type, 2);
    EXPECT_EQ(o.min, 0);
    EXPECT_EQ(o.max, 10);
    EXPECT_EQ(o.step, 2);
    EXPECT_EQ(o.choice_count, 0);
    EXPECT_EQ(o.read_only, 0);
    // There are two options, so index 2 is one past the end.
    EXPECT_EQ(T().feature_option_get(T().context, "a.pack", "main", 2, &o), 0);
    EXPECT_EQ(T().feature_option_get(T().context, "a.pack", "none", 0, &o), 0);
    EXPECT_EQ(T().option_get(T().context, "a.pack", 0, &o), 0) << "no package-level options";

    ModChoiceInfo c = prefilled<ModChoiceInfo>();
    ASSERT_EQ(T().feature_choice_get(T().context, "a.pack", "main", "mode", 1, &c), 1);
    EXPECT_STREQ(c.value, "loud");
    EXPECT_STREQ(c.label, "Loud");
    EXPECT_EQ(T().feature_choice_get(T().context, "a.pack", "main", "mode", 2, &c), 0);
    EXPECT_EQ(T().choice_get(T().context, "a.pack", "mode", 0, &c), 0);
    EXPECT_EQ(provider_error(), "earlier") << "refusals leave the last error";

    // 12 is above the maximum of 10. The 3 tried next is inside the range but not allowed either:
    // with a minimum of 0 and a step of 2, the values are 0, 2, 4, 6, 8 and 10.
    EXPECT_EQ(T().feature_set_option(T().context, "a.pack", "main", "level", "12"), 0);
    EXPECT_EQ(provider_error(), "Volume level is outside its allowed range");
    EXPECT_EQ(T().feature_set_option(T().context, "a.pack", "main", "level", "3"), 0) << "off the step";
    ASSERT_EQ(T().feature_option_get(T().context, "a.pack", "main", 0, &o), 1);
    EXPECT_STREQ(o.current_value, "4") << "the stored value stays";
    // A value that is accepted also clears the message of the earlier refusal.
    ASSERT_EQ(T().feature_set_option(T().context, "a.pack", "main", "level", "8"), 1);
    EXPECT_EQ(provider_error(), "");
    ASSERT_EQ(T().feature_option_get(T().context, "a.pack", "main", 0, &o), 1);
    EXPECT_STREQ(o.current_value, "8");
    EXPECT_EQ(T().feature_set_option(T().context, "a.pack", "main", "mode", "wild"), 0);
    EXPECT_EQ(provider_error(), "Mode has an unknown choice");
    EXPECT_EQ(T().feature_set_option(T().context, "a.pack", "main", "nothing", "1"), 0);
    EXPECT_EQ(provider_error(), "Mode has an unknown choice") << "an unknown option leaves the last error";

    // Unlike option_get, which refuses silently, setting an option at package level leaves a
    // message that points to the feature.
    EXPECT_EQ(T().set_option(T().context, "a.pack", "level", "8"), 0);
    EXPECT_EQ(provider_error(), "Package-level options are not used; edit the feature.");
}

// Option values as a hand-edited "state.toml" gives them: each one its
// option refuses is replaced at start (an integer by the nearest allowed
// value below it, anything else by the default), shown with its feature as
// a notice (severity 1, after the plan's diagnostics) and committed as
// replaced; setting the option drops its notice.
TEST_F(Provider, SavedOptionValuesTheOptionRefusesAreReplacedAndShown)
{
    // The integer option allows 0, 3, 6 and 9; its maximum of 10 is not on a step. "turbo" has no
    // type and no default and is treated as a boolean that is false.
    const std::string options =
        "[[option]]\nfeature = \"core\"\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\n"
        "min = 0\nmax = 10\nstep = 3\ndefault = 3\n"
        "[[option]]\nfeature = \"core\"\nid = \"turbo\"\nlabel = \"Turbo\"\n"
        "[[option]]\nfeature = \"core\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"soft\"\n"
        "[[option.choice]]\nvalue = \"soft\"\nlabel = \"Soft\"\n[[option.choice]]\nvalue = \"hush\"\nlabel = \"Hush\"\n";
    // 40 becomes 9, because 10 is off the step; 7 becomes 6; -5 has no allowed value below it and
    // becomes the minimum, 0. "lots" is no number, so the default 3 is used. Booleans must be in
    // lower case: "True" is refused. The notices come as level, mode, turbo, which is not the
    // order of the options in the manifest.
    const struct {
        std::string level, turbo, mode;              // as saved
        std::string level_used, turbo_used, mode_used; // as used
        std::vector<std::string> notices;
    } cases[] = {
        {"6", "true", "hush", "6", "true", "hush", {}},
        {"40", "yes", "loud", "9", "false", "soft",
         {"Level: the saved value 40 is outside what it allows (0 to 10 in steps of 3); 9 is used instead.",
          "Mode: the saved value loud is not one of its choices; the default Soft is used instead.",
          "Turbo: the saved value yes is not true or false; the default false is used instead."}},
        {"-5", "false", "soft", "0", "false", "soft",
         {"Level: the saved value -5 is outside what it allows (0 to 10 in steps of 3); 0 is used instead."}},
        {"7", "True", "soft", "6", "false", "soft",
         {"Level: the saved value 7 is outside what it allows (0 to 10 in steps of 3); 6 is used instead.",
          "Turbo: the saved value True is not true or false; the default false is used instead."}},
        {"lots", "false", "soft", "3", "false", "soft",
         {"Level: the saved value lots is not a whole number; the default 3 is used instead."}},
    };
    // Written once before the loop: each case replaces only the state file and starts again on the
    // same package.
    put("a.pack", "1.0.0", options);
    for (const auto &c : cases) {
        mods_test_reset();
        // The file has to be in place before mods_initialize reads it. "ghost" belongs to no
        // option of the package; it must cause no notice and still be there after the commit.
        testutil::write_text(mods / "state.toml", "format_version = 1\n\n[[feature]]\npackage_id = \"a.pack\"\n"
                                                  "id = \"core\"\nenabled = true\n\n[feature.values]\n"
                                                  "ghost = \"kept\"\nlevel = \"" + c.level + "\"\nmode = \"" +
                                                      c.mode + "\"\nturbo = \"" + c.turbo +
                                                      "\"\n\n# end of mod state\n");
        std::string err;
        // Capturing starts before the runtime does, because the notices are printed to stderr
        // while it starts.
        StderrCapture capture;
        ASSERT_TRUE(mods_initialize(mods, kTarget, kStockSha, &err)) << err;
        std::string expected_err;
        for (const std::string &n : c.notices)
            expected_err += "mods: a.pack/core: " + n + "\n";
        EXPECT_EQ(capture.text(), expected_err) << c.level;

        ModOptionInfo o = prefilled<ModOptionInfo>();
        // These follow the manifest's order (level, turbo, mode), which is the order
        // feature_option_get counts in. The saved file and the notices use another one.
        const std::string used[] = {c.level_used, c.turbo_used, c.mode_used};
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(T().feature_option_get(T().context, "a.pack", "core", i, &o), 1);
            EXPECT_EQ(std::string(o.current_value), used[i]) << c.level << " option " << i;
        }
        // The feature is enabled and has no other trouble, so the notices are all that is counted.
        ASSERT_EQ(T().diagnostic_count(T().context, "a.pack", "core"), int(c.notices.size())) << c.level;
        for (size_t i = 0; i < c.notices.size(); i++) {
            ModDiagnosticInfo d = prefilled<ModDiagnosticInfo>();
            ASSERT_EQ(T().diagnostic_get(T().context, "a.pack", "core", int(i), &d), 1);
            EXPECT_EQ(d.severity, 1);
            EXPECT_EQ(std::string(d.message), c.notices[i]);
            EXPECT_STREQ(d.code, "");
            EXPECT_STREQ(d.related_feature_id, "");
        }
        EXPECT_EQ(feature_info("a.pack", "core").needs_attention, 0) << "a notice asks nothing of the user";

        ASSERT_EQ(T().commit(T().context, nullptr), 1) << provider_error();
        std::string state = testutil::read_text(mods / "state.toml");
        // The commit writes the values in use and not the refused ones, so the next start finds
        // nothing to replace. The unknown "ghost" is written back unchanged.
        EXPECT_NE(state.find("[feature.values]\nghost = \"kept\"\nlevel = \"" + c.level_used + "\"\nmode = \"" +
                             c.mode_used + "\"\nturbo = \"" + c.turbo_used + "\"\n"),
                  std::string::npos)
            << state;
    }
    // Setting an option drops its notice only.
    ASSERT_EQ(T().diagnostic_count(T().context, "a.pack", "core"), 1);
    // The last case, with "lots" as the level, is still loaded, so the one notice belongs to
    // "level". Setting "turbo" must leave it alone, and setting "level" removes it.
    ASSERT_EQ(T().feature_set_option(T().context, "a.pack", "core", "turbo", "true"), 1);
    EXPECT_EQ(T().diagnostic_count(T().context, "a.pack", "core"), 1);
    ASSERT_EQ(T().feature_set_option(T().context, "a.pack", "core", "level", "9"), 1);
    EXPECT_EQ(T().diagnostic_count(T().context, "a.pack", "core"), 0);
}

TEST_F(Provider, VersionFlagsSelectAndRemove)
{
    put("a.pack", "1.0.0");
    put("a.pack", "1.1.0");
    put("other", "1.0.0"); // a sibling a "../other" version text would reach
    std::string err;
    ASSERT_TRUE(mods_initialize(mods, kTarget, kStockSha, &err)) << err;

    ASSERT_EQ(T().version_count(T().context, "a.pack"), 2);
    EXPECT_EQ(T().version_count(T().context, "nothing"), 0);
    ModVersionInfo v0 = version("a.pack", 0), v1 = version("a.pack", 1);
    EXPECT_STREQ(v0.version, "1.0.0");
    EXPECT_EQ(v0.in_use, 0);
    EXPECT_EQ(v0.removable, 1);
    EXPECT_STREQ(v1.version, "1.1.0");
    EXPECT_EQ(v1.in_use, 1) << "the greatest version by default";
    EXPECT_EQ(v1.removable, 1) << "in use, every feature off";

    ASSERT_EQ(T().feature_enable(T().context, "a.pack", "core", 1), 1);
    // The version is in use and a feature is now on, so it loses the flag it had a moment ago. The
    // refusal below is the same rule applied by remove.
    EXPECT_EQ(version("a.pack", 1).removable, 0);
    EXPECT_EQ(T().remove(T().context, "a.pack", "1.1.0"), 0);
    EXPECT_EQ(provider_error(), "Disable this package's features before removing it.");
    EXPECT_TRUE(fs::exists(mods / "packages" / "a.pack" / "1.1.0"));

    EXPECT_EQ(T().select(T().context, "a.pack", "9.9.9"), 0);
    EXPECT_EQ(provider_error(), "Unknown package version.");
    EXPECT_EQ(version("a.pack", 1).in_use, 1) << "selection unchanged";
    // After this 1.1.0 is no longer in use, which is what allows its removal below although the
    // feature is still on.
    ASSERT_EQ(T().select(T().context, "a.pack", "1.0.0"), 1);
    EXPECT_EQ(provider_error(), "");
    EXPECT_EQ(version("a.pack", 0).in_use, 1);
    EXPECT_EQ(mods_context().selections["a.pack"].selected_version, "1.0.0");

    // Another version of the package goes while a feature is on.
    ASSERT_EQ(T().remove(T().context, "a.pack", "1.1.0"), 1);
    EXPECT_EQ(provider_error(), "");
    EXPECT_FALSE(fs::exists(mods / "packages" / "a.pack" / "1.1.0"));
    EXPECT_EQ(T().version_count(T().context, "a.pack"), 1);

    // The text has to be the name of an installed version, not just lead to a folder that exists.
    // From packages/a.pack, "../other" would reach packages/other, ".." the packages folder and ""
    // the package's own folder. "1.0.0/../../other" begins with a version that is installed and
    // ends up in packages/other too.
    for (const char *bad : {"2.0.0", "../other", "..", "", "1.0.0/../../other"}) {
        EXPECT_EQ(T().remove(T().context, "a.pack", bad), 0) << bad;
        EXPECT_EQ(provider_error(), "Cannot remove package version.") << bad;
    }
    // The same for the id: as a path it would lead to other's folder, but no package has that id.
    EXPECT_EQ(T().remove(T().context, "../packages/other", "1.0.0"), 0);
    EXPECT_TRUE(fs::exists(mods / "packages" / "other" / "1.0.0"));
    EXPECT_TRUE(fs::exists(mods / "packages" / "a.pack" / "1.0.0"));

    // The selection keeps its text; the greatest remaining version is used.
    ASSERT_EQ(T().feature_enable(T().context, "a.pack", "core", 0), 1);
    put("a.pack", "0.9.0");
    // put only writes to the disk, so the new version is unknown until this scan.
    ASSERT_TRUE(mods_scan_packages(&err)) << err;
    // Allowed only because the feature was switched off above: 1.0.0 is the version in use.
    ASSERT_EQ(T().remove(T().context, "a.pack", "1.0.0"), 1);
    EXPECT_EQ(mods_context().selections["a.pack"].selected_version, "1.0.0");
    EXPECT_STREQ(version("a.pack", 0).version, "0.9.0");
    EXPECT_EQ(version("a.pack", 0).in_use, 1);
}

TEST_F(Provider, InstallSelectsTheNewVersion)
{
    // The new version will fall between these two and 1.0.0 is selected first. If 2.0.0 is in use
    // afterwards, that can only come from the install, as the greatest version is 3.0.0.
    put("a.pack", "1.0.0");
    put("a.pack", "3.0.0");
    std::string err;
    ASSERT_TRUE(mods_initialize(mods, kTarget, kStockSha, &err)) << err;
    ASSERT_EQ(T().select(T().context, "a.pack", "1.0.0"), 1);
    // A marker, so that the empty error after the install proves it was cleared.
    mods_context().last_error = "earlier";

    ASSERT_EQ(T().install(T().context, archive("a.pack", "2.0.0").c_str()), 1) << provider_error();
    EXPECT_EQ(provider_error(), "");
    ASSERT_EQ(T().version_count(T().context, "a.pack"), 3);
    // The versions are sorted, so 2.0.0 takes the middle place and 3.0.0 moves to index 2.
    EXPECT_EQ(version("a.pack", 1).in_use, 1);
    EXPECT_STREQ(version("a.pack", 1).version, "2.0.0");

    // The archive is made again from the same manifest; what counts is that this id and version
    // are already installed.
    EXPECT_EQ(T().install(T().context, archive("a.pack", "2.0.0").c_str()), 0) << "never replaced";
    EXPECT_EQ(provider_error(), "a.pack 2.0.0 is already installed");
    EXPECT_EQ(T().install(T().context, (dir / "missing.snesmod").c_str()), 0);
    EXPECT_EQ(provider_error(), "cannot open " + (dir / "missing.snesmod").string());
    // A FIFO (as a file picker may hand one over) is refused at once, never
    // waited on.
    ASSERT_EQ(mkfifo((dir / "pipe.snesmod").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits until something writes to it, and nothing here
    // ever does. An install that just opened the path would hang the test, so the kind of file has
    // to be found out first.
    EXPECT_EQ(T().install(T().context, (dir / "pipe.snesmod").c_str()), 0);
    EXPECT_EQ(provider_error(), "cannot open " + (dir / "pipe.snesmod").string() +
                                    ": it is not a regular file (a pipe, socket or device)");
}

// What the table hands out names the package whole: a version of 31 bytes
// (the record's room) installs and is removed by the text the record holds;
// one byte more is refused at install, so no cut version is ever shown.
TEST_F(Provider, AVersionThatFillsTheRecordCanBeRemovedAndALongerOneIsRefused)
{
    std::string err;
    ASSERT_TRUE(mods_initialize(mods, kTarget, kStockSha, &err)) << err;
    // Six characters and 25 more make 31, the longest text the record can hold with its
    // terminator.
    const std::string v31 = "1.0.0-" + std::string(25, 'r');
    ASSERT_EQ(T().install(T().context, archive("a.pack", v31).c_str()), 1) << provider_error();
    ModPackageInfo p = prefilled<ModPackageInfo>();
    ASSERT_EQ(T().package_get(T().context, 0, &p), 1);
    ASSERT_STREQ(p.id, "a.pack");
    EXPECT_EQ(std::string(p.version), v31);
    // The id and version are passed back straight from the record, as a launcher would do. A
    // version that had been cut would name no installed package. The feature is off after the
    // install, so nothing else stands in the way of the removal.
    EXPECT_EQ(T().remove(T().context, p.id, p.version), 1) << provider_error();
    EXPECT_FALSE(fs::exists(mods / "packages" / "a.pack" / v31));

    // One more letter makes 32 bytes. The refusal leaves nothing installed, as the count of 0
    // shows.
    EXPECT_EQ(T().install(T().context, archive("a.pack", v31 + "c").c_str()), 0);
    EXPECT_EQ(provider_error(), "package version is longer than 31 bytes: " + v31 + "c");
    EXPECT_EQ(T().package_count(T().context), 0);
}

TEST_F(Provider, ResourcesThroughTheTable)
{
    fs::create_directories(dir / "music");
    InstalledPackages store;
    // Both packages get the same two resources: "pack" with a shared key, and "notes" without one.
    // The test rests on that difference.
    for (const char *id : {"a.pack", "b.pack"}) {
        PackageManifest p = package(id, {{"main", "Main", {}, {}, true}});
        ManifestResource r;
        r.feature = "main";
        r.id = "pack";
        r.label = "Music pack";
        r.description = "MSU-1 tracks";
        r.format = "directory";
        r.identity = "snes.msu1.pack";
        r.shared_key = "msu1";
        // The copy becomes an optional file resource: with no format it is a file and not a
        // folder, and with no shared key its path belongs to one feature alone.
        ManifestResource own = r;
        own.id = "notes";
        own.format = "";
        own.shared_key = "";
        own.required = false;
        own.file_patterns = "*";
        own.file_description = "Owner resource";
        p.resources = {r, own};
        add(store, p);
    }
    start(store);

    ASSERT_EQ(T().feature_resource_count(T().context, "a.pack", "main"), 2);
    EXPECT_EQ(T().feature_resource_count(T().context, "a.pack", "none"), 0);
    ModResourceInfo r = prefilled<ModResourceInfo>();
    ASSERT_EQ(T().feature_resource_get(T().context, "a.pack", "main", 0, &r), 1);
    EXPECT_STREQ(r.resource_id, "pack");
    EXPECT_STREQ(r.label, "Music pack");
    EXPECT_STREQ(r.description, "MSU-1 tracks");
    EXPECT_STREQ(r.path, "");
    // The wording follows the format: a folder is asked for here, where a resource without a
    // format asks for a file.
    EXPECT_STREQ(r.status_text, "Required: select a folder");
    EXPECT_STREQ(r.format, "directory");
    EXPECT_EQ(r.required, 1);
    EXPECT_EQ(r.satisfied, 0);
    // Only the required resource counts; the optional one is not selected either and adds nothing.
    EXPECT_EQ(T().diagnostic_count(T().context, "a.pack", "main"), 1);
    EXPECT_FALSE(mods_context().current_plan.ok);

    // Set through one package, seen by both.
    const std::string music = (dir / "music").string();
    // The path goes in through b.pack and is stored under the shared key "msu1", so a.pack, which
    // names the same key, reads it too.
    ASSERT_EQ(T().feature_resource_set_path(T().context, "b.pack", "main", "pack", music.c_str()), 1);
    for (const char *id : {"a.pack", "b.pack"}) {
        ASSERT_EQ(T().feature_resource_get(T().context, id, "main", 0, &r), 1);
        EXPECT_EQ(std::string(r.path), music) << id;
        EXPECT_STREQ(r.status_text, "Selected") << id;
        EXPECT_EQ(r.satisfied, 1) << id;
    }
    // The test does not refresh the plan itself; setting the path has to do that.
    EXPECT_TRUE(mods_context().current_plan.ok) << "re-resolved";

    // The path is a folder, but this resource wants a file. The call still returns 1 and keeps the
    // path; what is wrong with it is told only by the status text.
    ASSERT_EQ(T().feature_resource_set_path(T().context, "a.pack", "main", "notes", music.c_str()), 1);
    ASSERT_EQ(T().feature_resource_get(T().context, "a.pack", "main", 1, &r), 1);
    EXPECT_STREQ(r.status_text, "File not found");
    EXPECT_STREQ(r.file_patterns, "*");
    EXPECT_STREQ(r.file_description, "Owner resource");
    ASSERT_EQ(T().feature_resource_get(T().context, "b.pack", "main", 1, &r), 1);
    EXPECT_STREQ(r.status_text, "Not selected") << "a resource without a key is per feature";
    // Index 2 is one past the two resources. An unknown resource id and a null path are refused
    // with 0 as well.
    EXPECT_EQ(T().feature_resource_get(T().context, "a.pack", "main", 2, &r), 0);
    EXPECT_EQ(T().feature_resource_set_path(T().context, "a.pack", "main", "nothing", "x"), 0);
    EXPECT_EQ(T().feature_resource_set_path(T().context, "a.pack", "main", "pack", nullptr), 0);
}

TEST_F(Provider, ErrorIsNeverNull)
{
    // Callers such as the plain-C scenario hand this text straight to strcmp and to a "%s" format,
    // where a null pointer would be undefined behaviour. The table's own context is null too, so
    // passing nullptr is the ordinary call.
    EXPECT_NE(T().error(nullptr), nullptr);
    EXPECT_STREQ(T().error(nullptr), "");
    EXPECT_EQ(T().package_count(nullptr), 0);
    EXPECT_EQ(T().feature_count(nullptr), 0);
}

} // namespace
