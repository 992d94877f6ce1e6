// Switching features off through the provider table, many in a row as the
// Mods page's "Disable all" does: every operation that follows sees exactly
// the choices, the cascade and the plan that switching them off one at a
// time, each followed by its cascade and plan, would have left (the expected
// values below follow that rule by hand).
#include "mods/provider/provider.h"
#include "mods_fixture.h"

using namespace modtest;

namespace {

class FeatureSwitch : public ModsTest {
protected:
    // p: base; addon and extra require base, deep requires addon; lone
    // stands alone. q: uses requires p/deep; ghost requires a package that
    // is not installed. Everything but extra is on by default.
    void SetUp() override
    {
        ModsTest::SetUp();
        InstalledPackages store;
        add(store, package("p", {{"base", "Base", {}, {}, true},
                                 {"addon", "Addon", {"p/base"}, {}, true},
                                 {"deep", "Deep", {"p/addon"}, {}, true},
                                 {"extra", "Extra", {"p/base"}, {}, false},
                                 {"lone", "Lone", {}, {}, true}}));
        add(store, package("q", {{"uses", "Uses", {"p/deep"}, {}, true}, {"ghost", "Ghost", {"z/none"}, {}, true}}));
        start(store);
    }

    // The effective states as the table reports them, "package/feature" ->
    // on, read in one pass.
    std::map<std::string, bool> states()
    {
        std::map<std::string, bool> out;
        const int n = T().feature_count(T().context);
        for (int i = 0; i < n; i++) {
            ModFeatureInfo f;
            EXPECT_EQ(T().feature_get(T().context, i, &f), 1);
            if (std::string(f.package_id) != kEnginePackageId)
                out[std::string(f.package_id) + "/" + f.feature_id] = f.enabled != 0;
        }
        return out;
    }

    int off(const char *package_id, const char *feature_id)
    {
        return T().feature_enable(T().context, package_id, feature_id, 0);
    }
};

TEST_F(FeatureSwitch, FeaturesSwitchedOffInARowCascadeBeforeTheNextRead)
{
    ASSERT_EQ(T().diagnostic_count(T().context, "q", "ghost"), 1);
    ASSERT_EQ(off("p", "base"), 1);
    ASSERT_EQ(off("q", "ghost"), 1);
    EXPECT_STREQ(T().error(T().context), "");
    // Off with base: addon (requires base), deep (requires addon), uses
    // (requires deep).
    EXPECT_EQ(states(), (std::map<std::string, bool>{{"p/addon", false},
                                                     {"p/base", false},
                                                     {"p/deep", false},
                                                     {"p/extra", false},
                                                     {"p/lone", true},
                                                     {"q/ghost", false},
                                                     {"q/uses", false}}));
    EXPECT_EQ(T().diagnostic_count(T().context, "q", "ghost"), 0) << "the plan follows";
    EXPECT_TRUE(mods_current_plan().ok);
}

// Switching on after switching off: the cascade of the off came first, so
// addon (off with base) stays off when extra brings base back.
TEST_F(FeatureSwitch, SwitchingOnSeesTheCascadeOfTheSwitchesBefore)
{
    ASSERT_EQ(off("p", "base"), 1);
    ASSERT_EQ(T().feature_enable(T().context, "p", "extra", 1), 1);
    EXPECT_EQ(states(), (std::map<std::string, bool>{{"p/addon", false},
                                                     {"p/base", true},
                                                     {"p/deep", false},
                                                     {"p/extra", true},
                                                     {"p/lone", true},
                                                     {"q/ghost", true},
                                                     {"q/uses", false}}));
}

// PLAY straight after the switches: the commit writes the cascaded choices.
TEST_F(FeatureSwitch, ACommitRightAfterTheSwitchesWritesTheCascadedChoices)
{
    const char *const switched[][2] = {{"p", "lone"}, {"p", "addon"}, {"q", "ghost"}};
    for (const auto &s : switched)
        ASSERT_EQ(off(s[0], s[1]), 1) << s[1];
    ASSERT_EQ(T().commit(T().context, nullptr), 1) << T().error(T().context);
    const std::string state = testutil::read_text(dir / "mods" / "state.toml");
    for (const char *line : {"package_id = \"p\"\nid = \"addon\"\nenabled = false\n",
                             "package_id = \"p\"\nid = \"base\"\nenabled = true\n",
                             "package_id = \"p\"\nid = \"deep\"\nenabled = false\n",
                             "package_id = \"p\"\nid = \"lone\"\nenabled = false\n",
                             "package_id = \"q\"\nid = \"uses\"\nenabled = false\n"})
        EXPECT_NE(state.find(line), std::string::npos) << line << state;
}

} // namespace
