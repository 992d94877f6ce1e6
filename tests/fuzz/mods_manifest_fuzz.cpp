// "manifest.toml" texts of arbitrary bytes: the line reader and the checks
// after it. A manifest that is accepted must hold what the checks promise,
// stay within the manifest limits, and answer its look-ups by id.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mods/manifest/manifest_limits.h"
#include "mods/manifest/manifest_reader.h"
#include "mods/mods.h"

namespace {

void check_limits(const PackageManifest &m)
{
    if (m.targets.size() > kManifestMaxTargets || m.features.size() > kManifestMaxFeatures ||
        m.options.size() > kManifestMaxOptions || m.resources.size() > kManifestMaxResources ||
        m.variants.size() > kManifestMaxVariants || m.patches.size() > kManifestMaxPatches)
        std::abort();
    if (m.name.size() > kManifestMaxTextBytes || m.description.size() > kManifestMaxTextBytes)
        std::abort();
    for (const ManifestFeature &f : m.features)
        if (f.plugins.size() > kManifestMaxPlugins || f.requires_refs.size() > kManifestMaxRequires ||
            manifest_find_feature(m, f.id) != &f)
            std::abort();
    for (const ManifestOption &o : m.options)
        if (o.choices.size() > kManifestMaxChoices || manifest_find_option(m, o.feature, o.id) != &o)
            std::abort();
    for (const ManifestResource &r : m.resources)
        if (manifest_find_resource(m, r.feature, r.id) != &r)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    PackageManifest m;
    std::string error;
    bool ok = manifest_parse_stream(in, m, &error);
    if (ok != error.empty())
        std::abort();
    if (!ok) {
        // A message quotes at most a cut piece of the file.
        if (error.size() > 2 * kManifestQuoteBytes + 200)
            std::abort();
        return 0;
    }
    if (m.format_version != 1 || !manifest_valid_id(m.id) || m.version.empty() || m.targets.empty() ||
        m.features.empty())
        std::abort();
    for (const ManifestVariant &v : m.variants)
        if (v.boot_pokes.size() > 8 || v.boot_entry >= 0x1000000 || v.selector_wram >= 0x20000 ||
            v.display_name.empty())
            std::abort();
    check_limits(m);
    return 0;
}
