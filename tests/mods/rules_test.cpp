// Selection rules: requirements with their depth limit, cycles, conflicting
// plug-in claims, the cascade, the engine-owned package and versions in use,
// plus the option, id and SHA-256 checks and the reference labels.
#include <cstdio>

#include "mods_fixture.h"

using namespace modtest;

namespace {

class Rules : public ModsTest {};

// Two digits with a leading zero keep byte order equal to chain order, as in f02 before f10.
std::string chain_id(int i)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "f%02d", i);
    return buf;
}

// Each feature requires the next and the last one requires nothing: chain_store(3) gives f00 ->
// f01 -> f02.
InstalledPackages chain_store(int length)
{
    std::vector<FeatureSpec> features;
    for (int i = 0; i < length; i++) {
        FeatureSpec f{chain_id(i), "Link " + chain_id(i)};
        if (i + 1 < length)
            f.requires_refs = {"chain/" + chain_id(i + 1)};
        features.push_back(f);
    }
    InstalledPackages store;
    add(store, package("chain", features));
    return store;
}

// Switching on f00 reaches f17, the 18th feature, and stops, so f18 and f19 stay off. That leaves
// f17 with a requirement that is off; the cascade drops f17, then f16 for want of f17, and so on
// down to f00.
TEST_F(Rules, ChainOfTwentySwitchesEighteenOnThenTheCascadeSwitchesAllOff)
{
    start(chain_store(20));
    StderrCapture err;
    enable("chain", "f00");
    std::string printed = err.text();
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(on("chain", chain_id(i)), i < 18) << chain_id(i);
    EXPECT_NE(printed.find("mods: requirements of chain/f00 go deeper than 18 features"), std::string::npos)
        << printed;

    mods_disable_unsatisfied_features();
    for (int i = 0; i < 20; i++)
        EXPECT_FALSE(on("chain", chain_id(i))) << chain_id(i);
}

// The longest chain that fits: f17 is the 18th feature and requires nothing, so no warning is
// printed and the cascade finds each requirement met.
TEST_F(Rules, ChainOfEighteenFitsWithoutALine)
{
    start(chain_store(18));
    StderrCapture err;
    enable("chain", "f00");
    EXPECT_EQ(err.text(), "");
    for (int i = 0; i < 18; i++)
        EXPECT_TRUE(on("chain", chain_id(i))) << chain_id(i);
    mods_disable_unsatisfied_features();
    EXPECT_TRUE(on("chain", "f00"));
}

// The requirements run a/x -> b/y -> c/z -> a/x, so a walk that did not stop at some point would
// go round without end. Afterwards each feature has its requirement on, and the cascade leaves the
// ring alone.
TEST_F(Rules, RequirementCycleStops)
{
    InstalledPackages store;
    add(store, package("a", {{"x", "X", {"b/y"}}}));
    add(store, package("b", {{"y", "Y", {"c/z"}}}));
    add(store, package("c", {{"z", "Z", {"a/x"}}}));
    start(store);
    enable("a", "x");
    EXPECT_TRUE(on("a", "x"));
    EXPECT_TRUE(on("b", "y"));
    EXPECT_TRUE(on("c", "z"));
    mods_disable_unsatisfied_features();
    EXPECT_TRUE(on("a", "x"));
}

TEST_F(Rules, UnresolvedRequirementsAreSkippedBySwitchingAndCascade)
{
    InstalledPackages store;
    // The unresolvable "gone/q" stands first, so giving up at it would leave a/y off.
    add(store, package("a", {{"x", "X", {"gone/q", "a/y"}}, {"y", "Y"}}));
    start(store);
    enable("a", "x");
    EXPECT_TRUE(on("a", "y"));
    mods_disable_unsatisfied_features();
    EXPECT_TRUE(on("a", "x"));
}

// The ids sort in the order of dependence, and the one switched off comes last. A single pass from
// first to third would meet first while second is still on, so the cascade has to carry each
// change back up the chain.
TEST_F(Rules, CascadeSwitchesTheChainOffInOneCall)
{
    InstalledPackages store;
    add(store, package("first", {{"f", "F", {"second/f"}, {}, true}}));
    add(store, package("second", {{"f", "F", {"third/f"}, {}, true}}));
    add(store, package("third", {{"f", "F", {}, {}, true}}));
    start(store);
    set_choice("third", "f", false);
    mods_disable_unsatisfied_features();
    EXPECT_FALSE(on("second", "f"));
    EXPECT_FALSE(on("first", "f"));
    const FeatureSelection &sel = mods_context().selections.at("first").features.at("f");
    // These features are on by default, so the cascade has to record its off as an explicit choice
    // for it to hold against the default.
    EXPECT_TRUE(sel.explicitly_set);
    EXPECT_FALSE(sel.enabled);
}

// a/x claims p.one and p.two. b/y shares p.two and goes off, so one plug-in in common is enough;
// b/z with p.nine and a/keep with p.three overlap with nothing and stay on.
TEST_F(Rules, SwitchingOnTurnsOffFeaturesSharingAPlugin)
{
    InstalledPackages store;
    add(store, package("a", {{"x", "X", {}, {"p.one", "p.two"}}, {"keep", "Keep", {}, {"p.three"}, true}}));
    add(store, package("b", {{"y", "Y", {}, {"p.two"}, true}, {"z", "Z", {}, {"p.nine"}, true}}));
    start(store);
    enable("a", "x");
    EXPECT_TRUE(on("a", "x"));
    EXPECT_FALSE(on("b", "y"));
    EXPECT_TRUE(on("b", "z"));
    EXPECT_TRUE(on("a", "keep"));
    EXPECT_TRUE(mods_context().selections.at("b").features.at("y").explicitly_set);
}

// Versions compare as text, not as numbers: at the third character '9' is greater than '1', so
// 1.9.0 beats 1.10.0. A selected version wins if it is installed.
TEST_F(Rules, VersionInUseIsTheLastInByteOrderUnlessSelected)
{
    InstalledPackages store;
    add(store, package("pkg", {{"f", "F"}}, "1.10.0"));
    add(store, package("pkg", {{"f", "F"}}, "1.9.0"));
    start(store);
    EXPECT_EQ(manifest("pkg").version, "1.9.0");
    mods_context().selections["pkg"].selected_version = "1.10.0";
    EXPECT_EQ(manifest("pkg").version, "1.10.0");
    mods_context().selections["pkg"].selected_version = "2.0.0";
    EXPECT_EQ(manifest("pkg").version, "1.9.0") << "a missing version falls back to the greatest";
    EXPECT_EQ(mods_selected_manifest("absent"), nullptr);
}

// A package with one feature is labelled by its name alone; with two, the feature label is added
// in brackets. Without a package name the feature label serves, and a reference that resolves to
// nothing comes back unchanged.
TEST_F(Rules, ReferenceLabels)
{
    InstalledPackages store;
    add(store, package("two", {{"music", "Music"}, {"gfx", "Graphics"}}, "1.0.0", "Pack"));
    add(store, package("one", {{"music", "Music"}}, "1.0.0", "Pack"));
    PackageManifest nameless = package("nameless", {{"f", "Feature F"}, {"g", "Feature G"}});
    nameless.name.clear();
    add(store, nameless);
    start(store);
    const struct {
        const char *reference;
        const char *label;
    } cases[] = {
        {"two/music", "Pack (Music)"}, {"one/music", "Pack"},        {"nameless/g", "Feature G"},
        {"two/none", "two/none"},      {"gone/x", "gone/x"},         {"one", "one"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mods_feature_ref_label(c.reference), c.label) << c.reference;
}

TEST_F(Rules, EngineOwnedFeatureKeepsTheRequestNotAForcedCapture)
{
    // Static, because lambdas that become plain function pointers cannot capture a local. The
    // value is then assigned separately, since a static keeps its old one if the test runs again
    // in the same process.
    static bool requested;
    requested = false;
    static const ModsCoverageSwitch forced = {
        [](int on) { requested = on != 0; },
        [] { return 1; },
        [] { return 0; },
        [] { return "config"; },
    };
    mods_set_coverage_switch(&forced);
    start({});
    const PackageManifest &engine = manifest(kEnginePackageId);
    ASSERT_TRUE(engine.engine_owned);
    const ManifestFeature &capture = feat(kEnginePackageId, "capture");
    EXPECT_TRUE(mods_feature_enabled(engine, capture)) << "capture forced on by the configuration";
    EXPECT_FALSE(requested);
    const FeatureSelection &sel = mods_context().selections.at(kEnginePackageId).features.at("capture");
    EXPECT_FALSE(sel.enabled) << "a forced capture is not the user's choice";

    mods_enable_feature_with_requirements(engine, capture, 0);
    EXPECT_TRUE(requested);
    mods_disable_feature(engine, capture);
    EXPECT_FALSE(requested);
    EXPECT_TRUE(mods_context().current_plan.ok);
}

// The unfiltered lists count the engine-owned package and its feature beside a/f, which gives 2;
// the visible list leaves the package out until capture is on.
TEST_F(Rules, EngineOwnedPackageIsListedOnlyWhileExposedOrCapturing)
{
    InstalledPackages store;
    add(store, package("a", {{"f", "F"}}));
    start(store);
    EXPECT_EQ(mods_package_list().size(), 2u);
    EXPECT_EQ(mods_visible_packages().size(), 1u);
    EXPECT_EQ(mods_feature_list().size(), 2u) << "features include the engine-owned one";
    enable(kEnginePackageId, "capture");
    EXPECT_TRUE(on(kEnginePackageId, "capture"));
    EXPECT_EQ(mods_visible_packages().size(), 2u);
}

// The ids of 96 and 97 letters mark the length limit. A dot may stand inside but not at either
// end, and the last row is non-ASCII text in UTF-8.
TEST(ModChecks, IdValidity)
{
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"a.b-c_1", true},       {"a", true},         {std::string(96, 'a'), true}, {"", false},
        {".ab", false},          {"ab.", false},      {"aB", false},                {std::string(97, 'a'), false},
        {"a b", false},          {"a/b", false},      {"9.x", true},                {"\xc3\xa9t\xc3\xa9", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(manifest_valid_id(c.id), c.valid) << c.id;
}

TEST(ModChecks, Sha256Validity)
{
    EXPECT_TRUE(manifest_valid_sha256(kStockSha));
    EXPECT_FALSE(manifest_valid_sha256(kStockSha.substr(1)));
    EXPECT_FALSE(manifest_valid_sha256(kStockSha + "0"));
    std::string upper = kStockSha;
    upper[10] = 'A';
    EXPECT_FALSE(manifest_valid_sha256(upper));
    EXPECT_FALSE(manifest_valid_sha256(std::string(63, 'a') + "g"));
}

TEST(ModChecks, OptionValues)
{
    ManifestOption integer;
    integer.label = "Speed";
    integer.type = kOptionInteger;
    integer.min = 0;
    integer.max = 10;
    integer.step = 5;
    ManifestOption boolean;
    boolean.label = "Flag";
    ManifestOption choice;
    choice.label = "Mode";
    choice.type = kOptionChoice;
    choice.choices = {{"fast", "Fast"}, {"slow", "Slow"}};
    // A step of 0 would mean a division by zero in a remainder check, so the option refuses even
    // its own minimum.
    ManifestOption zero_step = integer;
    zero_step.step = 0;
    // max - min is 2^64 - 1 here, which does not fit in int64_t, so a signed subtraction in the
    // range or step check would overflow.
    ManifestOption wide = integer;
    wide.min = INT64_MIN;
    wide.max = INT64_MAX;
    wide.step = 1;

    // With range 0 to 10 and step 5, 3 is off the step, 15 is on it but too high and -5 is too
    // low. White space around a number is accepted, but not inside it; booleans and choices must
    // match exactly.
    const struct {
        const ManifestOption *option;
        std::string value;
        const char *message; // null: valid
    } cases[] = {
        {&integer, "0", nullptr},
        {&integer, " 5 ", nullptr},
        {&integer, "\t10\n", nullptr},
        {&integer, "+5", nullptr},
        {&integer, "3", "Speed is outside its allowed range"},
        {&integer, "15", "Speed is outside its allowed range"},
        {&integer, "-5", "Speed is outside its allowed range"},
        {&integer, "", "Speed is outside its allowed range"},
        {&integer, "5x", "Speed is outside its allowed range"},
        {&integer, "5 5", "Speed is outside its allowed range"},
        {&integer, "-", "Speed is outside its allowed range"},
        {&integer, "99999999999999999999", "Speed is outside its allowed range"},
        {&zero_step, "0", "Speed is outside its allowed range"},
        {&wide, "9223372036854775807", nullptr},
        {&wide, "-9223372036854775808", nullptr},
        {&wide, "9223372036854775808", "Speed is outside its allowed range"},
        {&boolean, "true", nullptr},
        {&boolean, "false", nullptr},
        {&boolean, "True", "Flag must be true or false"},
        {&boolean, " true", "Flag must be true or false"},
        {&choice, "slow", nullptr},
        {&choice, "Slow", "Mode has an unknown choice"},
        {&choice, "", "Mode has an unknown choice"},
    };
    for (const auto &c : cases) {
        std::string message = "untouched";
        bool ok = mods_validate_option_value(*c.option, c.value, message);
        EXPECT_EQ(ok, c.message == nullptr) << c.option->label << " '" << c.value << "'";
        EXPECT_EQ(message, c.message ? c.message : "untouched") << c.value;
    }
}

} // namespace
