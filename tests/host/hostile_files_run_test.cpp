// Broken and hostile files a user can name, fed to the real game build
// (headless): an input script whose comments hide commands or whose lines
// are too long or out of range, FIFOs named as files, settings and shader
// files far larger than any real one (sparse files: their size costs no
// disk), each refused in words and within a bounded peak memory, the run
// going on with the defaults and the file left as it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/hash/hash.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

int count_of(const std::string &s, const std::string &part)
{
    int n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        n++;
    return n;
}

using Watched = hosttest::WatchedRun;

// Same base environment as hosttest::run_headless.
const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                            "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                            "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_FILE_STEP_KILL=",
                                            "ORVANE_MSU1=", "ORVANE_DSP_SHADOW="};

class HostileRun : public ::testing::Test {
protected:
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");

    ProcResult run(const std::string &rom, const std::vector<std::string> &args,
                   const std::vector<std::string> &env = {})
    {
        return hosttest::run_headless(dir, game, testutil::rom_path(rom).string(), args, env);
    }

    // Runs the game; a run that has not ended after the hang bound is
    // killed (by its own id) and reported with exit code -1.
    Watched watch(const std::string &rom, const std::vector<std::string> &args, const std::vector<std::string> &env)
    {
        return watch_program(game, rom, args, env);
    }
    Watched watch_program(const fs::path &program, const std::string &rom, const std::vector<std::string> &args,
                          const std::vector<std::string> &env)
    {
        std::vector<std::string> argv = {program.string(), "--no-launcher"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(testutil::rom_path(rom).string());
        std::vector<std::string> all = kHeadless;
        all.insert(all.end(), env.begin(), env.end());
        fs::path out = dir / "watched.txt";
        return hosttest::watch_to_end(testutil::start_process(argv, all, dir.path(), out), out);
    }

    // A file of the given size that takes no disk (all a hole).
    void sparse(const fs::path &p, uintmax_t size)
    {
        testutil::write_text(p, "");
        fs::resize_file(p, size);
    }
};

// A comment hides whatever it holds however long it is: the poke and the
// quit after 254 blanks never run. A line too long for a command is one
// error with its number (256 characters are one too many: the quit they
// start never runs; 255 are taken); bad numbers are named once each and
// never wrapped into range (slot 17 is not slot 1; a wait of -1 is not four
// billion frames; a timeout of -5 is refused).
TEST_F(HostileRun, ScriptCommentsNeverRunAndBadLinesAreNamedOnce)
{
    const std::string blanks(254, ' ');
    const std::string script = "wait 10\n"
                                "#" + blanks + "poke 1f00 abcd\n"
                                "#" + blanks + "quit\n"
                                "poke 1f02 " + std::string(600, 'a') + "\n"
                                "poke 1f04 zz\n"
                                "wait abc\n"
                                "wait -1\n"
                                "loadstate 17\n"
                                "until 10 == 0 -5\n"
                                "quit" + std::string(252, ' ') + "\n"
                                "wait 1" + std::string(249, ' ') + "\n"
                                "dump c\n"
                                "quit\n";
    testutil::write_text(dir / "s.txt", script);
    ProcResult r = run("lorom_idle", {"--script", (dir / "s.txt").string()},
                       {"ORVANE_DUMP_DIR=" + dir.path().string(), "ORVANE_RUN_FRAMES=600"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, " dump c ok\n")) << r.err;
    EXPECT_TRUE(has(r.err, "exit: script quit")) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line 4: too long for a command (610 characters before any '#', at most 255); "
                              "skipped\n"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line 5: bad poke line: poke 1f04 zz"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line 6: bad wait line: wait abc"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line 7: bad wait line: wait -1"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line 8: bad loadstate line: loadstate 17"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line 9: bad until line: until 10 == 0 -5"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line 10: too long for a command (256 characters before any '#', at most 255); "
                              "skipped\n"), 1) << r.err;
    EXPECT_FALSE(has(r.err, "unknown command")) << r.err;
    EXPECT_FALSE(has(r.err, "Loading slot")) << r.err;
    EXPECT_EQ(count_of(r.err, "script: line "), 7) << r.err;
    auto wram = testutil::read_file(dir / "c.wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    for (size_t a = 0x1F00; a < 0x1F08; a++)
        EXPECT_EQ(wram[a], 0) << std::hex << a;
}

// A FIFO named as the script or as the state to resume from is refused at
// once in words; the game runs its frames and ends as asked.
TEST_F(HostileRun, FifoNamedAsScriptOrResumeStateIsRefused)
{
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char *option;
        const char *said;
    } cases[] = {{"--script", "script: cannot open '"},
                 {"--resume-state", "FAILED to load (kept): it is not a regular file"}};
    for (const Case &c : cases) {
        Watched w = watch("lorom_idle", {c.option, fifo.string()}, {"ORVANE_RUN_FRAMES=30"});
        EXPECT_EQ(w.exit_code, 0) << c.option << "\n" << w.output;
        EXPECT_TRUE(has(w.output, c.said)) << c.option << "\n" << w.output;
        EXPECT_TRUE(has(w.output, "exit: RUN_FRAMES reached after 30 frames")) << c.option << "\n" << w.output;
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
    EXPECT_TRUE(has(watch("lorom_idle", {"--script", fifo.string()}, {"ORVANE_RUN_FRAMES=5"}).output,
                    "' (it is not a regular file (a pipe, socket or device))\n"));
}

// The settings files far past any real one (sparse, so they cost no disk):
// each is refused in words before a byte of it is read, left as it is, and
// the game runs on the defaults; its peak memory stays that of a normal run
// (reading 600 MB whole took 1.85 GB; 40 GB ended in a failed allocation).
TEST_F(HostileRun, HugeConfigFilesAreRefusedAndLeft)
{
    const uintmax_t big = 600ull << 20, huge = 40ull << 30;
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 0\n");
    fs::resize_file(dir / "config.ini", big);
    sparse(dir / "config.local.ini", huge);
    Watched w = watch("lorom_idle", {"--config", (dir / "config.ini").string()}, {"ORVANE_RUN_FRAMES=10"});
    EXPECT_EQ(w.exit_code, 0) << w.output;
    EXPECT_TRUE(has(w.output, "exit: RUN_FRAMES reached after 10 frames")) << w.output;
    EXPECT_EQ(count_of(w.output, "Warning: Unable to read config file " + (dir / "config.ini").string() +
                                     ": it holds 629145600 bytes, far more than a settings file holds (at most "
                                     "1048576); the defaults are used\n"),
              1)
        << w.output;
    EXPECT_EQ(count_of(w.output, "Warning: config.local.ini holds 42949672960 bytes, far more than a settings file "
                                 "holds (at most 1048576); its settings are not used, and neither it nor config file " +
                                     (dir / "config.ini").string() + " is written\n"),
              1)
        << w.output;
    EXPECT_FALSE(has(w.output, "FATAL")) << w.output;
    EXPECT_EQ(fs::file_size(dir / "config.ini"), big);
    EXPECT_EQ(fs::file_size(dir / "config.local.ini"), huge);
    EXPECT_LT(w.peak_kib, 600L * 1024) << "peak resident memory in KiB";
}

// A PNG chunk: length, type, data, CRC-32 of type and data.
std::string png_chunk(const std::string &type, const std::string &data)
{
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string body = type + data;
    return be32(uint32_t(data.size())) + body + be32(crc32_buffer(body.data(), body.size()));
}

// A PNG whose header declares width x height grey pixels; its picture data
// is one empty stored block (a decoder that trusts the header allocates the
// whole picture first).
std::string declared_png(uint32_t width, uint32_t height)
{
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string ihdr = be32(width) + be32(height) + std::string{8, 0, 0, 0, 0};
    std::string idat = std::string{0x78, 0x01, 0x01, 0x00, 0x00, char(0xFF), char(0xFF), 0x00, 0x00, 0x00, 0x01};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) +
           png_chunk("IEND", "");
}

// Shader presets, sources and lookup pictures that are too large, name an
// impossible number of passes, or are not files at all: each one is refused
// with its cause, the game runs without the shader, and memory stays that of
// a normal run.
TEST_F(HostileRun, HostileShaderFilesAreRefusedWithTheirCause)
{
    hosttest::install_shaders(dir);
    const fs::path sh = dir / "sh";
    fs::create_directories(sh);
    testutil::write_text(sh / "big.glslp", "shaders = 1\nshader0 = ../assets/shaders/invert.glsl\n");
    fs::resize_file(sh / "big.glslp", 600ull << 20);
    testutil::write_text(sh / "big.glsl", "#version 330\n");
    fs::resize_file(sh / "big.glsl", 600ull << 20);
    testutil::write_text(sh / "many.glslp", "shaders = 10000\n");
    testutil::write_text(sh / "minus.glslp", "shaders = -1\n");
    testutil::write_text(sh / "lut.glslp", "shaders = 1\nshader0 = ../assets/shaders/invert.glsl\ntextures = pic\n"
                                           "pic = wide.png\n");
    testutil::write_text(sh / "wide.png", declared_png(16384, 16384));
    ASSERT_EQ(mkfifo((sh / "pipe.glslp").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((sh / "pipe.glsl").c_str(), 0600), 0);
    struct Case {
        const char *file;
        std::string said;
    } cases[] = {
        {"big.glslp", "Unable to read file '" + (sh / "big.glslp").string() +
                          "': it is 629145600 bytes, more than such a file holds (at most 1048576)\n"},
        {"big.glsl", "Unable to read file '" + (sh / "big.glsl").string() +
                         "': it is 629145600 bytes, more than such a file holds (at most 1048576)\n"},
        {"many.glslp", "Unable to read file '" + (sh / "many.glslp").string() +
                           "': line 1: shaders = 10000 is not a number of passes from 1 to 20\n"},
        {"minus.glslp", "Unable to read file '" + (sh / "minus.glslp").string() +
                            "': line 1: shaders = -1 is not a number of passes from 1 to 20\n"},
        {"lut.glslp", "Unable to read PNG '" + (sh / "wide.png").string() +
                          "': it is 16384 x 16384 pixels, more than 8192 a side\n"},
        {"pipe.glslp", "Unable to read file '" + (sh / "pipe.glslp").string() +
                           "': it is not a regular file (a pipe, socket or device)\n"},
        {"pipe.glsl", "Unable to read file '" + (sh / "pipe.glsl").string() +
                          "': it is not a regular file (a pipe, socket or device)\n"},
    };
    for (const Case &c : cases) {
        testutil::write_text(dir / "config.ini", "[Graphics]\nOutputMethod = OpenGL\nShader = " +
                                                     (sh / c.file).string() + "\n");
        Watched w = watch("lorom_idle", {"--config", (dir / "config.ini").string()}, {"ORVANE_RUN_FRAMES=10"});
        EXPECT_EQ(w.exit_code, 0) << c.file << "\n" << w.output;
        EXPECT_TRUE(has(w.output, "exit: RUN_FRAMES reached after 10 frames")) << c.file << "\n" << w.output;
        EXPECT_EQ(count_of(w.output, c.said), 1) << c.file << "\n" << w.output;
        EXPECT_LT(w.peak_kib, 600L * 1024) << c.file << ": peak resident memory in KiB";
    }
}

// A state.toml too large to read (here 70 MiB without its closing line) is
// renamed aside whole, said, and the mod choices start afresh: never
// replaced without a copy. A state.toml of a format this version does not
// know says so, not that its closing line is missing.
TEST_F(HostileRun, OversizedOrForeignModStateIsKeptAndSaid)
{
    const fs::path tone = hosttest::install_program(dir, "orvane_game_tone_identity");
    const fs::path state = dir / "mods" / "preloaded" / "state.toml";
    fs::create_directories(state.parent_path());
    const uintmax_t size = 70ull << 20;
    testutil::write_text(state, "format_version = 1\n\n[[feature]]\npackage_id = \"tone.pack\"\n");
    fs::resize_file(state, size);
    Watched w = watch_program(tone, "lorom_apu_tone", {}, {"ORVANE_RUN_FRAMES=10"});
    EXPECT_EQ(w.exit_code, 0) << w.output;
    EXPECT_EQ(count_of(w.output, "mods: state.toml is 73400320 bytes, more than a state file holds (at "
                                 "most 67108864); it is not read, the mod choices start afresh, and the file is kept "
                                 "whole as state.toml.incomplete\n"), 1) << w.output;
    ASSERT_TRUE(fs::exists(state.string() + ".incomplete")) << w.output;
    EXPECT_EQ(fs::file_size(state.string() + ".incomplete"), size);
    EXPECT_LT(w.peak_kib, 600L * 1024) << "peak resident memory in KiB";

    fs::remove(state.string() + ".incomplete");
    testutil::write_text(state, "format_version = 99\n\n# end of mod state\n");
    w = watch_program(tone, "lorom_apu_tone", {}, {"ORVANE_RUN_FRAMES=10"});
    EXPECT_EQ(w.exit_code, 0) << w.output;
    EXPECT_TRUE(has(w.output, "mods: state.toml is of format_version 99, which this version does not "
                              "know (a newer version's file?); its mod choices are read as far as they go")) << w.output;
    EXPECT_FALSE(has(w.output, "closing line")) << w.output;
}

// A broken MSU-1 pack: a track that is not a readable regular file with
// sound in it (none, a folder, an empty file, a FIFO) counts as missing
// (status $29, never "playing"), a missing data file and a loop point past
// a track's end are said; each once, with the file's name.
TEST_F(HostileRun, BrokenMsu1PackIsSaidOnceWithTheNames)
{
    const fs::path pack = dir / "pack";
    const std::string track = (pack / "fixture-1.pcm").string(), data = (pack / "fixture.msu").string();
    struct Case {
        const char *name;
        std::function<void()> make;
        int status;
        std::string said;
    } cases[] = {
        {"none", [] {}, 0x29, "[MSU-1] track 1: " + track + " is missing (no such file)"},
        {"folder", [&] { fs::create_directories(track); }, 0x29, "[MSU-1] track 1: " + track + " is missing (it is a folder)"},
        {"empty", [&] { testutil::write_text(track, ""); }, 0x29, "[MSU-1] track 1: " + track + " is missing (it is empty)"},
        {"fifo", [&] { ASSERT_EQ(mkfifo(track.c_str(), 0600), 0); }, 0x29,
         "[MSU-1] track 1: " + track + " is missing (it is not a regular file)"},
        {"loop past the end",
         [&] {
             std::string t = std::string("MSU1") + std::string{char(0xE8), 0x03, 0, 0} + std::string(400, '\x10');
             testutil::write_text(track, t);
         },
         0x31, "[MSU-1] track 1: " + track + " loops back to frame 1000, past its end (100 frames); it stops at its "
               "end instead of looping\n"},
    };
    testutil::write_text(dir / "s.txt", "wait 20\ndump m\nquit\n");
    for (const Case &c : cases) {
        fs::remove_all(pack);
        fs::create_directories(pack);
        c.make();
        Watched w = watch("lorom_msu1", {"--script", (dir / "s.txt").string()},
                          {"ORVANE_MSU1=" + (pack / "fixture").string(), "ORVANE_DUMP_DIR=" + dir.path().string()});
        EXPECT_EQ(w.exit_code, 0) << c.name << "\n" << w.output;
        EXPECT_EQ(count_of(w.output, c.said), 1) << c.name << "\n" << w.output;
        EXPECT_EQ(count_of(w.output, "[MSU-1] data file " + data + " cannot be used (no such file); the game reads "
                                     "zeros from it\n"), 1) << c.name << "\n" << w.output;
        auto wram = testutil::read_file(dir / "m.wram.bin");
        ASSERT_EQ(wram.size(), 131072u) << c.name;
        EXPECT_EQ(wram[0x120], c.status) << c.name << ": revision 1, repeat, and missing ($08) or playing ($10)";
    }
}

// Battery saves whose files are damaged: an owner note that does not parse
// keeps the save unloaded (it may be another ROM's) but says the note is
// unreadable, prints it escaped and names what the user can do; a cut save
// says its size and what happens next; a save far larger than the battery
// RAM says that only its start is loaded.
TEST_F(HostileRun, DamagedBatterySaveFilesAreSaidForWhatTheyAre)
{
    const fs::path saves = dir / "saves";
    const std::string mine = "crc32=" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + " size=131072";
    struct Case {
        const char *name;
        std::string note;
        uintmax_t size;
        std::string said;
        bool left; // not this ROM's for all the program can tell: never written over
    } cases[] = {
        {"cut note", "crc32=EDCF", 8192,
         "[saves] saves/save.srm.rom, the note naming the ROM saves/save.srm belongs to, cannot be read (it holds "
         "\"crc32=EDCF\"); the save may be another ROM's, so it is not loaded and is kept as it is, and this ROM's "
         "battery save is saves/save-", true},
        {"garbage note", std::string("\x01\x1b[2Jx\\y\xff"), 8192,
         "cannot be read (it holds \"\\x01\\x1B[2Jx\\x5Cy\\xFF\"); the save may be another ROM's", true},
        {"cut save", mine, 100,
         "[saves] saves/save.srm is cut short (100 of 8192 bytes) and has no whole previous copy; its 100 bytes are "
         "loaded and the rest of battery RAM starts blank\n", false},
        {"huge save", mine, 600ull << 20,
         "[saves] saves/save.srm holds 629145600 bytes, more than this ROM's 8192 of battery RAM; only its first 8192 "
         "are loaded\n", false},
    };
    for (const Case &c : cases) {
        fs::remove_all(saves);
        fs::create_directories(saves);
        sparse(saves / "save.srm", c.size);
        testutil::write_text(saves / "save.srm.rom", c.note);
        Watched w = watch("lorom_nmisram", {}, {"ORVANE_RUN_FRAMES=5"});
        EXPECT_EQ(w.exit_code, 0) << c.name << "\n" << w.output;
        EXPECT_EQ(count_of(w.output, c.said), 1) << c.name << "\n" << w.output;
        EXPECT_FALSE(has(w.output, "Error reading")) << c.name << "\n" << w.output;
        EXPECT_FALSE(has(w.output, "\x1b")) << c.name << ": a control byte printed raw";
        if (c.left) {
            EXPECT_EQ(fs::file_size(saves / "save.srm"), c.size) << c.name;
            EXPECT_EQ(testutil::read_text(saves / "save.srm.rom"), c.note) << c.name;
        }
        EXPECT_LT(w.peak_kib, 600L * 1024) << c.name << ": peak resident memory in KiB";
    }
    // The way out named for the cut note: without it, a save of this ROM's
    // battery size is taken.
    fs::remove_all(saves);
    fs::create_directories(saves);
    sparse(saves / "save.srm", 8192);
    testutil::write_text(saves / "save.srm.rom", "crc32=EDCF");
    fs::remove(saves / "save.srm.rom");
    Watched w = watch("lorom_nmisram", {}, {"ORVANE_RUN_FRAMES=5"});
    EXPECT_EQ(w.exit_code, 0) << w.output;
    EXPECT_FALSE(has(w.output, "save-")) << w.output;
    EXPECT_EQ(testutil::read_text(saves / "save.srm.rom"), mine) << "the save was taken by this ROM";
}

// A save state that is not there or is a folder is said for what it is,
// never as "larger than 16 MiB" or a bare "failed".
TEST_F(HostileRun, MissingSlotAndFolderStateNameTheirCause)
{
    fs::create_directories(dir / "state.sav");
    testutil::write_text(dir / "s.txt", "loadstate 9\nquit\n");
    ProcResult r = run("lorom_idle", {"--script", (dir / "s.txt").string(), "--resume-state", (dir / "state.sav").string()},
                       {"ORVANE_RUN_FRAMES=60"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "loadstate 9 failed: there is no such file (nothing was saved there)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "FAILED to load (kept): it is a folder, not a file\n")) << r.err;
    EXPECT_FALSE(has(r.err, "16 MiB")) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "state.sav"));
}

// Two autosaves in a row that do not load: each is kept under a name of
// its own, the second never over the first's copy.
TEST_F(HostileRun, ASecondUnloadableAutosaveKeepsTheFirstOnesCopy)
{
    testutil::write_text(dir / "config.ini", "[General]\nAutosave = 1\n");
    const std::vector<std::string> args = {"--config", (dir / "config.ini").string()};
    const fs::path autosave =
        dir / "saves" / ("autosave-" + hosttest::zlib_crc(testutil::rom_path("lorom_nmisram")) + ".sav");
    ASSERT_EQ(run("lorom_nmisram", args, {"ORVANE_RUN_FRAMES=10"}).exit_code, 0);
    ASSERT_TRUE(fs::exists(autosave));
    std::vector<std::vector<uint8_t>> cuts;
    for (size_t keep : {1000u, 2000u}) {
        std::vector<uint8_t> bytes = testutil::read_file(autosave);
        ASSERT_GT(bytes.size(), keep);
        bytes.resize(keep);
        testutil::write_file(autosave, bytes.data(), bytes.size());
        cuts.push_back(bytes);
        ProcResult r = run("lorom_nmisram", args, {"ORVANE_RUN_FRAMES=10"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(has(r.err, "did not load: it is cut short")) << r.err;
    }
    EXPECT_EQ(testutil::read_file(autosave.string() + ".bak"), cuts[0]);
    EXPECT_EQ(testutil::read_file(autosave.string() + ".bak-2"), cuts[1]);
}

} // namespace
