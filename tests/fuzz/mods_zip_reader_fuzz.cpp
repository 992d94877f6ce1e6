// ZIP archives of arbitrary bytes: the central-directory walk, then the
// extraction of what it accepts into a private folder, which must hold
// every written file inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "mods/archive/zip_reader.h"

namespace fs = std::filesystem;

namespace {

const fs::path &work_folder()
{
    static const fs::path folder = fs::temp_directory_path() / ("orvane-fuzz-zip-" + std::to_string(getpid()));
    return folder;
}

// Every file below the extraction folder must be a real descendant.
void check_inside(const fs::path &target)
{
    std::error_code ec;
    const std::string root = fs::weakly_canonical(target, ec).string() + "/";
    for (fs::recursive_directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
        std::string path = fs::weakly_canonical(it->path(), ec).string();
        if (path.compare(0, root.size(), root) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> archive(data, data + size);
    std::vector<ZipEntry> entries;
    if (!zip_read_central_directory(archive, entries, nullptr))
        return 0;
    for (const ZipEntry &e : entries) {
        std::string checked = e.is_folder ? e.name.substr(0, e.name.size() - 1) : e.name;
        if (!zip_entry_path_is_safe(checked))
            std::abort(); // the walk accepted a name the safety check refuses
    }
    const fs::path target = work_folder() / "x";
    std::error_code ec;
    fs::remove_all(work_folder(), ec);
    zip_extract_to_directory(archive, entries, target.string(), nullptr);
    check_inside(target);
    fs::remove_all(work_folder(), ec);
    return 0;
}
