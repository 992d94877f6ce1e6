// The picture files of one cover folder and their display order: fronts,
// backs, discs, then the rest, each group by path.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/ui/widget_kit.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kMaxCoverBytes = 33554432;  // 32 MiB

// The part of the name from its last ".", lower-cased; empty for "." and
// "..", and for names without a dot.
std::string lower_extension(const std::string &name)
{
    if (name == "." || name == "..")
        return "";
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return "";
    return pvs_widget_lowercase(name.substr(dot).c_str());
}

bool is_picture_extension(const std::string &ext)
{
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga";
}

} // namespace

int pvs_page_cover_side_rank(const std::string &path)
{
    std::string name = pvs_widget_lowercase(fs::path(path).filename().string().c_str());
    if (name.find("front") != std::string::npos)
        return 0;
    if (name.find("back") != std::string::npos)
        return 1;
    if (name.find("disc") != std::string::npos)
        return 2;
    return 3;
}

bool pvs_page_cover_order(const std::string &a, const std::string &b)
{
    int ra = pvs_page_cover_side_rank(a), rb = pvs_page_cover_side_rank(b);
    if (ra != rb)
        return ra < rb;
    return a < b;  // byte order; a prefix sorts first
}

std::vector<std::string> pvs_page_cover_scan_folder(const char *base_folder, const char *key)
{
    std::vector<std::string> out;
    if (!pvs_widget_is_identifier(key))
        return out;
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(base_folder ? base_folder : "") / fs::path(key), ec);
    if (ec)
        return out;
    fs::directory_iterator it(folder, ec), end;
    if (ec)
        return {};
    for (; it != end; it.increment(ec)) {
        if (ec)
            return {};
        const fs::directory_entry &entry = *it;
        if (entry.is_symlink(ec) || ec || !entry.is_regular_file(ec) || ec)
            continue;
        if (!is_picture_extension(lower_extension(entry.path().filename().string())))
            continue;
        uintmax_t size = entry.file_size(ec);
        if (ec || size > kMaxCoverBytes)
            continue;
        out.push_back(entry.path().string());
    }
    if (ec)
        return {};
    std::sort(out.begin(), out.end(), pvs_page_cover_order);
    return out;
}
