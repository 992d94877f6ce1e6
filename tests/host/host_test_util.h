// Shared pieces of the host tests: the golden usage text, a copy of a
// program in a fresh folder (the program anchors its files beside itself)
// and the pitch of a recorded tone.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace hosttest {

// A run watched from outside: its exit status (128 + signal; -1: it did not
// end within a program's hang bound and was killed), its standard output and
// error together, and its peak resident memory in KiB as the kernel counted
// it.
struct WatchedRun {
    int exit_code = -1;
    std::string output;
    long peak_kib = 0;
};

// Waits for a process testutil::start_process started, writing into output,
// to end (killing it at a program's hang bound) and reaps it.
inline WatchedRun watch_to_end(long pid, const std::filesystem::path &output)
{
    WatchedRun r;
    int status = 0;
    struct rusage ru = {};
    pid_t done = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(testutil::kProgramHangSeconds);
    while ((done = wait4(pid_t(pid), &status, WNOHANG, &ru)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(pid_t(pid), SIGKILL);
        wait4(pid_t(pid), &status, 0, &ru);
    } else {
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.peak_kib = ru.ru_maxrss;
    r.output = testutil::read_text(output);
    return r;
}

inline std::string usage(const std::string &program)
{
    return "usage: " + program +
           " [options] [<rom>]\n\n"
           "  <rom>                 ROM to run. Optional: the launcher or a\n"
           "                        cached rom.cfg supplies one otherwise.\n"
           "  --rom <path>          the same thing under a flag, for callers\n"
           "                        that build a command line programmatically.\n"
           "  --no-launcher         boot straight into the game.\n"
           "  --launcher            force the launcher even with a ROM given.\n"
           "  --config <path>       use this config.ini instead of anchoring to\n"
           "                        the executable's directory.\n"
           "  --expose-coverage-mod show the optional Coverage Capture mod.\n"
           "  --coverage-capture=on|off override capture for this run.\n"
           "  --paused              start paused.\n"
           "  --script <path>       run an input script.\n"
           "  --framedump <dir>     write frames to this directory.\n"
           "  --resume-state <path> load this save state before the first frame,\n"
           "                        then delete it (the in-game launcher's restart).\n"
           "  --help, -h            this message.\n";
}

// Standard error without the host log's "[host +...]" progress lines and the
// run report's "[post_mortem] ..." lines, for exact comparisons.
inline std::string without_host_log(const std::string &err)
{
    std::string out;
    size_t pos = 0;
    while (pos < err.size()) {
        size_t end = err.find('\n', pos);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(pos, end - pos);
        if (line.rfind("[host +", 0) != 0 && line.rfind("[post_mortem] ", 0) != 0)
            out += line;
        pos = end;
    }
    return out;
}

// The lines of text (each with its line feed) that begin with prefix. A
// program's standard error also carries what the libraries under it write
// (Mesa, SDL, glibc), so a test that looks for a message's absence looks
// only at the lines in the program's own form, never for a phrase anywhere.
inline std::string lines_starting(const std::string &text, const std::string &prefix)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(pos, prefix.size(), prefix) == 0)
            out += text.substr(pos, end - pos);
        pos = end;
    }
    return out;
}

// The lines of text (each with its line feed) that name `name` (a file the
// test made, say): the program's own lines about it.
inline std::string lines_naming(const std::string &text, const std::string &name)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t at = text.find(name, pos);
        if (at != std::string::npos && at < end)
            out += text.substr(pos, end - pos);
        pos = end;
    }
    return out;
}

// The host log's lines of standard error ("[host +0.123s] message"), each
// with its time stamp taken off: what the game itself says as it runs.
inline std::string host_log(const std::string &err)
{
    std::string out;
    for (size_t pos = 0; pos < err.size();) {
        size_t end = err.find('\n', pos);
        end = end == std::string::npos ? err.size() : end + 1;
        size_t stamp = err.compare(pos, 7, "[host +") == 0 ? err.find("] ", pos) : std::string::npos;
        if (stamp != std::string::npos && stamp < end)
            out += err.substr(stamp + 2, end - stamp - 2);
        pos = end;
    }
    return out;
}

// CRC-32 of a file from its byte skip on, as 8 upper-case hexadecimal
// digits, computed by Python's zlib (a reference apart from the program's).
inline std::string zlib_crc(const std::filesystem::path &p, size_t skip = 0)
{
    auto r = testutil::run_process(
        {std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", "-c",
         "import sys,zlib;d=open(sys.argv[1],'rb').read()[int(sys.argv[2]):];print('%08X'%(zlib.crc32(d)&0xffffffff))",
         p.string(), std::to_string(skip)});
    return r.out.substr(0, r.out.find_first_of(" \n"));
}

// Copies build/<name> into dir, with copies of the launcher's fonts and
// pictures the build made (assets/fonts, assets/img) beside it as they are
// installed, and returns the copy's path. Copies, not links: a test may
// replace or remove an asset in its own folder.
inline std::filesystem::path install_program(const testutil::TempDir &dir, const std::string &name)
{
    namespace fs = std::filesystem;
    fs::path src = fs::path(ORVANE_BINARY_DIR) / name;
    fs::path dst = dir / name;
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    for (const char *kind : {"fonts", "img"}) {
        fs::path from = fs::path(ORVANE_BINARY_DIR) / "assets" / kind, to = dir / "assets" / kind;
        std::error_code ec;
        fs::create_directories(to, ec);
        for (const fs::directory_entry &e : fs::directory_iterator(from, ec))
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::skip_existing, ec);
    }
    return dst;
}

// Copies the shader folder the build fills beside the programs
// ("assets/shaders") to the same place in dir, as the build ships it.
inline void install_shaders(const testutil::TempDir &dir)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir / "assets");
    fs::copy(fs::path(ORVANE_BINARY_DIR) / "assets" / "shaders", dir / "assets" / "shaders",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Runs a game build headless (offscreen video, dummy audio) in dir with the
// given arguments and then the ROM path (none when empty); the switches that
// would change a run are cleared first, then env is applied.
inline testutil::ProcResult run_headless(const testutil::TempDir &dir, const std::filesystem::path &game,
                                         const std::string &rom, const std::vector<std::string> &args,
                                         const std::vector<std::string> &env)
{
    std::vector<std::string> argv = {game.string(), "--no-launcher"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!rom.empty())
        argv.push_back(rom);
    std::vector<std::string> all = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "DISPLAY=",
                                    "WAYLAND_DISPLAY=", "SNES_MULTITAP=", "ORVANE_RUNAHEAD=",
                                    "ORVANE_RUN_FRAMES=", "ORVANE_REWIND=0", "ORVANE_FILE_STEP_KILL=",
                                    "ORVANE_MSU1=", "ORVANE_DSP_SHADOW="};
    all.insert(all.end(), env.begin(), env.end());
    return testutil::run_process(argv, "", all, dir.path());
}

// The environment of a launcher window a test drives with a script: offscreen
// video, dummy audio, no desktop session, the developer switches that would
// change a run cleared, a 1920x1080 usable screen; then `extra` (a later entry
// wins over an earlier one) and last the script.
inline std::vector<std::string> launcher_env(const std::string &script, const std::vector<std::string> &extra = {})
{
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIO_DRIVER=dummy",
                                    "DISPLAY=",
                                    "WAYLAND_DISPLAY=",
                                    "ORVANE_NO_LAUNCHER=",
                                    "WRQ_SMOKE_FRAMES=",
                                    "WRQ_BOOT_TIMING=",
                                    "PSX_LAUNCHER_BOOT_TIMING=",
                                    "WRQ_FORCE_SCALE=",
                                    "WRQ_TEST_HIDDEN=",
                                    "WRQ_NAV_ALWAYS=",
                                    "SDL_FILE_DIALOG_DRIVER=",
                                    // A session bus (where a desktop picker
                                    // could answer) that refuses every call.
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orvane-test-bus",
                                    "WRQ_FORCE_USABLE_BOUNDS=1920x1080"};
    env.insert(env.end(), extra.begin(), extra.end());
    env.push_back("WRQ_SCRIPT=" + script);
    return env;
}

// Entries for launcher_env that leave no desktop file picker: SDL's zenity
// driver with no programs on the PATH fails and no session bus is there, so
// the launcher says so and the built-in browser takes each request; HOME is
// the test's folder and no disc or AppImage hints leak in.
inline std::vector<std::string> no_desktop_picker(const testutil::TempDir &dir)
{
    return {"SDL_FILE_DIALOG_DRIVER=zenity", "PATH=" + (dir / "no-programs").string(), "DBUS_SESSION_BUS_ADDRESS=",
            "XDG_RUNTIME_DIR=" + (dir / "no-runtime").string(),
            "HOME=" + dir.path().string(), "RECOMP_APPIMAGE_PATH=", "RECOMP_DISC_HINT="};
}

// Zero crossings of the left channel over the last second.
inline double tone_hz(const std::vector<uint8_t> &pcm, int *peak)
{
    size_t frames = pcm.size() / 4;
    std::vector<int16_t> left(frames);
    for (size_t i = 0; i < frames; i++)
        left[i] = int16_t(pcm[i * 4] | pcm[i * 4 + 1] << 8);
    *peak = 0;
    for (int16_t v : left)
        *peak = std::max(*peak, std::abs(int(v)));
    size_t from = frames > 32040 ? frames - 32040 : 0;
    int crossings = 0;
    for (size_t i = from + 1; i < frames; i++)
        crossings += (left[i - 1] < 0) != (left[i] < 0);
    return crossings / 2.0 / (double(frames - from) / 32040.0);
}

// Tests that send keys to a window of their own hold the X display alone
// while they run: keyboard focus is one per display, and ctest runs tests
// side by side on the same server.
class XDisplayLock {
public:
    XDisplayLock()
    {
        std::string path = "/tmp/orvane-xdisplay-";
        const char *display = std::getenv("DISPLAY");
        for (const char *c = display ? display : ""; *c; c++)
            path += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~XDisplayLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    XDisplayLock(const XDisplayLock &) = delete;
    XDisplayLock &operator=(const XDisplayLock &) = delete;

private:
    int fd_ = -1;
};

// A state as earlier versions wrote it: the same bytes without the 12-byte
// ROM record ("ROMCRC32" and the CRC-32 of the image), labelled version 10.
inline void drop_rom_record(const std::filesystem::path &state)
{
    std::vector<uint8_t> b = testutil::read_file(state);
    static const std::string marker = "ROMCRC32";
    auto at = std::search(b.begin(), b.end(), marker.begin(), marker.end());
    ASSERT_NE(at, b.end()) << state;
    b.erase(at, at + 12);
    ASSERT_GE(b.size(), 8u);
    ASSERT_TRUE(std::string(b.begin(), b.begin() + 4) == "SLTR" || std::string(b.begin(), b.begin() + 4) == "SLP1");
    b[4] = 10;
    b[5] = b[6] = b[7] = 0;
    testutil::write_file(state, b.data(), b.size());
}

// What a user may keep around config.ini, for the tests of its writers: a
// link or a hard link at its temporary name to a file of theirs elsewhere,
// the file itself kept elsewhere through a chain of links, or the file made
// read-only.
enum class KeptLinks { LinkAtTmp, HardLinkAtTmp, FileIsALink, ReadOnly };

struct KeptLinksScene {
    std::filesystem::path file; // the settings file as the program is told it
    std::filesystem::path home; // the user's own folder elsewhere
    std::string mine = "the user's own text\n";

    std::filesystem::path tmp() const { return file.string() + ".tmp"; }
    std::filesystem::path user() const { return home / "user.txt"; }
    // Where the chain of links at file leads (FileIsALink).
    std::filesystem::path real() const { return home / "dots" / "orvane.ini"; }

    // Sets the scene up anew with text as the settings; returns the file
    // that holds them.
    std::filesystem::path plant(KeptLinks kind, const std::string &text) const
    {
        namespace fs = std::filesystem;
        for (const fs::path &p : {file, tmp()})
            fs::remove(p);
        fs::remove_all(home);
        fs::create_directories(home / "dots");
        testutil::write_text(user(), mine);
        fs::path holder = file;
        switch (kind) {
        case KeptLinks::LinkAtTmp: fs::create_symlink(user(), tmp()); break;
        case KeptLinks::HardLinkAtTmp: fs::create_hard_link(user(), tmp()); break;
        case KeptLinks::FileIsALink:
            fs::create_symlink("dots/orvane.ini", home / "config-link.ini");
            fs::create_symlink(home / "config-link.ini", file);
            holder = real();
            break;
        case KeptLinks::ReadOnly: break;
        }
        testutil::write_text(holder, text);
        if (kind == KeptLinks::ReadOnly)
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return holder;
    }

    // What holds after any writer ran: the user's file has every byte and
    // one name, no temporary file is left, and file is a link exactly when
    // it was one, leading where it did.
    void expect_kept(KeptLinks kind) const
    {
        namespace fs = std::filesystem;
        EXPECT_EQ(testutil::read_text(user()), mine);
        EXPECT_EQ(fs::hard_link_count(user()), 1u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(real().string() + ".tmp")));
        std::error_code ec;
        if (kind == KeptLinks::FileIsALink) {
            EXPECT_EQ(fs::read_symlink(file, ec), home / "config-link.ini");
            EXPECT_EQ(fs::read_symlink(home / "config-link.ini", ec), "dots/orvane.ini");
        } else {
            EXPECT_FALSE(fs::is_symlink(file));
        }
    }
};

inline const char *kept_links_name(KeptLinks kind)
{
    switch (kind) {
    case KeptLinks::LinkAtTmp: return "link at config.ini.tmp";
    case KeptLinks::HardLinkAtTmp: return "hard link at config.ini.tmp";
    case KeptLinks::FileIsALink: return "config.ini is a link";
    case KeptLinks::ReadOnly: return "config.ini is read-only";
    }
    return "";
}

} // namespace hosttest
