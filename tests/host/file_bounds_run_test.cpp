// Every file the game build reads is read up to a bound and only when it is
// a regular file, through the real program (headless): a FIFO at any name it
// reads is refused at once and said, never waited on (a run that hangs is
// killed at the hang bound and fails); a script of 40 GB is refused before
// a byte of it is read; a shader preset's pictures share one bound; a file
// that cannot be read is said with its real cause and its name; a polite
// stop ends the program in the middle of its start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/hash/hash.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace file_bounds {

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

using Outcome = hosttest::WatchedRun;

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                            "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                            "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_FILE_STEP_KILL=",
                                            "ORVANE_MSU1=", "ORVANE_DSP_SHADOW=", "ORVANE_CX4_ROM=",
                                            "ORVANE_AUDIO_INTERP=", "ORVANE_OVERLAY_SELFTEST="};

class FileBoundsRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    // Starts program with --no-launcher, args and (unless empty) the ROM.
    long start(const fs::path &program, const std::string &rom, const std::vector<std::string> &args,
               const std::vector<std::string> &env)
    {
        std::vector<std::string> argv = {program.string(), "--no-launcher"};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!rom.empty())
            argv.push_back(testutil::rom_path(rom).string());
        std::vector<std::string> all = kHeadless;
        all.insert(all.end(), env.begin(), env.end());
        return testutil::start_process(argv, all, dir.path(), dir / "run.out");
    }
    // Waits for a started run to end (killing it at the hang bound).
    Outcome finish(long pid) { return hosttest::watch_to_end(pid, dir / "run.out"); }
    Outcome run(const fs::path &program, const std::string &rom, const std::vector<std::string> &args,
            const std::vector<std::string> &env)
    {
        return finish(start(program, rom, args, env));
    }
    // What the run has written so far (nothing before its output exists).
    std::string output_so_far() const
    {
        std::error_code ec;
        return fs::exists(dir / "run.out", ec) ? testutil::read_text(dir / "run.out") : std::string();
    }
    void fifo(const fs::path &p)
    {
        fs::create_directories(p.parent_path());
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
    }
    void loop(const fs::path &p)
    {
        fs::create_directories(p.parent_path());
        fs::create_symlink(p.filename(), p);
    }
};

const std::string kNotRegular = "it is not a regular file (a pipe, socket or device)";
const std::string kLoop = "it cannot be read (Too many levels of symbolic links)";

// FIFOs at the names the game reads at start and when the save-state browser
// opens, all in one run: the Cx4 data ROM ORVANE_CX4_ROM names, the voice
// interpolation file and a slot's picture. Each is said once with its name;
// the run ends by itself.
TEST_F(FileBoundsRun, FifosAtTheGamesFilesAreSaidNotWaitedOn)
{
    fifo(dir / "cx4.fifo");
    fifo(dir / "audio_interpolation.txt");
    fifo(dir / "saves" / "save1.sav.thumb");
    Outcome r = run(game, "lorom_cx4", {},
                {"ORVANE_CX4_ROM=" + (dir / "cx4.fifo").string(), "ORVANE_OVERLAY_SELFTEST=10", "ORVANE_RUN_FRAMES=40"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "exit: RUN_FRAMES reached after 40 frames")) << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "[cx4] " + (dir / "cx4.fifo").string() + " cannot be used: " + kNotRegular +
                                               "\n"), 1u) << r.output;
    EXPECT_TRUE(has(r.output, "Cx4 data ROM")) << "the missing part is named\n" << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "audio_interpolation.txt is not read (" + kNotRegular +
                                               "); voice interpolation stays 0\n"), 1u) << r.output;
    EXPECT_TRUE(has(r.output, "[overlay_selftest] opening save-state browser at frame 10")) << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "[saves] saves/save1.sav.thumb is not read (" + kNotRegular +
                                               "); its slot is shown without a picture\n"), 1u) << r.output;
    for (const fs::path &p : {dir / "cx4.fifo", dir / "audio_interpolation.txt", dir / "saves" / "save1.sav.thumb"})
        EXPECT_TRUE(fs::is_fifo(p)) << p << " is left as it is";
}

// No ROM given and rom.cfg a FIFO: it is said, and with no file picker the
// start ends as for no ROM at all.
TEST_F(FileBoundsRun, AFifoAtRomCfgIsSaidNotWaitedOn)
{
    fifo(dir / "rom.cfg");
    Outcome r = run(game, "", {}, {"SDL_FILE_DIALOG_DRIVER=none"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "[Launcher] " + (dir / "rom.cfg").string() + " is not read: " +
                                               kNotRegular + "\n"), 1u) << r.output;
    EXPECT_TRUE(has(r.output, "[Launcher] No ROM selected - exiting.\n")) << r.output;
    EXPECT_TRUE(fs::is_fifo(dir / "rom.cfg"));
}

// A script of 40 GB (a sparse file: no disk) is refused before a byte of it
// is read, in words with its size; the game runs on as asked, soon, and in
// the memory of a normal run (reading it took a core for about 11 minutes).
TEST_F(FileBoundsRun, AHugeScriptIsRefusedBeforeItIsRead)
{
    const uintmax_t huge = 40ull << 30;
    testutil::write_text(dir / "huge.txt", "quit\n");
    fs::resize_file(dir / "huge.txt", huge);
    Outcome r = run(game, "lorom_idle", {"--script", (dir / "huge.txt").string()}, {"ORVANE_RUN_FRAMES=10"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "script: cannot open '" + (dir / "huge.txt").string() + "' (it is " +
                                               std::to_string(huge) + " bytes, more than a script holds (at most "
                                               "4194304))\n"), 1u) << r.output;
    EXPECT_TRUE(has(r.output, "exit: RUN_FRAMES reached after 10 frames")) << r.output;
    EXPECT_LT(r.peak_kib, 600L * 1024) << "peak resident memory in KiB";
}

// SIGTERM while the program starts ends it at once, whatever step it is in
// (it was only read once the main loop ran). Here the step is the opening of
// the audio device, which SDL's file driver makes wait on a FIFO: the signal
// comes while the program waits there.
TEST_F(FileBoundsRun, SigtermDuringTheStartEndsTheProgram)
{
    fifo(dir / "audio.fifo");
    long pid = start(game, "lorom_idle", {},
                     {"SDL_AUDIO_DRIVER=disk", "SDL_AUDIO_DISK_OUTPUT_FILE=" + (dir / "audio.fifo").string(),
                      "ORVANE_RUN_FRAMES=600"});
    const bool waiting =
        testutil::wait_until([&] { return has(output_so_far(), "audio outputs: ") || !testutil::running(pid); }) &&
        testutil::running(pid);
    if (!waiting) {
        kill(pid_t(pid), SIGKILL);
        FAIL() << "the start did not reach the audio device\n" << finish(pid).output;
    }
    kill(pid_t(pid), SIGTERM);
    Outcome r = finish(pid);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "exit: SIGTERM during start-up; the program ends at once\n"), 1u) << r.output;
    EXPECT_FALSE(has(r.output, "entering main loop")) << r.output;
    EXPECT_FALSE(has(r.output, "Failed to open audio device")) << r.output;
}

// Causes named with the file, in one run: an autosave that is empty, a
// --resume-state file and a slot that are links to themselves. None of them
// is another ROM's, and none is said to be; the empty autosave is kept.
TEST_F(FileBoundsRun, StatesThatCannotBeReadAreSaidWithTheirCause)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n");
    loop(dir / "saves" / "save3.sav");
    loop(dir / "resume.sav");
    testutil::write_text(dir / "s.txt", "wait 5\nloadstate 3\nwait 5\nquit\n");
    // The autosave file's name carries the ROM's CRC-32.
    const std::string autosave = "saves/autosave-" + hosttest::zlib_crc(testutil::rom_path("lorom_idle")) + ".sav";
    testutil::write_text(dir / autosave, "");
    Outcome r = run(game, "lorom_idle",
                {"--config", (dir / "config.ini").string(), "--resume-state", (dir / "resume.sav").string(), "--script",
                 (dir / "s.txt").string()},
                {});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "autosave: " + autosave + " did not load: the file is empty; kept, and this run will "
                              "not replace it\n")) << r.output;
    EXPECT_TRUE(has(r.output, "autosave: kept " + autosave + " (the file is empty); this run was not autosaved\n"))
        << r.output;
    EXPECT_TRUE(has(r.output, "resume state " + (dir / "resume.sav").string() + ": FAILED to load (kept): " + kLoop +
                              "\n")) << r.output;
    EXPECT_TRUE(has(r.output, "savestate load FAILED: saves/save3.sav: " + kLoop + "\n")) << r.output;
    EXPECT_FALSE(has(r.output, "another ROM")) << r.output;
    EXPECT_FALSE(has(r.output, "missing, empty or cannot be read")) << r.output;
    EXPECT_EQ(fs::file_size(dir / autosave), 0u);
}

// A ROM that is a link to itself, named on the command line: the cause is
// said, not that it may have been moved.
TEST_F(FileBoundsRun, ARomThatCannotBeReadIsSaidWithItsCause)
{
    loop(dir / "loop.sfc");
    Outcome r = run(game, "", {(dir / "loop.sfc").string()}, {});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(has(r.output, "[Launcher] ROM unreadable: '" + (dir / "loop.sfc").string() +
                              "'\n[Launcher] This file could not be read (Too many levels of symbolic links).")) << r.output;
    EXPECT_FALSE(has(r.output, "moved or deleted")) << r.output;
}

// state.toml that is a FIFO or a folder: the mods are unavailable, and the
// line says which file and why.
TEST_F(FileBoundsRun, AModStateThatCannotBeReadIsSaidWithItsCause)
{
    const fs::path tone = hosttest::install_program(dir, "orvane_game_tone_identity");
    const fs::path state = dir / "mods" / "preloaded" / "state.toml";
    struct Case {
        const char *what;
        std::string said;
    } cases[] = {
        {"FIFO", "mods: unavailable: cannot read mod state " + state.string() + ": " + kNotRegular},
        {"folder", "mods: unavailable: cannot read mod state " + state.string() + ": it is a folder"},
    };
    for (const Case &c : cases) {
        fs::remove_all(dir / "mods");
        const std::string what = c.what;
        if (what == "FIFO")
            fifo(state);
        else
            fs::create_directories(state);
        Outcome r = run(tone, "lorom_apu_tone", {}, {"ORVANE_RUN_FRAMES=2"});
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.output;
        EXPECT_TRUE(has(r.output, c.said)) << c.what << "\n" << r.output;
        EXPECT_TRUE(fs::exists(fs::symlink_status(state))) << c.what << ": left as it is";
    }
}

// A PNG of width x height grey pixels, all zero: its picture data is a zlib
// stream of one fixed-Huffman block (a zero, then copies of 258 bytes from
// one byte back), so a picture of 64 million pixels is a file of 420 KB.
std::string zero_png(uint32_t width, uint32_t height)
{
    struct Bits {
        std::string out;
        uint32_t acc = 0;
        int n = 0;
        void put(uint32_t value, int count) // least significant bit first
        {
            for (int i = 0; i < count; i++) {
                acc |= ((value >> i) & 1u) << n;
                if (++n == 8) {
                    out += char(acc);
                    acc = 0;
                    n = 0;
                }
            }
        }
        void code(uint32_t value, int count) // a Huffman code, most significant bit first
        {
            for (int i = count - 1; i >= 0; i--)
                put((value >> i) & 1u, 1);
        }
    } bits;
    const uint64_t raw = uint64_t(height) * (uint64_t(width) + 1); // a filter byte per row
    bits.put(1, 1);                                                 // the last block
    bits.put(1, 2);                                                 // fixed Huffman codes
    bits.code(0x30, 8);                                             // literal 0
    uint64_t left = raw - 1;
    for (; left >= 258; left -= 258) {
        bits.code(0xC5, 8); // length 258 (symbol 285)
        bits.code(0, 5);    // distance 1
    }
    for (; left >= 3; left -= 3) {
        bits.code(0x01, 7); // length 3 (symbol 257)
        bits.code(0, 5);
    }
    for (; left > 0; left--)
        bits.code(0x30, 8);
    bits.code(0, 7); // end of block
    bits.put(0, 7);  // to a byte
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const uint32_t adler = uint32_t((raw % 65521) << 16 | 1);
    const std::string idat = std::string{0x78, 0x01} + bits.out + be32(adler);
    auto chunk = [&](const std::string &type, const std::string &data) {
        const std::string body = type + data;
        return be32(uint32_t(data.size())) + body + be32(crc32_buffer(body.data(), body.size()));
    };
    const std::string ihdr = be32(width) + be32(height) + std::string{8, 0, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// A preset's lookup pictures share one bound of 67,108,864 pixels (one
// picture of the largest side, 8192 x 8192). A preset of a one-pixel picture
// and nine of 8192 x 8192 (small files, with mipmaps): the nine are each
// one pixel too many, refused before they are decoded and said with their
// name; the game runs with the shader in the memory of a normal run (the
// nine took about a gigabyte, and ten such pictures in colour 3.7 GB and
// 13 s before the first frame).
TEST_F(FileBoundsRun, APresetsPicturesShareOneBound)
{
    hosttest::install_shaders(dir);
    const fs::path sh = dir / "sh";
    fs::create_directories(sh);
    testutil::write_text(sh / "dot.png", zero_png(1, 1));
    testutil::write_text(sh / "big.png", zero_png(8192, 8192));
    std::string preset = "shaders = 1\nshader0 = ../assets/shaders/invert.glsl\ntextures = dot";
    for (int i = 1; i < 10; i++)
        preset += ";pic" + std::to_string(i);
    preset += "\ndot = dot.png\ndot_mipmap = true\n";
    for (int i = 1; i < 10; i++)
        preset += "pic" + std::to_string(i) + " = big.png\npic" + std::to_string(i) + "_mipmap = true\n";
    testutil::write_text(sh / "ten.glslp", preset);
    testutil::write_text(dir / "config.ini", "[Graphics]\nOutputMethod = OpenGL\nShader = " + (sh / "ten.glslp").string() +
                                                 "\n");
    Outcome r = run(game, "lorom_idle", {"--config", (dir / "config.ini").string()}, {"ORVANE_RUN_FRAMES=10"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "exit: RUN_FRAMES reached after 10 frames")) << r.output;
    EXPECT_FALSE(has(r.output, "Unable to read file")) << "the chain loads\n" << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "Unable to read PNG '" + (sh / "big.png").string() +
                                               "': it is 8192 x 8192 pixels, and with it the preset's pictures would "
                                               "come to 67108865 pixels, more than they may have together (at most "
                                               "67108864)\n"), 9u) << r.output;
    EXPECT_EQ(testutil::count_of(r.output, "Unable to read"), 9u) << r.output;
    EXPECT_LT(r.peak_kib, 600L * 1024) << "peak resident memory in KiB";
}

} // namespace file_bounds
