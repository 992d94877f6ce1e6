// Shared pieces of the host tests: the golden usage text, a copy of a
// program in a fresh folder (the program anchors its files beside itself)
// and the pitch of a recorded tone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace hosttest {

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

// Copies build/<name> into dir and returns the copy's path.
inline std::filesystem::path install_program(const testutil::TempDir &dir, const std::string &name)
{
    std::filesystem::path src = std::filesystem::path(ORVANE_BINARY_DIR) / name;
    std::filesystem::path dst = dir / name;
    std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
    return dst;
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

} // namespace hosttest
