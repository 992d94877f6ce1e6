// libFuzzer target: the config.ini reader and WriteConfigFile. Each input
// is read as config.ini and rewritten: with nothing changed (and nothing
// migrated) the file keeps every byte; then a few settings are changed (by
// the input's first bytes), the file is rewritten and read again, and the
// settings must be the changed ones. Built by scripts/fuzz.sh, not by the
// unit tests.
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

// Every setting the files carry, field by field. A scale of 0 reads back
// as 0 (no line) or 3 (the line the writer puts for it): both run 3. An
// OutputMethod the file did not give beside a named Renderer is the one
// that goes with that renderer (the Renderer decides either way). A source
// row is written only when it was given, so whether it was given reads
// back the same.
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

std::string file_bytes()
{
    FILE *f = fopen(file_path().c_str(), "rb");
    if (!f)
        abort();
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!write_input(data, size))
        abort();
    const std::string path = file_path();
    config_read_file(path.c_str());
    const std::string first = settings();
    const bool migrated = config_migrated_volume_keys() || config_migrated_deadzone();
    const std::string bytes = file_bytes();
    if (!WriteConfigFile(path.c_str()))
        abort();
    if (!migrated && file_bytes() != bytes)
        abort();
    config_read_file(path.c_str());
    if (settings() != first)
        abort();
    // Settings changed as a launcher or a hotkey changes them.
    auto byte = [&](size_t i) { return i < size ? data[i] : uint8_t(i * 37); };
    g_config.volume = byte(0) % 101;
    g_config.fullscreen = uint8_t(byte(1) % 3);
    g_config.window_scale = uint8_t(1 + byte(2) % 10);
    g_config.vsync = uint8_t(byte(3) % 3);
    g_config.run_ahead = byte(4) % 5;
    g_config.frame_blend = byte(5) & 1;
    // (10000, the former default, reads back as 3277: the migration.)
    g_config.gamepad_deadzone = (byte(6) << 7) | byte(7);
    if (g_config.gamepad_deadzone == 10000)
        g_config.gamepad_deadzone = 10001;
    g_config.source[0] = byte(8) % 3;
    g_config.source_given[0] = true;
    const std::string changed = settings();
    if (!WriteConfigFile(path.c_str()))
        abort();
    config_read_file(path.c_str());
    if (settings() != changed)
        abort();
    return 0;
}
