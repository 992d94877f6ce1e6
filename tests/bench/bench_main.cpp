// orvane_bench: with --rom, runs cartridges through the whole machine and
// prints frames per second (and, with --shares, the time share of picture
// drawing, sound and DMA; the rest is the CPU and the bus). Without --rom it
// runs the Google Benchmark suite of the hot units.
//
//   orvane_bench --rom=a.sfc [--rom=b.sfc ...] [--frames=N] [--shares] [--digest] [--pixelwise]
//
// --digest prints, per frame, the CRC-32 of the picture, work RAM and sound
// RAM instead of the figures: two builds that behave alike print the same.
// --pixelwise draws with the per-pixel renderer instead of the compositor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench_run.h"

namespace {

struct Options {
    std::vector<std::string> roms;
    int frames = 600;
    bool shares = false;
    bool digest = false;
    bool pixelwise = false;
};

bool starts_with(const char *arg, const char *prefix, const char **rest)
{
    size_t n = std::strlen(prefix);
    if (std::strncmp(arg, prefix, n) != 0)
        return false;
    *rest = arg + n;
    return true;
}

// Takes the whole-run options out of argv; the rest goes to Google Benchmark.
bool parse(int &argc, char **argv, Options &opt)
{
    int out = 1;
    for (int i = 1; i < argc; i++) {
        const char *rest;
        if (starts_with(argv[i], "--rom=", &rest)) {
            opt.roms.emplace_back(rest);
        } else if (starts_with(argv[i], "--frames=", &rest)) {
            char *end = nullptr;
            long n = std::strtol(rest, &end, 10);
            if (!*rest || *end || n < 1 || n > 1000000) {
                std::fprintf(stderr, "orvane_bench: --frames takes 1 to 1000000, not '%s'\n", rest);
                return false;
            }
            opt.frames = int(n);
        } else if (std::strcmp(argv[i], "--shares") == 0) {
            opt.shares = true;
        } else if (std::strcmp(argv[i], "--digest") == 0) {
            opt.digest = true;
        } else if (std::strcmp(argv[i], "--pixelwise") == 0) {
            opt.pixelwise = true;
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    return true;
}

int run_roms(const Options &opt)
{
    for (const std::string &rom : opt.roms) {
        bench::RunResult r;
        try {
            r = bench::run_rom(rom, opt.frames, opt.shares, opt.digest, opt.pixelwise);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "orvane_bench: %s\n", e.what());
            return 1;
        }
        if (opt.digest) {
            for (size_t f = 0; f < r.digests.size(); f++)
                std::printf("%s %zu %s\n", rom.c_str(), f, r.digests[f].c_str());
            continue;
        }
        std::printf("%s: %d frames in %.3f s, %.1f fps", rom.c_str(), r.frames, r.seconds,
                    r.seconds > 0 ? r.frames / r.seconds : 0.0);
        if (opt.shares)
            std::printf(" (picture %.1f %%, sound %.1f %%, dma %.1f %%, cpu and bus %.1f %%)", 100 * r.picture_share,
                        100 * r.sound_share, 100 * r.dma_share,
                        100 * (1 - r.picture_share - r.sound_share - r.dma_share));
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse(argc, argv, opt))
        return 2;
    if (!opt.roms.empty())
        return run_roms(opt);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
