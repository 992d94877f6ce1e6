// The picture check every launcher page test uses: compares an RGBA
// picture with a stored PNG under tests/launcher/golden/, allowing a small
// difference per channel and a small share of pixels beyond it (font
// rasterisers and GL drivers differ by a step here and there). With
// ORVANE_UPDATE_GOLDEN set it stores the picture instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

struct GoldenTolerance {
    int channel = 24;           // largest difference counted as equal
    double max_bad_share = 0.01;  // share of pixels allowed beyond it
};

std::string golden_file(const std::string &name);

// "" when the picture matches; otherwise what differs.
std::string check_golden(const std::string &name, int width, int height, const std::vector<uint8_t> &rgba,
                         GoldenTolerance tolerance = {});

// An RGBA picture, rows top to bottom, with the labels its frame drew cut
// off (text wider than its button, or an item running past its window's
// edge), one description each.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<std::string> clipped;
};

// A picture file a run wrote, with the clipped labels the run listed beside
// it ("<path>.clipped.txt"); 0 by 0 without pixels when it cannot be read.
Picture load_picture(const std::string &path);

// check_golden for a whole picture: a picture with a clipped label never
// matches (and is not stored).
std::string check_golden(const std::string &name, const Picture &picture, GoldenTolerance tolerance = {});

// check_golden for a picture file a run wrote; "cannot read <path>" when it
// cannot be read.
std::string check_golden_file(const std::string &path, const std::string &name, GoldenTolerance tolerance = {});

} // namespace uitest
