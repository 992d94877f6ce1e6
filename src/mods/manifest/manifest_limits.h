// How much one "manifest.toml" may hold. A package comes from a stranger, so
// every count its manifest can declare and every text it can carry has a
// limit far above what real packages use (a few features with a dozen
// options); a manifest past one is refused with a message naming the limit
// before any record is built for what lies beyond it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t kManifestMaxBytes = 1048576; // the whole file, 1 MiB
constexpr size_t kManifestMaxTextBytes = 16384;  // one string value
constexpr size_t kManifestMaxTargets = 256;
constexpr size_t kManifestMaxFeatures = 1024;
constexpr size_t kManifestMaxOptions = 4096;     // all features together
constexpr size_t kManifestMaxChoices = 256;      // of one option
constexpr size_t kManifestMaxResources = 1024;
constexpr size_t kManifestMaxVariants = 1024;
constexpr size_t kManifestMaxPatches = 1024;
constexpr size_t kManifestMaxPlugins = 64;       // claims of one feature
constexpr size_t kManifestMaxRequires = 64;      // references of one feature
// Bytes of a key, section name or similar text quoted in a message.
constexpr size_t kManifestQuoteBytes = 64;
