/*
 * Runs a ROM on a freshly built machine for a number of frames and reports wall time, part shares
 * and per-frame digests. run_rom creates a Machine, which maps the ROM and points picture output
 * at its own pixel buffer, then runs and draws each frame. The part counters are reset before the
 * clock starts and read after it stops. The emulator lives in globals, so two runs must not
 * overlap.
 */
#include "bench_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bench_shares.h"
#include "chips/apu/module/apu.h"
#include "chips/ppu/ppu.h"
#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"

namespace bench {
namespace {

constexpr int kWidth = 256, kHeight = 240;

uint32_t crc32(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        // The mask 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<uint8_t> read_rom(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The machine of one run, torn down whatever happens.
struct Machine {
    std::vector<uint8_t> rom;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    Machine(const std::string &path, bool pixelwise) : rom(read_rom(path))
    {
        if (rom.empty() || !snes_machine_build(rom.data(), uint32_t(rom.size())))
            throw std::runtime_error("cannot map " + path);
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
        if (g_ppu)
            ppu_set_output(g_ppu, pixels.data(), kWidth * 4, pixelwise ? 0 : PPU_RENDER_COMPOSITOR);
    }
    ~Machine()
    {
        snes_set_game_info(nullptr);
        interp_game_reset();
        snes_machine_destroy();
    }
    // A copy would tear down the one global machine a second time.
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;
};

// Absent memories digest as 0. Three 8-digit fields and two spaces make 26 characters, well within
// line.
std::string frame_digest(const Machine &m)
{
    char line[80];
    uint32_t picture = crc32(reinterpret_cast<const uint8_t *>(m.pixels.data()), m.pixels.size() * 4);
    uint32_t wram = g_snes ? crc32(g_snes->wram, 0x20000) : 0;
    uint32_t aram = g_snes && g_snes->apu ? crc32(g_snes->apu->ram, 0x10000) : 0;
    std::snprintf(line, sizeof line, "%08x %08x %08x", picture, wram, aram);
    return line;
}

}  // namespace

RunResult run_rom(const std::string &path, int frames, bool shares, bool digests, bool pixelwise)
{
    Machine machine(path, pixelwise);
    RunResult r;
    shares_reset();
    shares_enable(shares);
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f++) {
        snes_run_frame(0);
        // The picture is drawn when the host presents the frame.
        if (const GameInfo *gi = snes_get_game_info(); gi && gi->draw)
            gi->draw();
        // The digest must follow the draw, or it would cover the previous picture. Its cost falls
        // inside the measured seconds.
        if (digests)
            r.digests.push_back(frame_digest(machine));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shares_enable(false);
    r.frames = frames;
    // A run of zero measured length keeps shares of 0 instead of dividing by zero.
    if (shares && r.seconds > 0) {
        r.picture_share = shares_ns(kPicture) / 1e9 / r.seconds;
        r.sound_share = shares_ns(kSound) / 1e9 / r.seconds;
        r.dma_share = shares_ns(kDma) / 1e9 / r.seconds;
    }
    return r;
}

}  // namespace bench
