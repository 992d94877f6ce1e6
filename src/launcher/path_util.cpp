#include "launcher/path_util.h"

#include <filesystem>
#include <fstream>
#include <system_error>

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
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), (std::streamsize)limit);
    text.resize((size_t)in.gcount());
    return text;
}

} // namespace pvs_path
