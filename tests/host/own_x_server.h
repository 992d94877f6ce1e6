// An X server of the test's own (Xvfb) with the screen size the test asks
// for, whose picture the test reads back without an X library or a
// screenshot tool: Xvfb keeps its screen in a file of XWD format in a folder
// (-fbdir). The server takes the first free display (-displayfd) and is
// ended, by its own process id, when the object goes. Windows on it are found
// and measured with xwininfo. Its only fonts are the ones built into the
// server (-fp built-ins): what the server draws with fonts (SDL's message
// boxes) looks the same on every machine, whatever font packages it has.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace hosttest {

// Whether a program is there to run (searched in PATH).
inline bool have_program(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream in(path ? path : "");
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / name))
            return true;
    return false;
}

// A window's place and size on the screen.
struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;
};

class OwnXServer {
public:
    OwnXServer(const std::filesystem::path &folder, int width, int height) : width_(width), height_(height)
    {
        namespace fs = std::filesystem;
        const fs::path fb = folder / "xvfb-screen";
        fs::create_directories(fb);
        screen_file_ = fb / "Xvfb_screen0";
        const fs::path out = folder / "xvfb.out";
        // The new server's child truncates the file only once it runs: an
        // earlier server's file left in the folder would name that server's
        // display, ended by now, to a read that came first.
        std::error_code gone;
        fs::remove(out, gone);
        // -noreset: without it the server resets whenever its last client
        // leaves, and a program connecting during the reset is turned away
        // (the polls for windows come and go while the game starts).
        pid_ = testutil::start_process({"Xvfb", "-displayfd", "1", "-screen", "0",
                                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-fbdir",
                                        fb.string(), "-nolisten", "tcp", "-noreset", "-fp", "built-ins"},
                                       {}, folder, out);
        // The display number is written on a line of its own once the server
        // takes clients (the server's warnings share the file).
        testutil::wait_until([&] {
            std::error_code ec;
            const std::string text = fs::exists(out, ec) ? testutil::read_text(out) : std::string();
            size_t start = 0;
            for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
                const std::string line = text.substr(start, end - start);
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    display_ = ":" + line;
            }
            return !display_.empty() || !testutil::running(pid_);
        }, testutil::kProgramHangSeconds);
    }
    ~OwnXServer()
    {
        if (pid_ > 0 && testutil::running(pid_))
            ::kill(pid_t(pid_), SIGTERM);
        if (pid_ > 0)
            testutil::end_of_process(pid_);
    }
    OwnXServer(const OwnXServer &) = delete;
    OwnXServer &operator=(const OwnXServer &) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N", and the environment entry that sends a program to this server.
    const std::string &display() const { return display_; }
    std::string display_env() const { return "DISPLAY=" + display_; }

    // An environment made for a headless program (SDL's offscreen video, no
    // display) turned to this server: SDL's choice of video driver and
    // DISPLAY naming it.
    std::vector<std::string> on_this_screen(std::vector<std::string> env) const
    {
        for (std::string &e : env)
            if (e == "SDL_VIDEODRIVER=offscreen")
                e = "SDL_VIDEODRIVER=";
            else if (e == "DISPLAY=")
                e = display_env();
        return env;
    }
    int width() const { return width_; }
    int height() const { return height_; }

    // A program of the X tools run against this server.
    testutil::ProcResult x_tool(const std::vector<std::string> &argv) const
    {
        return testutil::run_process(argv, "", {display_env()});
    }

    // The top-level windows as xwininfo lists them: id, name and the class
    // text ("()" for a window without a class, as SDL's message box is).
    struct TopWindow {
        std::string id, name, window_class;
    };
    std::vector<TopWindow> top_windows() const
    {
        std::vector<TopWindow> out;
        std::istringstream in(x_tool({"xwininfo", "-root", "-children"}).out);
        for (std::string line; std::getline(in, line);) {
            // '     0x600002 "Quorvex": ()  1320x100+23+222  +23+222'
            size_t id = line.find("0x"), open = line.find(" \""), close = line.find("\": (");
            if (id == std::string::npos || open == std::string::npos || close == std::string::npos || open < id)
                continue;
            size_t class_end = line.find(')', close);
            out.push_back({line.substr(id, open - id), line.substr(open + 2, close - open - 2),
                           line.substr(close + 3, class_end == std::string::npos ? 0 : class_end + 1 - close - 3)});
        }
        return out;
    }

    // The window's place and size; all 0 for no window (xwininfo would ask
    // for a click on one).
    WindowBox box_of(const std::string &window) const
    {
        WindowBox b;
        if (window.empty())
            return b;
        std::istringstream in(x_tool({"xwininfo", "-id", window}).out);
        auto value = [](const std::string &line, const std::string &key, int *out) {
            size_t at = line.find(key);
            if (at != std::string::npos)
                *out = std::atoi(line.c_str() + at + key.size());
        };
        for (std::string line; std::getline(in, line);) {
            value(line, "Absolute upper-left X:", &b.x);
            value(line, "Absolute upper-left Y:", &b.y);
            value(line, "Width:", &b.width);
            value(line, "Height:", &b.height);
        }
        return b;
    }

    // The screen inside the box as RGB bytes, rows top to bottom; empty
    // when the box does not lie on the screen or the file is not the 32-bit
    // XWD picture Xvfb writes.
    std::vector<uint8_t> grab(const WindowBox &b) const
    {
        std::vector<uint8_t> xwd = testutil::read_file(screen_file_);
        auto u32 = [&](size_t field) {
            size_t at = field * 4;
            return at + 4 <= xwd.size() ? uint32_t(xwd[at]) << 24 | uint32_t(xwd[at + 1]) << 16 |
                                              uint32_t(xwd[at + 2]) << 8 | xwd[at + 3]
                                        : 0u;
        };
        // XWD head: header size, ..., width (4), height (5), byte order (7),
        // bits per pixel (11), bytes per line (12), colour count (19).
        const size_t head = u32(0), line = u32(12), colours = u32(19);
        const int w = int(u32(4)), h = int(u32(5));
        if (u32(11) != 32 || u32(7) != 0 || b.x < 0 || b.y < 0 || b.width <= 0 || b.height <= 0 ||
            b.x + b.width > w || b.y + b.height > h)
            return {};
        const size_t pixels = head + colours * 12;
        if (xwd.size() < pixels + line * size_t(h))
            return {};
        std::vector<uint8_t> rgb;
        rgb.reserve(size_t(b.width) * b.height * 3);
        for (int y = b.y; y < b.y + b.height; y++)
            for (int x = b.x; x < b.x + b.width; x++) {
                const uint8_t *p = &xwd[pixels + size_t(y) * line + size_t(x) * 4];
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        return rgb;
    }

private:
    int width_, height_;
    long pid_ = -1;
    std::string display_;
    std::filesystem::path screen_file_;
};

} // namespace hosttest
