// libFuzzer target: the config.ini reader and WriteConfigFile. Each input
// is read as config.ini, rewritten, and read again: the settings must be
// the same both times. Built by scripts/fuzz.sh, not by the unit tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" {
#include "host/config/config.h"
}

namespace {

std::string g_dir;

// Every setting the files carry, field by field. Two rules of the writer
// are not round trips and are left out: a scale of 0 is written as 3, and
// an OutputMethod the file did not give beside a named Renderer is written
// as the one that goes with that renderer (the Renderer decides either
// way). A source row is written only when it was given, so whether it was
// given reads back the same.
std::string settings()
{
    const DesktopConfig &c = g_config;
    const int method = c.output_method_given || !c.renderer[0] ? c.output_method
                                                                : config_output_method_for_renderer(c.renderer);
    std::string o;
    auto num = [&](long v) { o += std::to_string(v) + ','; };
    auto text = [&](const char *t) { o += std::string(t) + '\x01'; };
    num(c.window_width), num(c.window_height), num(c.new_renderer), num(c.ignore_aspect_ratio);
    num(c.display_aspect), num(c.fullscreen), num(c.window_scale ? c.window_scale : 3), num(c.enable_audio);
    num(c.linear_filtering), num(method), num(c.audio_freq), num(c.audio_channels), num(c.audio_samples);
    num(c.autosave), num(c.no_sprite_limits), num(c.widescreen), num(c.display_perf_in_title);
    num(c.disable_frame_delay), num(c.skip_launcher), num(c.expose_coverage_mod), num(c.coverage_capture);
    text(c.player_name), text(c.rewind_gesture), text(c.launcher_gesture);
    num(c.frame_blend), num(c.vsync), num(c.rewind_enabled), num(c.rewind_depth), num(c.rewind_interval);
    num(c.run_ahead), text(c.renderer), num(c.volume), num(c.oracle), text(c.shader ? c.shader : "(none)");
    for (int p = 0; p < CONFIG_MAX_PLAYERS; p++)
        num(c.enable_gamepad[p]), num(c.source[p]), num(c.source_given[p]);
    num(c.gamepad_deadzone), num(c.deadzone_p2), num(c.keyboard_controls_bound);
    return o;
}

std::string file_path() { return g_dir + "/config.ini"; }

bool write_input(const uint8_t *data, size_t size)
{
    FILE *f = fopen(file_path().c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

void remove_folder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

} // namespace

// Warnings of every input would drown the fuzzer's own output: run with
// -close_fd_mask=3 (scripts/fuzz.sh does).
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/orvane-fuzz-config-XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    g_dir = tmpl;
    atexit(remove_folder);
    config_set_max_players(8);
    config_enable_rewind_keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!write_input(data, size))
        abort();
    const std::string path = file_path();
    config_read_file(path.c_str());
    std::string first = settings();
    if (!WriteConfigFile(path.c_str()))
        abort();
    config_read_file(path.c_str());
    if (settings() != first)
        abort();
    return 0;
}
