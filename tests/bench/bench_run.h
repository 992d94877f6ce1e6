// The whole-machine run of the bench: a ROM for a number of frames with the
// real machine, picture processor, sound module and S-DSP, and no window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct RunResult {
    int frames = 0;
    double seconds = 0;
    double picture_share = 0, sound_share = 0, dma_share = 0;
    // One line per frame: CRCs of the picture, work RAM and sound RAM.
    std::vector<std::string> digests;
};

// Throws std::runtime_error when the ROM cannot be read or mapped.
// pixelwise draws every line with the per-pixel renderer instead of the
// host's default line compositor.
RunResult run_rom(const std::string &path, int frames, bool shares, bool digests, bool pixelwise = false);

}  // namespace bench
