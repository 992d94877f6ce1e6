/*
 * Joins paths, tests for regular files and reads the start of a file. The file helpers report
 * failure only as false or an empty string, without a reason.
 */
#include "launcher/path_util.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/posix/file_read.h"

namespace pvs_path {

std::string join(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

bool is_file(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string read_head(const std::string &path, size_t limit)
{
    // A FIFO or a device is never waited on.
    FILE *f = plat_open_regular(path.c_str(), nullptr);
    if (!f)
        return {};
    std::string text(limit, '\0');
    // Cut to the count fread returned, so a short file leaves no zero padding.
    text.resize(std::fread(text.data(), 1, limit, f));
    std::fclose(f);
    return text;
}

} // namespace pvs_path
