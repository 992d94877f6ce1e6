// The settings readers and the writer agree on every byte: read, rewrite,
// read again gives the same settings, and every line the reader could not
// take is kept as it was. Includes are bounded.
#include "test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include "host/config/config.h"
#include "host/config/config_internal.h"
#include "host/input/input.h"
}

namespace fs = std::filesystem;

namespace {

class ConfigRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { config_set_max_players(2); }
    std::string read_file_logged(const std::string &file)
    {
        testing::internal::CaptureStderr();
        config_read_file(file.c_str());
        return testing::internal::GetCapturedStderr();
    }
    testutil::TempDir dir_;
    testutil::ChangeDir cd_{dir_.path()};
};

// Every setting the record holds, as one text.
std::string settings()
{
    const DesktopConfig &c = g_config;
    std::ostringstream o;
    o << c.window_width << 'x' << c.window_height << ' ' << c.new_renderer << c.ignore_aspect_ratio << ' '
      << int(c.display_aspect) << ' ' << int(c.fullscreen) << ' ' << int(c.window_scale) << ' ' << c.enable_audio
      << c.linear_filtering << ' ' << int(c.output_method) << ' ' << c.audio_freq << ' ' << int(c.audio_channels)
      << ' ' << c.audio_samples << ' ' << c.autosave << c.no_sprite_limits << c.widescreen << c.display_perf_in_title
      << c.disable_frame_delay << c.skip_launcher << ' ' << '[' << c.player_name << "][" << c.rewind_gesture << "]["
      << c.launcher_gesture << "] " << c.frame_blend << int(c.vsync) << ' ' << c.rewind_enabled << ' '
      << c.rewind_depth << ' ' << c.rewind_interval << ' ' << c.run_ahead << " [" << c.renderer << "] "
      << c.volume << " [" << (c.shader ? c.shader : "(none)") << "] " << c.gamepad_deadzone << ' '
      << c.deadzone_p2;
    for (int p = 0; p < CONFIG_MAX_PLAYERS; p++)
        o << ' ' << c.enable_gamepad[p] << c.source[p] << c.source_given[p];
    return o.str();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        pos = end + 1;
    }
    return out;
}

std::string bytes(const char *s, size_t n) { return std::string(s, n); }

TEST_F(ConfigRoundTrip, ReadRewriteReadKeepsSettingsAndRefusedLines)
{
    const std::string long31(31, 'r');
    struct Case {
        const char *what;
        std::string text;                 // appended to the default file
        std::vector<std::string> kept;    // lines the reader refuses
        std::string expect;               // a part of the settings text after the first read
    } cases[] = {
        {"NUL byte ends nothing but its line",
         "[Sound]\nVolume = 40\n" + bytes("Enable\0Audio = 0", 16) + "\nAudioFreq = 48000\n[Graphics]\nWindowScale = 4\n",
         {bytes("Enable\0Audio = 0", 16)},
         " 4 10 0 48000 "},
        {"NUL byte inside an owned row", "[Sound]\n" + bytes("Volume = 4\0 5", 13) + "\n", {bytes("Volume = 4\0 5", 13)}, ""},
        {"NUL byte in a section header",
         bytes("[Graph\0ics]", 11) + "\nWindowScale = 5\n[Sound]\nVolume = 20\n",
         {bytes("[Graph\0ics]", 11)},
         " 20 ["},
        {"carriage return inside a value", "[Netplay]\nPlayerName = Ann\rBob\n", {"PlayerName = Ann\rBob"}, "[]["},
        {"carriage returns ending lines", "[Sound]\r\nVolume = 30\r\n", {}, " 30 ["},
        {"renderer of 31 characters", "[Graphics]\nRenderer = " + long31 + "\n", {}, "[" + long31 + "]"},
        {"renderer over 31 characters with a blank",
         "[Graphics]\nRenderer = " + std::string(31, 'r') + " x\n",
         {"Renderer = " + std::string(31, 'r') + " x"},
         " [] "},
        {"renderer auto", "[Graphics]\nRenderer = auto\n", {}, " [] "},
        {"binary bytes in a value", "[Netplay]\nPlayerName = \xC3\xA9\xFF\x01x\n", {}, "[\xC3\xA9\xFF\x01x]"},
        {"player name over 63 characters", "[Netplay]\nPlayerName = " + std::string(64, 'n') + "\n",
         {"PlayerName = " + std::string(64, 'n')}, "[]["},
        {"long shader path", "[Graphics]\nShader = " + std::string(599, 's') + "\n", {}, "[" + std::string(599, 's') + "]"},
        {"shader path over 599 characters", "[Graphics]\nShader = " + std::string(600, 's') + "\n",
         {"Shader = " + std::string(600, 's')}, "[(none)]"},
        {"invalid header keeps its rows", "[Graphics] extra\nWindowScale = 6\n", {}, " 3 "},
        {"refused value of an owned row", "[Graphics]\nDisplayAspect = wide\nVSync = sometimes\n",
         {"DisplayAspect = wide", "VSync = sometimes"}, ""},
        {"last line without a line feed", "[Sound]\nVolume = 55", {}, " 55 ["},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = std::string(config_default_text()) + c.text;
        testutil::write_text("config.ini", original);
        read_file_logged("config.ini");
        const std::string first = settings();
        if (!c.expect.empty()) {
            EXPECT_NE(first.find(c.expect), std::string::npos) << first;
        }

        ASSERT_TRUE(WriteConfigFile("config.ini"));
        const std::string rewritten = testutil::read_text("config.ini");
        read_file_logged("config.ini");
        EXPECT_EQ(settings(), first);
        std::vector<std::string> out = lines_of(rewritten);
        for (const std::string &k : c.kept) {
            int found = 0;
            for (const std::string &l : out)
                found += l == k;
            EXPECT_EQ(found, 1) << "line kept as it was: " << k;
        }
        // And the rewrite is settled: a second one changes nothing.
        ASSERT_TRUE(WriteConfigFile("config.ini"));
        EXPECT_EQ(testutil::read_text("config.ini"), rewritten);
    }
}

// A value config.ini's reading rules cannot give back (a "#" anywhere, a
// ";" after a blank or tab, a line feed) is never written cut: the rewrite
// refuses it, keeps the line in effect as it was and says why. Values that
// read back as themselves (a ";" not after a blank) are written.
TEST_F(ConfigRoundTrip, AValueTheReaderCannotGiveBackIsNotWritten)
{
    const struct {
        const char *shader;
        bool written;
    } cases[] = {
        {"assets/shaders/night ;mode #2.glsl", false}, {"assets/shaders/night #2.glsl", false},
        {"assets/shaders/a\t;b.glsl", false},          {"assets/shaders/a;b.glsl", true},
        {"assets/shaders/plain.glsl", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shader);
        const std::string before = "[Graphics]\nShader = old.glsl ; picked by hand\n";
        testutil::write_text("config.ini", before);
        read_file_logged("config.ini");
        config_set_shader(c.shader);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(WriteConfigFile("config.ini"));
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string after = testutil::read_text("config.ini");
        if (c.written) {
            EXPECT_EQ(after, "[Graphics]\nShader = " + std::string(c.shader) + " ; picked by hand\n");
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(after, before);
        EXPECT_NE(err.find("Warning: [Graphics] Shader = " + std::string(c.shader) +
                           " is not written to config file config.ini: it holds a \"#\" or a \";\" after a blank"),
                  std::string::npos)
            << err;
    }
}

TEST_F(ConfigRoundTrip, RefusedLinesAreWarnedWithFileAndLine)
{
    testutil::write_text("c.ini", "[Sound]\n" + bytes("Vol\0ume = 1", 11) + "\nVolume = 2\rx\nVolume = 7\n");
    std::string err = read_file_logged("c.ini");
    EXPECT_EQ(err, "c.ini:2: Line holds a NUL byte; ignored and kept as it is\n"
                   "c.ini:3: Line holds a carriage return inside it; ignored and kept as it is\n");
    EXPECT_EQ(g_config.volume, 7);
}

// Four lines that include the file itself: read once, one warning.
TEST_F(ConfigRoundTrip, SelfIncludesAreReadOnce)
{
    testutil::write_text("config.ini", "[Sound]\nVolume = 33\n!include config.ini\n!include config.ini\n"
                                       "!include ./config.ini\n!include \"config.ini\"\n");
    std::string err = read_file_logged("config.ini");
    EXPECT_EQ(err, "Warning: config.ini is already being read; not included again\n");
    EXPECT_EQ(g_config.volume, 33);
}

// The game's rewrite with one file reached twice: config.local.ini that
// includes config.ini, and --config naming config.local.ini itself (the
// game reads that file twice). A changed volume goes on its line and a
// fullscreen no line sets joins the config file: both land in the one
// file, and the other keeps its bytes.
TEST_F(ConfigRoundTrip, TheRewriteWritesAFileReachedTwiceOnce)
{
    struct Case {
        const char *what, *config, *local, *read_as;
        std::string written, kept;
    } cases[] = {
        {"config.local.ini includes config.ini", "[Sound]\nVolume = 40\n", "[Sound]\n!include config.ini\n",
         "config.ini", "config.ini", "config.local.ini"},
        {"--config config.local.ini", "[Sound]\nVolume = 10\n", "[Sound]\nVolume = 40\n", "config.local.ini",
         "config.local.ini", "config.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::write_text("config.ini", c.config);
        testutil::write_text("config.local.ini", c.local);
        const std::string kept = testutil::read_text(c.kept);
        read_file_logged(c.read_as);
        ASSERT_EQ(g_config.volume, 40);
        g_config.volume = 45;
        g_config.fullscreen = 1;
        ASSERT_TRUE(WriteConfigFile(c.read_as));
        EXPECT_EQ(testutil::read_text(c.written), "[Sound]\nVolume = 45\n\n[Graphics]\nFullscreen = 1\n");
        EXPECT_EQ(testutil::read_text(c.kept), kept);
    }
}

// Includes that fan out without a cycle (each file includes the next four
// times, ten levels deep) stop at the bound with one warning.
TEST_F(ConfigRoundTrip, IncludeFanOutIsBounded)
{
    for (int i = 0; i < 10; i++) {
        std::string next = "f" + std::to_string(i + 1) + ".ini";
        std::string text = "[Sound]\nVolume = " + std::to_string(i) + "\n";
        for (int k = 0; k < 4; k++)
            text += "!include " + next + "\n";
        testutil::write_text("f" + std::to_string(i) + ".ini", text);
    }
    testutil::write_text("f10.ini", "[Sound]\nVolume = 10\n");
    std::string err = read_file_logged("f0.ini");
    EXPECT_EQ(err.find("Warning: more than 100 includes; "), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one warning: " << err;
}

// keybinds.ini: a NUL byte costs its own line only.
TEST_F(ConfigRoundTrip, KeybindsNulByteCostsOnlyItsLine)
{
    testutil::write_text("keybinds.ini", "[player1]\n" + bytes("a = K\0", 6) + "\nb = Q\nx = W\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    keybinds_load("game");
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "keybinds.ini:2: Line holds a NUL byte; ignored and kept as it is\n");
    EXPECT_EQ(keybinds_get(1, 0), SDL_SCANCODE_X) << "the default stays";
    EXPECT_EQ(keybinds_get(1, 1), SDL_SCANCODE_Q);
    EXPECT_EQ(keybinds_get(1, 2), SDL_SCANCODE_W);
}

} // namespace
