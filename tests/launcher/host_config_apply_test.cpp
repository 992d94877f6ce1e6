// Writing the launcher's preferences back into the loaded settings and the
// settings file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/audio/audio_output.h"
#include "launcher/launcher_model.h"
#include "launcher_fixture.h"
#include "test_util.h"

namespace {

using launchertest::LauncherTest;

// Fixture for the round trip between the settings file, g_config and the launcher's records. A
// test writes a config.ini, loads it into g_config, builds prefs_ and host_ from it, changes
// prefs_ as a launcher run would, then applies them and checks both g_config and the file.
// g_config is global, so each test loads its own file before building.
class LauncherApplyTest : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        path_ = (dir_.path() / "config.ini").string();
    }
    // A config.ini as the host writes it, then loaded again.
    void host_written(int deadzone, int volume)
    {
        // Starts from the default text so that every setting has its line in the file before the
        // host rewrites it.
        testutil::write_text(path_, config_default_text());
        config_read_file(path_.c_str());
        g_config.gamepad_deadzone = deadzone;
        g_config.volume = volume;
        // Both players on their gamepads, as their gamepad switches say.
        for (int p = 0; p < 2; p++) {
            // Source 2 is the gamepad. source_given marks it as set by the user, so the written
            // file carries it.
            g_config.source[p] = 2;
            g_config.source_given[p] = true;
        }
        ASSERT_TRUE(WriteConfigFile(path_.c_str()));
        // Reading back leaves g_config exactly as the file states it, including any rounding or
        // defaults the writer applied.
        config_read_file(path_.c_str());
    }

    testutil::TempDir dir_;
    std::string path_;
};

// Splits at newlines. A final newline adds no empty entry, so "a\nb\n" gives two lines, while a
// blank line in the middle is kept as an empty one.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST_F(LauncherApplyTest, ApplyWritesTheSettingsBack)
{
    host_written(0, 50);
    pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
    // A percentage of the full stick range: 10 x 32,767 / 100 is 3,276.7, which rounds to the
    // 3,277 expected below.
    prefs_.deadzone[0] = 10;
    // Beyond the range on purpose. Apply clamps it to 100, and the mixer scale follows the clamped
    // value: 128 is full volume.
    prefs_.volume = 150;
    // The launcher numbers vsync differently from the settings: 2 here is 0 there, 3 is 2, and 1
    // is the same in both. The three applies of this test cover each pair.
    prefs_.vsync = 2;
    pvs_host_config_apply(&prefs_, path_.c_str());
    EXPECT_EQ(g_config.gamepad_deadzone, 3277);
    EXPECT_EQ(g_config.volume, 100);
    EXPECT_EQ(audio_mixer_scale(), 128);
    EXPECT_EQ(g_config.vsync, 0);
    EXPECT_TRUE(g_config.enable_audio);

    // Each launcher run starts from a build of the settings as they are.
    pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
    prefs_.vsync = 3;
    // Below the range: clamped to 0, which also silences the mixer.
    prefs_.volume = -4;
    pvs_host_config_apply(&prefs_, path_.c_str());
    EXPECT_EQ(g_config.vsync, 2);
    EXPECT_EQ(g_config.volume, 0);
    EXPECT_EQ(audio_mixer_scale(), 0);
    pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
    prefs_.vsync = 1;
    prefs_.volume = 37;
    pvs_host_config_apply(&prefs_, path_.c_str());
    EXPECT_EQ(g_config.vsync, 1);
    // Rounded to the nearest step: 37 x 128 + 50 is 4,786, and divided by 100 gives 47.
    EXPECT_EQ(audio_mixer_scale(), (37 * 128 + 50) / 100);
    // The file carries what was applied.
    config_read_file(path_.c_str());
    EXPECT_EQ(g_config.volume, 37);
    EXPECT_EQ(g_config.gamepad_deadzone, 3277);
}

TEST_F(LauncherApplyTest, PlayersBeyondTheOfferedCountKeepTheirValues)
{
    desc_.max_players = 4;
    use_descriptor();
    host_written(0, 100);
    // All eight players get values that differ from what the launcher sends below, so a write to
    // the wrong player shows.
    for (int p = 0; p < 8; p++) {
        g_config.source[p] = 1;
        g_config.enable_gamepad[p] = false;
        g_config.preferred_pad[p] = 9;
    }
    pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
    for (int p = 0; p < 8; p++) {
        prefs_.source[p] = 2;
        prefs_.pad_pin[p] = 20 + p;
    }
    // Player 2 goes to the keyboard while still holding pad pin 21. Apply must drop the pin (0)
    // and turn the gamepad switch off, since a keyboard player has no pad.
    prefs_.source[1] = 1;
    pvs_host_config_apply(&prefs_, path_.c_str());
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(g_config.source[p], p == 1 ? 1 : 2) << p;
        EXPECT_EQ(g_config.enable_gamepad[p], p != 1) << p;
        EXPECT_EQ(g_config.preferred_pad[p], p == 1 ? 0 : 20 + p) << p;
    }
    // Only four players are offered, so the launcher's values for the other four are ignored,
    // although prefs_ holds new ones for them.
    for (int p = 4; p < 8; p++) {
        EXPECT_EQ(g_config.source[p], 1) << p;
        EXPECT_FALSE(g_config.enable_gamepad[p]) << p;
        EXPECT_EQ(g_config.preferred_pad[p], 9) << p;
    }
}

TEST_F(LauncherApplyTest, UnchangedRunLeavesTheFileByteIdentical)
{
    host_written(3000, 37);
    const std::string before = testutil::read_text(path_);
    pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
    // 3000 is not a whole percentage: (300,000 + 16,383) / 32,767 is 9. Writing 9 percent back
    // would give 2949, so an unchanged percentage has to leave the raw value alone.
    EXPECT_EQ(prefs_.deadzone[0], 9);
    LauncherModel *m = new LauncherModel;
    pvs_model_init(m, &prefs_, &host_, nullptr);
    LauncherPrefs out{};
    // The preferences pass through a real model here, so init and export must also hand back
    // unchanged values.
    pvs_model_export_prefs(m, &out);
    pvs_host_config_apply(&out, path_.c_str());
    EXPECT_EQ(testutil::read_text(path_), before);
    EXPECT_EQ(g_config.gamepad_deadzone, 3000);

    pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
    pvs_model_init(m, &prefs_, &host_, nullptr);
    m->prefs.volume = 80;
    pvs_model_export_prefs(m, &out);
    pvs_host_config_apply(&out, path_.c_str());
    delete m;
    std::vector<std::string> a = lines(before), b = lines(testutil::read_text(path_));
    // Equal line counts make the comparison by index below valid; an inserted or dropped line ends
    // the test here.
    ASSERT_EQ(a.size(), b.size());
    int changed = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] == b[i])
            continue;
        changed++;
        EXPECT_EQ(a[i], "Volume = 37");
        EXPECT_EQ(b[i], "Volume = 80");
    }
    EXPECT_EQ(changed, 1);
}

// What a run leaves as the build handed it over stays as the settings had
// it: sources given as keyboard and none keep both gamepad switches on (and
// are not rewritten as anything else), sources no file gave stay out of
// the file, EnableAudio = 0 stays off, and player 2's deadzone stays
// GamepadDeadzone's. What the run changes is taken.
TEST_F(LauncherApplyTest, UnchangedValuesKeepTheSettingsTheyCameFrom)
{
    // One file gives both sources, keyboard for player 1 and none for player 2; the other gives
    // neither. An empty first character therefore tells the checks below that no source was given.
    struct Case {
        const char *controller; // [Controller] lines of the file
    } cases[] = {{"SourceP1 = 1\nSourceP2 = 0\n"}, {""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.controller);
        testutil::write_text(path_, std::string("[Sound]\nEnableAudio = 0\n[GamepadMap]\nEnableGamepad1 = true\n"
                                                "EnableGamepad2 = true\nGamepadDeadzone = 6553\n[Controller]\n") +
                                        c.controller);
        config_read_file(path_.c_str());
        pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
        EXPECT_EQ(prefs_.deadzone[1], 20);
        pvs_host_config_apply(&prefs_, path_.c_str());
        // In the first case the sources are keyboard and none, yet both switches stay on, because
        // the run did not change them.
        EXPECT_TRUE(g_config.enable_gamepad[0] && g_config.enable_gamepad[1]);
        EXPECT_FALSE(g_config.enable_audio);
        EXPECT_EQ(config_player_deadzone(1), 6553);
        config_read_file(path_.c_str());
        EXPECT_TRUE(g_config.enable_gamepad[0] && g_config.enable_gamepad[1]);
        EXPECT_FALSE(g_config.enable_audio);
        EXPECT_EQ(config_player_source_set(0), c.controller[0] != 0);
        EXPECT_EQ(config_player_source_set(1), c.controller[0] != 0);

        pvs_host_config_build(&prefs_, &host_, path_.c_str(), 0);
        // Changes player 2 only. Its switch goes off and its source is now written to the file,
        // while player 1 keeps its switch and its given or not given state.
        prefs_.source[1] = 1;
        prefs_.audio_enabled = 1;
        prefs_.deadzone[1] = 25;
        pvs_host_config_apply(&prefs_, path_.c_str());
        EXPECT_TRUE(g_config.enable_gamepad[0]);
        EXPECT_FALSE(g_config.enable_gamepad[1]);
        EXPECT_TRUE(g_config.enable_audio);
        EXPECT_EQ(config_player_deadzone(0), 6553);
        // Player 2 now has a deadzone of its own: 25 x 32,767 / 100 is 8,191.75, rounded to 8,192.
        // Player 1 still uses the shared 6553.
        EXPECT_EQ(config_player_deadzone(1), 8192);
        config_read_file(path_.c_str());
        EXPECT_EQ(g_config.source[1], 1);
        EXPECT_EQ(config_player_source_set(0), c.controller[0] != 0);
        EXPECT_TRUE(config_player_source_set(1));
    }
}

} // namespace
