// Hook lists, plug-in activation and the VRAM watch: the filter and tick
// walks with their failure handling, activation order, the machine's APU
// port path through the filter walk, and the [[plugin]] claim rule.
#include <stdexcept>

#include "../core/machine_fixture.h"
#include "mods_fixture.h"

using namespace modtest;

namespace {

// The hooks are plain functions with no state of their own, so they record their runs in this one
// list. It lives as long as the process, so the fixtures empty it before each test.
std::vector<std::string> &calls()
{
    static std::vector<std::string> list;
    return list;
}

// Logs before it decides, so the list shows each write offered and not just those taken. A nonzero
// result consumes the write: 0x2140 gives 1, 0x2141 gives 0.
int32_t consume_2140(uint16_t address, uint8_t)
{
    calls().push_back("consume");
    return address == 0x2140;
}
int32_t pass_all(uint16_t, uint8_t)
{
    calls().push_back("pass");
    return 0;
}
int32_t throw_filter(uint16_t, uint8_t)
{
    calls().push_back("throw");
    throw std::runtime_error("filter broke");
}
// Throws an int, which has no what() text, to reach the handling for exceptions not derived from
// std::exception.
int32_t throw_nothing_filter(uint16_t, uint8_t)
{
    throw 42;
}
void tick_a()
{
    calls().push_back("tick a");
}
void tick_throw()
{
    calls().push_back("tick throw");
    throw std::runtime_error("tick broke");
}
void tick_b()
{
    calls().push_back("tick b");
}
void activation_one()
{
    calls().push_back("activation one");
}
void activation_two()
{
    calls().push_back("activation two");
}
// Adds a tick while activation is still running, which lets a test tell whether the lists are
// emptied before the plug-ins run or after.
void plugin_alpha()
{
    calls().push_back("plugin alpha");
    mods_test_add_frame_tick(tick_a);
}
void plugin_beta()
{
    calls().push_back("plugin beta");
}
void activation_throw()
{
    calls().push_back("activation throw");
    throw std::logic_error("activation broke");
}

class Hooks : public ModsTest {
protected:
    void SetUp() override
    {
        ModsTest::SetUp();
        calls().clear();
    }
};

TEST_F(Hooks, EmptyListsPassEverything)
{
    // The range is 64 addresses, all of the APU port window.
    for (uint32_t a = 0x2140; a <= 0x217F; a++)
        EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(uint16_t(a), 0x55), 0) << std::hex << a;
    snes_mod_runtime_frame_tick_c();
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
}

TEST_F(Hooks, FirstConsumingFilterEndsTheWalk)
{
    // A null entry must be stepped over without ending the walk, so the filter behind it still
    // gets its turn.
    mods_test_add_apu_filter(nullptr);
    mods_test_add_apu_filter(consume_2140);
    mods_test_add_apu_filter(pass_all);
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 1), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"consume"}));
    calls().clear();
    // Same filters, another port: the first one declines, so the walk goes on to pass_all and the
    // result stays 0.
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2141, 1), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"consume", "pass"}));
}

TEST_F(Hooks, ThrowingFilterIsReportedAndTheWriteDelivered)
{
    // Makes the manager active, so that the check of the flag at the end has something to prove.
    start({});
    mods_test_add_apu_filter(throw_filter);
    mods_test_add_apu_filter(consume_2140);
    StderrCapture err;
    // consume_2140 would have taken this write. The result 0 shows that it was never asked, and
    // that the machine still delivers the write after a filter fails.
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 7), 0);
    EXPECT_EQ(err.text(), "mods: snes_mod_runtime_filter_apu_write_c failed: filter broke\n");
    EXPECT_EQ(calls(), (std::vector<std::string>{"throw"})) << "later filters are skipped";
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "Mods are unavailable: filter broke");
    EXPECT_TRUE(mods_context().active) << "a caught exception does not change the active flag";
}

TEST_F(Hooks, ThrowWithoutMessageIsAnUnknownException)
{
    mods_test_add_apu_filter(throw_nothing_filter);
    StderrCapture err;
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 7), 0);
    EXPECT_EQ(err.text(), "mods: snes_mod_runtime_filter_apu_write_c failed: unknown exception\n");
    // No start() came before this, so the error text is kept even while the manager is inactive.
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "Mods are unavailable: unknown exception");
}

TEST_F(Hooks, ThrowingTickSkipsTheLaterTicks)
{
    mods_test_add_frame_tick(tick_a);
    mods_test_add_frame_tick(nullptr);
    mods_test_add_frame_tick(tick_throw);
    mods_test_add_frame_tick(tick_b);
    StderrCapture err;
    // The null entry between the two hooks is skipped, while the throw ends the walk for this
    // frame, so tick_b never runs.
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(err.text(), "mods: snes_mod_runtime_frame_tick_c failed: tick broke\n");
    EXPECT_EQ(calls(), (std::vector<std::string>{"tick a", "tick throw"}));
}

TEST_F(Hooks, ActivationOnAnInactiveManagerKeepsTheLists)
{
    mods_test_add_apu_filter(pass_all);
    mods_test_add_frame_tick(tick_a);
    mods_test_add_activation(activation_one);
    // Without start() the manager is inactive, and activation returns before it empties the lists
    // or calls anything. Hooks added earlier therefore remain.
    snes_mod_runtime_activate_plugins_c();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(mods_apu_write_filters().size(), 1u);
    EXPECT_EQ(mods_frame_tick_hooks().size(), 1u);
}

TEST_F(Hooks, ActivationEmptiesTheListsThenRunsActivationsThenBindingsById)
{
    // Both the registration and the packages put beta first, so alpha running first in the result
    // can only come from sorting by plug-in id.
    mods_test_register_plugin("beta", plugin_beta);
    mods_test_register_plugin("alpha", plugin_alpha);
    InstalledPackages store;
    add(store, package("a.pack", {{"f", "F", {}, {"beta"}, true}}));
    add(store, package("b.pack", {{"g", "G", {}, {"alpha"}, true}}));
    start(store);
    // Activation reads the committed plan, so without this commit neither plug-in would run. The
    // empty ROM path leaves out the digest check.
    ASSERT_TRUE(mods_commit_plan(""));
    // This filter and tick_b are added before activation and must be gone after it. The tick_a
    // that plugin_alpha adds comes after the emptying and stays.
    mods_test_add_apu_filter(pass_all);
    mods_test_add_frame_tick(tick_b);
    mods_test_add_activation(activation_one);
    mods_test_add_activation(nullptr);
    mods_test_add_activation(activation_two);

    snes_mod_runtime_activate_plugins_c();
    EXPECT_EQ(calls(), (std::vector<std::string>{"activation one", "activation two", "plugin alpha", "plugin beta"}));
    EXPECT_TRUE(mods_apu_write_filters().empty());
    ASSERT_EQ(mods_frame_tick_hooks().size(), 1u) << "what a plug-in adds stays";
    calls().clear();
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(calls(), (std::vector<std::string>{"tick a"}));
}

TEST_F(Hooks, BindingsComeFromTheCommittedPlanOnly)
{
    mods_test_register_plugin("alpha", plugin_alpha);
    InstalledPackages store;
    add(store, package("a.pack", {{"f", "F", {}, {"alpha"}, true}}));
    // The feature is on by default and its plug-in is registered, so only the missing commit keeps
    // alpha from running.
    start(store);
    snes_mod_runtime_activate_plugins_c();
    EXPECT_TRUE(calls().empty()) << "nothing committed yet";
}

TEST_F(Hooks, ThrowingActivationStopsTheRest)
{
    start({});
    mods_test_add_activation(activation_throw);
    mods_test_add_activation(activation_one);
    StderrCapture err;
    // The first activation throws, so the second is never called. The exception stops at the C
    // entry point and becomes a line on stderr.
    snes_mod_runtime_activate_plugins_c();
    EXPECT_EQ(err.text(), "mods: snes_mod_runtime_activate_plugins_c failed: activation broke\n");
    EXPECT_EQ(calls(), (std::vector<std::string>{"activation throw"}));
}

TEST_F(Hooks, VramWatchStaysAsCreated)
{
    // Steps through 4682 word addresses, the last of them 0x7FFF, and none of these writes may
    // change the watch.
    for (uint32_t w = 0; w < 0x8000; w += 7)
        mods_vram_watch_on_write(w);
    const ModVramWatch &watch = mods_vram_watch();
    EXPECT_FALSE(watch.enabled);
    EXPECT_TRUE(watch.first_scan);
    EXPECT_TRUE(watch.dirty);
    EXPECT_EQ(watch.language, "en");
    EXPECT_EQ(watch.mode, "off");
    // The counters are added so that one check covers all three: a count in any of them would make
    // the sum nonzero.
    EXPECT_EQ(watch.writes_seen + watch.scans + watch.matches, 0u);
}

TEST_F(Hooks, PluginClaimRule)
{
    PackageManifest base = package("a.pack", {{"f", "F"}});
    // A claim needs both parts or neither. Two empty strings mean there is no claim to finish,
    // which is fine. Otherwise the feature must exist in the manifest, whose only one is "f", and
    // the id must be well formed: "Bad" fails for its capital and ".x" for its leading dot.
    struct Case {
        std::string feature, id;
        bool ok;
    } cases[] = {
        {"", "", true},        {"f", "my.plugin", true}, {"", "my.plugin", false}, {"f", "", false},
        {"g", "my.plugin", false}, {"f", "Bad", false},  {"f", ".x", false},
    };
    for (const Case &c : cases) {
        PackageManifest m = base;
        // Copies, because a successful call empties both strings so that the next claim starts
        // from nothing.
        std::string feature = c.feature, id = c.id, error;
        EXPECT_EQ(manifest_finish_plugin(feature, id, m, &error), c.ok) << c.feature << " " << c.id;
        if (c.ok) {
            EXPECT_TRUE(feature.empty() && id.empty());
            EXPECT_EQ(m.features[0].plugins.size(), c.id.empty() ? 0u : 1u);
        } else {
            // One message covers the bad feature and the bad id alike, and the manifest keeps no
            // part of the refused claim.
            EXPECT_EQ(error, "plugin has an invalid feature or id");
            EXPECT_TRUE(m.features[0].plugins.empty());
        }
    }
}

// The machine's CPU write path offers every APU-port write to the filter
// walk before delivering it to the sound ports.
class HookMachine : public machine_test::MachineTest {
protected:
    void SetUp() override
    {
        // This fixture does not derive from ModsTest, so it has to reset the mods state and the
        // call list itself.
        mods_test_reset();
        calls().clear();
        MachineTest::SetUp();
    }
    void TearDown() override
    {
        // The machine goes first, while the filter list is still as the test left it. The reset
        // then drops the filters, which would otherwise carry over into whichever test runs next.
        MachineTest::TearDown();
        mods_test_reset();
    }
    std::vector<uint16_t> delivered_after_writing_all_ports()
    {
        // Drops writes recorded before this point, such as those made while the machine was being
        // set up, so only the loop below is counted.
        machine_test::port_writes().clear();
        for (uint32_t a = 0x2140; a <= 0x217F; a++)
            cpu_write8(&g_cpu, 0x00, uint16_t(a), uint8_t(a));
        // Keeps the order of delivery, so comparing with the expected list finds reordered or
        // repeated writes as well as lost ones.
        std::vector<uint16_t> out;
        for (const auto &w : machine_test::port_writes())
            out.push_back(w.addr);
        return out;
    }
};

TEST_F(HookMachine, EmptyListsDeliverEveryPortWrite)
{
    build(CART_LOROM);
    capture_port_writes();
    std::vector<uint16_t> all;
    for (uint32_t a = 0x2140; a <= 0x217F; a++)
        all.push_back(uint16_t(a));
    EXPECT_EQ(delivered_after_writing_all_ports(), all);
}

TEST_F(HookMachine, FilterConsumingOnePortLeavesTheOthersDelivered)
{
    build(CART_LOROM);
    capture_port_writes();
    mods_test_add_apu_filter(consume_2140);
    std::vector<uint16_t> rest;
    // Starts one port later, because the filter keeps 0x2140: 63 writes are delivered.
    for (uint32_t a = 0x2141; a <= 0x217F; a++)
        rest.push_back(uint16_t(a));
    EXPECT_EQ(delivered_after_writing_all_ports(), rest);
    // The filter logs the write it consumes too, so the count is one more than the number
    // delivered.
    EXPECT_EQ(calls().size(), 64u) << "every write was offered";
}

} // namespace
