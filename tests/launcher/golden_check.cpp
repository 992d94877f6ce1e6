/*
 * Compares drawn RGBA pictures with stored PNG files and answers in text: an empty string for a
 * match, otherwise the reason. A picture loaded from disk brings along its list of clipped labels,
 * and any such label fails it before a pixel is compared. When ORVANE_UPDATE_GOLDEN is set and not
 * empty, the drawn picture is written as the new stored one instead. The implementation define
 * puts the PNG writer's code here, and it may appear in only one source file of a program.
 */
#include "golden_check.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop
#include <stb/stb_image.h>

namespace uitest {

std::string golden_file(const std::string &name)
{
    return std::string(ORVANE_SOURCE_DIR) + "/tests/launcher/golden/" + name + ".png";
}

std::string check_golden(const std::string &name, int width, int height, const std::vector<uint8_t> &rgba,
                         GoldenTolerance tolerance)
{
    // The loops below index by width and height, so the buffer has to match exactly: 560 by 400
    // needs 896000 bytes.
    if (width < 1 || height < 1 || rgba.size() != (size_t)width * height * 4)
        return "no picture";
    std::string path = golden_file(name);
    const char *update = std::getenv("ORVANE_UPDATE_GOLDEN");
    if (update && *update) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4))
            return "cannot write " + path;
        return "";
    }
    int w = 0, h = 0, n = 0;
    // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count.
    unsigned char *img = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!img)
        return "cannot read " + path;
    std::string result;
    if (w != width || h != height) {
        result = "size differs: stored " + std::to_string(w) + "x" + std::to_string(h) + ", drawn " +
                 std::to_string(width) + "x" + std::to_string(height);
    } else {
        size_t bad = 0, first = (size_t)-1;
        for (size_t px = 0; px < (size_t)w * h; px++) {
            for (int k = 0; k < 4; k++) {
                // A pixel counts once, at its first channel beyond the tolerance; a difference
                // equal to the tolerance still passes.
                if (std::abs((int)img[px * 4 + k] - (int)rgba[px * 4 + k]) > tolerance.channel) {
                    if (first == (size_t)-1)
                        first = px;
                    bad++;
                    break;
                }
            }
        }
        double share = (double)bad / ((double)w * h);
        // A share equal to the limit passes. Beyond it at least one pixel is bad, so first is
        // valid; in a picture 560 wide, first = 1130 means x=10 y=2. Alpha is compared but not
        // printed, so the two colours shown can look the same.
        if (share > tolerance.max_bad_share) {
            char buf[200];
            std::snprintf(buf, sizeof buf,
                          "%zu pixels differ (%.2f%%), first at x=%zu y=%zu: stored %02X%02X%02X, drawn %02X%02X%02X",
                          bad, share * 100.0, first % w, first / w, img[first * 4], img[first * 4 + 1],
                          img[first * 4 + 2], rgba[first * 4], rgba[first * 4 + 1], rgba[first * 4 + 2]);
            result = buf;
        }
    }
    stbi_image_free(img);
    return result;
}

Picture load_picture(const std::string &path)
{
    Picture p;
    int comp = 0;
    unsigned char *pixels = stbi_load(path.c_str(), &p.width, &p.height, &comp, 4);
    if (!pixels) {
        // Resets the size so that a failed load gives an entirely empty picture.
        p.width = p.height = 0;
        return p;
    }
    p.rgba.assign(pixels, pixels + size_t(p.width) * p.height * 4);
    stbi_image_free(pixels);
    // The labels sit beside the picture, one to a line: shot.png has shot.png.clipped.txt. If
    // there is no such file nothing is read and the list stays empty.
    std::ifstream clipped(path + ".clipped.txt");
    for (std::string line; std::getline(clipped, line);)
        if (!line.empty())
            p.clipped.push_back(line);
    return p;
}

std::string check_golden(const std::string &name, const Picture &picture, GoldenTolerance tolerance)
{
    // Comes before the update step too, so a picture with clipped labels is never stored.
    if (!picture.clipped.empty()) {
        std::string all = "clipped labels:";
        for (const std::string &c : picture.clipped)
            all += " " + c + ";";
        return all;
    }
    return check_golden(name, picture.width, picture.height, picture.rgba, tolerance);
}

std::string check_golden_file(const std::string &path, const std::string &name, GoldenTolerance tolerance)
{
    Picture p = load_picture(path);
    // Names the unreadable file; without this the answer would be a bare "no picture".
    if (p.rgba.empty())
        return "cannot read " + path;
    return check_golden(name, p, tolerance);
}

} // namespace uitest
