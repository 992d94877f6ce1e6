// Reviewed pictures kept under tests/host/goldens as PPM files. A picture
// matches its golden when the sizes agree and at most a small share of the
// pixels differ by more than a few steps in a channel. With
// ORVANE_UPDATE_GOLDENS=1 the golden is written instead (for review).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace golden {

inline std::filesystem::path path_of(const std::string &name)
{
    return std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/host/goldens" / (name + ".ppm");
}

// Pixels are read as 0xXXRRGGBB and the top byte is dropped, so 0x00FF8040 becomes the bytes FF 80
// 40. Rows must be tightly packed: there is no pitch, and px must hold w * h values.
inline std::vector<uint8_t> to_rgb(const uint32_t *px, int w, int h)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < size_t(w) * h; i++) {
        rgb[i * 3] = uint8_t(px[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(px[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(px[i]);
    }
    return rgb;
}

inline void write_ppm(const std::filesystem::path &p, const std::vector<uint8_t> &rgb, int w, int h)
{
    // Exactly one newline follows 255, because read_ppm skips a single byte there before the pixel
    // data.
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> all(head.begin(), head.end());
    all.insert(all.end(), rgb.begin(), rgb.end());
    testutil::write_file(p, all.data(), all.size());
}

// Reads a binary PPM ("P6", maxval 255). Returns false when it is not one.
inline bool read_ppm(const std::filesystem::path &p, std::vector<uint8_t> *rgb, int *w, int *h)
{
    std::vector<uint8_t> bytes = testutil::read_file(p);
    std::string text(bytes.begin(), bytes.end());
    size_t pos = 0;
    // Skips leading whitespace, then returns the run up to the next whitespace and leaves pos on
    // that separator. At the end of the text it returns an empty string, which the checks below
    // reject.
    auto token = [&]() {
        while (pos < text.size() && isspace((unsigned char)text[pos]))
            pos++;
        size_t start = pos;
        while (pos < text.size() && !isspace((unsigned char)text[pos]))
            pos++;
        return text.substr(start, pos - start);
    };
    if (token() != "P6")
        return false;
    *w = std::atoi(token().c_str());
    *h = std::atoi(token().c_str());
    if (token() != "255" || *w <= 0 || *h <= 0)
        return false;
    // Steps over just the one separator after 255. Skipping all whitespace here would eat pixels
    // whose first bytes happen to be 0x20 or 0x0A.
    pos++;
    size_t need = size_t(*w) * *h * 3;
    // A truncated file is refused before the copy; bytes after the last pixel are ignored.
    if (bytes.size() < pos + need)
        return false;
    rgb->assign(bytes.begin() + long(pos), bytes.begin() + long(pos + need));
    return true;
}

inline ::testing::AssertionResult matches_rgb(const std::string &name, const std::vector<uint8_t> &rgb, int w, int h,
                                              int channel_tolerance = 8, double share = 0.005)
{
    std::filesystem::path p = path_of(name);
    const char *update = std::getenv("ORVANE_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        write_ppm(p, rgb, w, h);
        return ::testing::AssertionSuccess() << "wrote " << p;
    }
    std::vector<uint8_t> want;
    int gw = 0, gh = 0;
    if (!std::filesystem::exists(p) || !read_ppm(p, &want, &gw, &gh))
        return ::testing::AssertionFailure() << "no golden " << p;
    // Must come before the pixel loop, which indexes both buffers with the same w and h.
    if (gw != w || gh != h)
        return ::testing::AssertionFailure() << name << ": size " << w << "x" << h << ", golden " << gw << "x" << gh;
    size_t off = 0;
    for (size_t i = 0; i < size_t(w) * h; i++)
        for (int c = 0; c < 3; c++)
            if (std::abs(int(rgb[i * 3 + c]) - int(want[i * 3 + c])) > channel_tolerance) {
                off++;
                // Counts a pixel once, however many of its channels are off. With the default
                // tolerance a difference of 8 passes and 9 counts.
                break;
            }
    // At 256x224 the default share allows 286.72 pixels, so 286 pass and 287 fail.
    if (double(off) > share * double(w) * h) {
        write_ppm(std::filesystem::temp_directory_path() / (name + ".actual.ppm"), rgb, w, h);
        return ::testing::AssertionFailure() << name << ": " << off << " pixels differ from the golden";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult matches(const std::string &name, const uint32_t *px, int w, int h)
{
    return matches_rgb(name, to_rgb(px, w, h), w, h);
}

} // namespace golden
