// "manifest.toml" texts of arbitrary bytes: the line reader and the checks
// after it. A manifest that is accepted must hold what the checks promise.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mods/manifest/manifest_reader.h"
#include "mods/mods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    PackageManifest m;
    std::string error;
    bool ok = manifest_parse_stream(in, m, &error);
    if (ok != error.empty())
        std::abort();
    if (!ok)
        return 0;
    if (m.format_version != 1 || !manifest_valid_id(m.id) || m.version.empty() || m.targets.empty() ||
        m.features.empty())
        std::abort();
    for (const ManifestVariant &v : m.variants)
        if (v.boot_pokes.size() > 8 || v.boot_entry >= 0x1000000 || v.selector_wram >= 0x20000 ||
            v.display_name.empty())
            std::abort();
    return 0;
}
