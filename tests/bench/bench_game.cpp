// The game loop's speed with VSync on (the default), straight and in turbo:
// the game program runs the bench cartridge for a number of frames in a
// folder of its own, once as it plays (paced to the guest rate) and once
// with turbo held from the first frame by a script (unpaced, presenting only
// every 16th frame, so the display's wait is paid on one frame in 16). The
// counters are the frames per second of the game's closing "frame service"
// line and its presentation count. With no display (neither DISPLAY nor
// WAYLAND_DISPLAY set) the game draws offscreen, where nothing waits for a
// display.
//
//   orvane_bench --benchmark_filter=GameLoopVSync
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 300;

void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Runs argv in folder with the extra environment entries (NAME=VALUE; an
// empty value removes the variable), standard output and error to log.
// The exit status, or -1 when the program did not run or end normally.
int run_game(const std::vector<std::string> &argv, const std::vector<std::string> &env, const fs::path &folder,
             const fs::path &log)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        for (const std::string &e : env) {
            size_t eq = e.find('=');
            std::string name = e.substr(0, eq), value = e.substr(eq + 1);
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The number that follows key on the first line holding line_key, or -1.
double number_after(const std::string &text, const std::string &line_key, const std::string &key)
{
    size_t line = text.find(line_key);
    size_t at = line == std::string::npos ? line : text.find(key, line);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
}

void BM_GameLoopVSync(benchmark::State &state)
{
    const bool turbo = state.range(0) != 0;
    char pattern[] = "/tmp/orvane_bench_game_XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = pattern;
    write_file(folder / "config.ini", "[General]\nAutosave = 0\n[Graphics]\nVSync = 1\n");
    write_file(folder / "turbo.txt", "turbo on\nwait " + std::to_string(kFrames * 2) + "\nquit\n");
    std::vector<std::string> argv = {ORVANE_BENCH_GAME, "--no-launcher", "--config", (folder / "config.ini").string()};
    if (turbo)
        argv.insert(argv.end(), {"--script", (folder / "turbo.txt").string()});
    argv.push_back(ORVANE_BENCH_ROM);
    const char *x = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    const bool headless = !(x && *x) && !(wayland && *wayland);
    std::vector<std::string> env = {"ORVANE_RUN_FRAMES=" + std::to_string(kFrames), "ORVANE_REWIND=0",
                                    "ORVANE_RUNAHEAD=", "ORVANE_PRESENT_LOG=", "ORVANE_SCREENSHOT_DIR=",
                                    "SDL_AUDIO_DRIVER=dummy", headless ? "SDL_VIDEODRIVER=offscreen" : "SDL_VIDEODRIVER="};
    double fps = 0, presentations = 0;
    for (auto _ : state) {
        const fs::path log = folder / "game.log";
        int code = run_game(argv, env, folder, log);
        std::ifstream in(log, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        fps = number_after(text.str(), "frame service:", " fps=");
        presentations = number_after(text.str(), "video totals:", " presentations=");
        if (code != 0 || fps <= 0) {
            state.SkipWithError(("the game did not run: " + text.str()).c_str());
            break;
        }
    }
    state.counters["fps"] = fps;
    state.counters["presentations"] = presentations;
    state.counters["frames"] = kFrames;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

BENCHMARK(BM_GameLoopVSync)->ArgName("turbo")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
