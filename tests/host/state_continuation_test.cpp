// A state taken at frame N goes on exactly as the run it was taken from:
// the frames after a load (picture, work RAM, sound RAM) equal the straight
// run's frames N+1.., for every fixture cartridge, coprocessor boards
// included. Within one process (a slot load after running on, a rewind step,
// run-ahead's rollback every frame) on the machine itself, and through the
// game build: a state written at exit by one process, loaded by another at
// start (--resume-state) and by a third in the middle of its run (a script's
// loadstate).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chips/apu/module/apu.h"
#include "chips/ppu/ppu.h"
#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/hash/hash.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

// Every cartridge the build assembles from tests/roms.
std::vector<std::string> fixture_roms()
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(fs::path(ORVANE_SOURCE_DIR) / "tests/roms"))
        if (e.path().extension() == ".s")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string rom_param_name(const ::testing::TestParamInfo<std::string> &info) { return info.param; }

// The files a board needs beside the cartridge, written into dir, and the
// switches that name them: the Cx4's data ROM (entry i = i x $010203) and an
// MSU-1 pack (a data file and a looping track).
std::vector<std::string> board_files(const std::string &rom, const fs::path &dir)
{
    if (rom == "lorom_cx4") {
        std::vector<uint8_t> data(3072);
        for (uint32_t i = 0; i < 1024; i++)
            for (int b = 0; b < 3; b++)
                data[i * 3 + b] = uint8_t((i * 0x010203u) >> (8 * b));
        testutil::write_file(dir / "cx4.rom", data.data(), data.size());
        return {"ORVANE_CX4_ROM=" + (dir / "cx4.rom").string()};
    }
    if (rom == "lorom_msu1") {
        fs::create_directories(dir / "pack");
        std::vector<uint8_t> data(64);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = uint8_t(i * 7 + 3);
        testutil::write_file(dir / "pack" / "fixture.msu", data.data(), data.size());
        std::vector<uint8_t> track = {'M', 'S', 'U', '1', 0, 0, 0, 0};
        for (int i = 0; i < 4410; i++) {
            auto s = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
            for (int c = 0; c < 4; c++)
                track.push_back(uint8_t(uint16_t(s) >> (8 * (c & 1))));
        }
        testutil::write_file(dir / "pack" / "fixture-1.pcm", track.data(), track.size());
        return {"ORVANE_MSU1=" + (dir / "pack").string()};
    }
    return {};
}

// One frame as the user sees it and as the machine holds it.
struct Frame {
    uint32_t picture = 0, wram = 0, aram = 0;
    bool operator==(const Frame &o) const { return picture == o.picture && wram == o.wram && aram == o.aram; }
};

std::string differences(const Frame &got, const Frame &want)
{
    std::string d;
    if (got.picture != want.picture)
        d += " picture";
    if (got.wram != want.wram)
        d += " work-RAM";
    if (got.aram != want.aram)
        d += " sound-RAM";
    return d;
}

// Frames after a load against the straight run's frames from `first` on:
// empty when equal, else the first frame that differs and how.
std::string compare_run(const std::vector<Frame> &after, const std::vector<Frame> &straight, size_t first)
{
    for (size_t i = 0; i < after.size(); i++) {
        if (first + i >= straight.size())
            return "straight run too short";
        if (!(after[i] == straight[first + i]))
            return "frame " + std::to_string(i) + " after the load differs from straight frame " +
                   std::to_string(first + i) + " in" + differences(after[i], straight[first + i]);
    }
    return "";
}

// ---- within one process, on the machine ----

class Continuation : public ::testing::TestWithParam<std::string> {
protected:
    static constexpr int kBefore = 16; // frames before the state
    static constexpr int kAfter = 24;  // frames compared after it

    testutil::TempDir dir_;
    testutil::ChangeDir cd_{dir_.path()};
    std::vector<std::unique_ptr<testutil::ScopedEnv>> env_;
    std::vector<uint8_t> rom_;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(256 * 240);

    void SetUp() override
    {
        for (const std::string &e : board_files(GetParam(), dir_.path())) {
            size_t eq = e.find('=');
            env_.push_back(std::make_unique<testutil::ScopedEnv>(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str()));
        }
        snes_set_saves_dir("saves");
        // As the desktop main runs every game: the sound module follows the
        // master clock.
        continuous_apu = 1;
        rom_ = testutil::read_file(testutil::rom_path(GetParam()));
        snes_set_game_info(&interp_only_game_info);
        ASSERT_NE(snes_machine_build(rom_.data(), (uint32_t)rom_.size()), nullptr);
        interp_game_reset();
        ppu_set_output(g_ppu, pixels_.data(), 256 * 4, PPU_RENDER_COMPOSITOR);
    }
    void TearDown() override
    {
        rewind_reset();
        runahead_configure(0);
        runahead_set_frame_hook(nullptr, nullptr);
        runahead_shutdown();
        if (g_ppu)
            ppu_set_output(g_ppu, nullptr, 0, 0);
        // Without the board's switches, installing no title closes the
        // MSU-1's files.
        env_.clear();
        snes_set_game_info(nullptr);
        interp_game_reset();
        snes_machine_destroy();
        continuous_apu = 0;
    }

    Frame look()
    {
        Frame f;
        f.picture = crc32_buffer(reinterpret_cast<const uint8_t *>(pixels_.data()), pixels_.size() * 4);
        f.wram = crc32_buffer(g_snes->wram, 0x20000);
        f.aram = g_snes->apu ? crc32_buffer(g_snes->apu->ram, 0x10000) : 0;
        return f;
    }
    // One guest frame, drawn as the host's end-of-frame dispatch draws it.
    Frame frame()
    {
        snes_run_frame(0);
        interp_game_render_frame();
        return look();
    }
    std::vector<Frame> frames(int n)
    {
        std::vector<Frame> out;
        for (int i = 0; i < n; i++)
            out.push_back(frame());
        return out;
    }
    static std::vector<uint8_t> state()
    {
        uint64_t n = savestate_serialize(nullptr, 0);
        std::vector<uint8_t> b(n);
        EXPECT_EQ(savestate_serialize(b.data(), n), n);
        return b;
    }
};

// Saved at frame N, the game runs on; the slot loaded back gives frames
// N+1.. again, and the state taken one frame later is the straight run's
// byte for byte.
TEST_P(Continuation, SlotLoadGoesOnLikeTheStraightRun)
{
    std::vector<Frame> straight = frames(kBefore);
    savestate_slot_action(1, 4);
    std::vector<uint8_t> saved = testutil::read_file("saves/save4.sav");
    ASSERT_FALSE(saved.empty());
    std::vector<Frame> more = frames(1);
    std::vector<uint8_t> one_later = state();
    for (const Frame &f : frames(kAfter - 1))
        more.push_back(f);
    straight.insert(straight.end(), more.begin(), more.end());

    savestate_slot_action(2, 4);
    ASSERT_EQ(savestate_last_load_error(), SAVESTATE_LOAD_OK);
    EXPECT_EQ(state(), saved) << "the loaded machine writes the state it was loaded from";
    std::vector<Frame> after = frames(1);
    EXPECT_TRUE(state() == one_later) << "one frame after the load, the state differs from the straight run's";
    for (const Frame &f : frames(kAfter - 1))
        after.push_back(f);
    EXPECT_EQ(compare_run(after, straight, kBefore), "");
}

// The common case: the game is started afresh and a slot loaded after its
// first frame, while the machine still shows the start of the game.
TEST_P(Continuation, LoadRightAfterStartGoesOnLikeTheStraightRun)
{
    std::vector<Frame> straight = frames(kBefore);
    std::vector<uint8_t> saved = state();
    for (const Frame &f : frames(kAfter))
        straight.push_back(f);

    snes_machine_destroy();
    interp_game_reset();
    ASSERT_NE(snes_machine_build(rom_.data(), (uint32_t)rom_.size()), nullptr);
    ppu_set_output(g_ppu, pixels_.data(), 256 * 4, PPU_RENDER_COMPOSITOR);
    frame();
    ASSERT_TRUE(savestate_load_buffer(saved.data(), saved.size()));
    EXPECT_EQ(compare_run(frames(kAfter), straight, kBefore), "");
}

// Rewind keeps a plain state every few frames; stepping back to one and
// running on gives the straight run's frames from that point.
TEST_P(Continuation, RewindStepGoesOnLikeTheStraightRun)
{
    const int interval = 4;
    rewind_configure(1, 8, interval);
    rewind_init();
    ASSERT_TRUE(rewind_enabled());
    std::vector<Frame> straight;
    for (int i = 0; i < kBefore + kAfter; i++) {
        straight.push_back(frame());
        rewind_capture_thumbnail(pixels_.data(), 256, 224);
        rewind_capture();
    }
    // Snapshots were taken after frames 4, 8, ... 40; selection 6 is the
    // one taken after 16 frames.
    ASSERT_EQ(rewind_count(), 8);
    ASSERT_TRUE(rewind_try_open());
    for (int k = 0; k < 6; k++)
        rewind_scrub(-1);
    ASSERT_EQ(rewind_selection(), 6);
    const int resumes_at = (kBefore + kAfter) / interval * interval - 6 * interval;
    ASSERT_EQ(resumes_at, kBefore);
    rewind_step_back();
    ASSERT_EQ(rewind_count(), 2);
    EXPECT_EQ(compare_run(frames(kAfter), straight, resumes_at), "");
}

// The desktop's frame-done hook: the real frame is drawn before the
// snapshot; the frame shown, drawn after the hidden frames, is the last of
// them.
uint32_t g_shown_picture;
const std::vector<uint32_t> *g_shown_pixels;

void draw_for_runahead(void *, int shown)
{
    interp_game_render_frame();
    if (shown)
        g_shown_picture = crc32_buffer(reinterpret_cast<const uint8_t *>(g_shown_pixels->data()),
                                       g_shown_pixels->size() * 4);
}

// Run-ahead runs two hidden frames after each real one and rolls back: the
// picture shown is the straight run's two frames on, the machine after the
// rollback is the straight run's, and stays so frame after frame.
TEST_P(Continuation, RunAheadShowsTheStraightRun)
{
    const int ahead = 2;
    std::vector<Frame> straight = frames(kBefore);
    std::vector<uint8_t> saved = state();
    for (const Frame &f : frames(kAfter))
        straight.push_back(f);
    std::vector<uint8_t> straight_end = state();
    for (const Frame &f : frames(ahead))
        straight.push_back(f);

    ASSERT_TRUE(savestate_load_buffer(saved.data(), saved.size()));
    g_shown_pixels = &pixels_;
    runahead_set_frame_hook(draw_for_runahead, nullptr);
    runahead_configure(ahead);
    std::vector<Frame> machine;
    std::string shown_differs;
    for (int i = 0; i < kAfter; i++) {
        ASSERT_TRUE(runahead_run_frame(0));
        Frame f = look();
        if (g_shown_picture != straight[kBefore + i + ahead].picture && shown_differs.empty())
            shown_differs = "picture shown after frame " + std::to_string(i);
        f.picture = straight[kBefore + i].picture; // not drawn after the rollback
        machine.push_back(f);
    }
    ASSERT_EQ(runahead_frames(), ahead) << "run-ahead turned itself off";
    EXPECT_EQ(shown_differs, "");
    EXPECT_EQ(compare_run(machine, straight, kBefore), "");
    EXPECT_TRUE(state() == straight_end) << "after run-ahead the machine is not where the straight run is";
}

INSTANTIATE_TEST_SUITE_P(Roms, Continuation, ::testing::ValuesIn(fixture_roms()), rom_param_name);

// ---- through the game build ----

// The frames one run of the game build dumped: pictures, work RAM, and the
// sound RAM rebuilt from its per-frame trace.
struct DumpedRun {
    std::vector<std::vector<uint8_t>> pictures, wram, aram;
};

// Where a run's dumps of the compared frames begin. Work RAM is dumped under
// the guest's frame number (which a state brings back), pictures under the
// number of frames the process ran, and the sound-RAM trace counts those
// too.
struct DumpStart {
    uint32_t guest, process;
};

DumpedRun read_dumps(const fs::path &folder, const fs::path &aram_trace, DumpStart first, uint32_t count)
{
    DumpedRun run;
    char name[64];
    for (uint32_t i = 0; i < count; i++) {
        std::snprintf(name, sizeof name, "frame_%06u.bmp", first.process + i);
        run.pictures.push_back(testutil::read_file(folder / name));
        std::snprintf(name, sizeof name, "frame_%06u_wram.bin", first.guest + i);
        run.wram.push_back(testutil::read_file(folder / name));
    }
    // Each traced frame lists the bytes that changed (the first one all).
    std::vector<uint8_t> image(65536);
    std::vector<std::vector<uint8_t>> traced;
    FILE *in = std::fopen(aram_trace.c_str(), "r");
    char line[128];
    unsigned f = 0, adr = 0, old = 0, val = 0;
    while (in && std::fgets(line, sizeof line, in)) {
        if (std::sscanf(line, "{\"f\":%u,\"adr\":\"0x%x\",\"old\":\"0x%x\",\"val\":\"0x%x\"}", &f, &adr, &old, &val) != 4 ||
            adr >= image.size())
            continue;
        while (traced.size() + 1 < f)
            traced.push_back(image);
        image[adr] = uint8_t(val);
    }
    if (in)
        std::fclose(in);
    while (traced.size() < first.process + count)
        traced.push_back(image);
    run.aram.assign(traced.begin() + first.process, traced.begin() + first.process + count);
    return run;
}

// Which frames of `got` differ from `want` (empty when none).
std::string compare_dumps(const DumpedRun &got, const DumpedRun &want)
{
    std::string out;
    for (size_t i = 0; i < want.wram.size(); i++) {
        std::string d;
        if (got.pictures[i].empty() || got.pictures[i] != want.pictures[i])
            d += " picture";
        if (got.wram[i].size() != 0x20000 || got.wram[i] != want.wram[i])
            d += " work-RAM";
        if (got.aram[i] != want.aram[i])
            d += " sound-RAM";
        if (!d.empty())
            out += "frame " + std::to_string(i) + ":" + d + "\n";
    }
    return out;
}

class ContinuationGame : public ::testing::TestWithParam<std::string> {
protected:
    static constexpr int kBefore = 12; // frames before the state
    static constexpr int kAfter = 16;  // frames compared after it
    static constexpr int kOwn = 6;     // frames a process runs before loading it

    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    std::vector<std::string> board = board_files(GetParam(), dir.path());

    ProcResult run(int frames, std::vector<std::string> args, const std::string &dumps, bool autosave)
    {
        // Unpaced and without a sound device, so that the frames come as fast
        // as the machine makes them; the sound module runs all the same.
        testutil::write_text(dir / "config.ini", std::string("[General]\nAutosave = ") + (autosave ? "1" : "0") +
                                                     "\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n");
        std::vector<std::string> env = board;
        env.push_back("ORVANE_RUN_FRAMES=" + std::to_string(frames));
        if (!dumps.empty()) {
            args.insert(args.begin(), {"--framedump", (dir / dumps).string()});
            env.push_back("ORVANE_FRAMEDUMP_PIXELS=1");
            env.push_back("ORVANE_APURAM_TRACE_FILE=" + (dir / (dumps + ".aram")).string());
        }
        return hosttest::run_headless(dir, game, testutil::rom_path(GetParam()).string(), args, env);
    }
    // Every run starts from the same battery RAM (none): only the slot file
    // stays in the saves folder.
    void clear_saves_but(const fs::path &keep)
    {
        for (const auto &e : fs::directory_iterator(dir / "saves"))
            if (e.path() != keep)
                fs::remove_all(e.path());
    }
};

// A state written at exit after N frames. The straight run of another
// process gives frames N+1..; a process that loads the state at start
// (--resume-state) and one that loads it from slot 1 after frames of its own
// give the same frames, numbered as the straight run numbers them.
TEST_P(ContinuationGame, StateGoesOnInANewProcessAndWithinOne)
{
    ProcResult r = run(kBefore, {}, "", true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::path autosave;
    for (const auto &e : fs::directory_iterator(dir / "saves"))
        if (e.path().extension() == ".sav")
            autosave = e.path();
    ASSERT_FALSE(autosave.empty()) << r.err;
    const fs::path state = dir / "state.sav", slot = dir / "saves" / "save1.sav";
    fs::copy_file(autosave, state);
    fs::copy_file(autosave, slot, fs::copy_options::overwrite_existing);

    clear_saves_but(slot);
    r = run(kBefore + kAfter, {}, "straight", false);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    clear_saves_but(slot);
    testutil::write_text(dir / "s.txt", "wait " + std::to_string(kOwn) + "\nloadstate 1\n");
    r = run(kOwn + kAfter, {"--script", (dir / "s.txt").string()}, "within", false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.out.find("*** Loading slot 1"), std::string::npos) << r.out << r.err;
    ASSERT_EQ(r.err.find("load FAILED"), std::string::npos) << r.err;

    clear_saves_but(slot);
    r = run(kAfter, {"--resume-state", state.string()}, "fresh", false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.err.find(": loaded"), std::string::npos) << r.err;

    DumpedRun straight = read_dumps(dir / "straight", dir / "straight.aram", {kBefore, kBefore}, kAfter);
    DumpedRun within = read_dumps(dir / "within", dir / "within.aram", {kBefore, kOwn}, kAfter);
    DumpedRun fresh = read_dumps(dir / "fresh", dir / "fresh.aram", {kBefore, 0}, kAfter);
    EXPECT_EQ(compare_dumps(within, straight), "") << "loaded within the process";
    EXPECT_EQ(compare_dumps(fresh, straight), "") << "loaded by a new process";
}

// Run-ahead through the game build, on the cartridge whose timer interrupt
// shows every clock and on the one whose picture changes every frame: the
// picture shown after each frame is the straight run's two frames on, and
// the work RAM of every frame is the straight run's.
class RunAheadGame : public ::testing::TestWithParam<std::string> {};

TEST_P(RunAheadGame, ShowsTheStraightRunAhead)
{
    const int frames = 24, ahead = 2;
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::write_text(dir / "config.ini", "[General]\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n");
    auto run = [&](const std::string &dumps, const std::string &runahead) {
        return hosttest::run_headless(dir, game, testutil::rom_path(GetParam()).string(),
                                      {"--framedump", (dir / dumps).string()},
                                      {"ORVANE_RUN_FRAMES=" + std::to_string(frames), "ORVANE_FRAMEDUMP_PIXELS=1",
                                       "ORVANE_RUNAHEAD=" + runahead});
    };
    ProcResult r = run("straight", "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run("ahead", std::to_string(ahead));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.err.find("[runahead] 2 frame(s)"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("disabling run-ahead"), std::string::npos) << r.err;

    // The hidden frames of the last real one leave their work RAM behind.
    std::string differs;
    char name[64];
    for (int i = 0; i + ahead < frames; i++) {
        std::snprintf(name, sizeof name, "frame_%06d_wram.bin", i);
        if (testutil::read_file(dir / "ahead" / name) != testutil::read_file(dir / "straight" / name))
            differs += " work-RAM " + std::to_string(i);
        std::snprintf(name, sizeof name, "frame_%06d.bmp", i);
        std::vector<uint8_t> shown = testutil::read_file(dir / "ahead" / name);
        std::snprintf(name, sizeof name, "frame_%06d.bmp", i + ahead);
        if (shown.empty() || shown != testutil::read_file(dir / "straight" / name))
            differs += " picture " + std::to_string(i);
    }
    EXPECT_EQ(differs, "");
}

INSTANTIATE_TEST_SUITE_P(Roms, RunAheadGame, ::testing::Values("lorom_hirqcount", "lorom_ppu_ports"), rom_param_name);

INSTANTIATE_TEST_SUITE_P(Roms, ContinuationGame, ::testing::ValuesIn(fixture_roms()), rom_param_name);

} // namespace
