// Google Benchmark cases of the mod runtime's work that grows with what
// packages declare: reading a manifest at its limits, and the walk over
// every feature through the provider that the launcher's Mods page makes
// each frame (20 packages of 1,000 features).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "mods/manifest/manifest_reader.h"
#include "mods/mods.h"

namespace {

// Used for both the packages' target and the manager's stock ROM, so the two always agree in the
// feature walk.
const char kStockSha[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Builds the text in memory, so the timed loop reads no file. It holds one target, 1,024 features
// and 4 options for each, 4,096 options in all.
std::string manifest_at_limits()
{
    std::string text = std::string("format_version = 1\nid = \"bench.pack\"\nversion = \"1.0.0\"\nname = \"B\"\n"
                                   "[[target]]\ngame_id = \"bench\"\nrom_sha256 = \"") +
                       kStockSha + "\"\n";
    for (int f = 0; f < 1024; f++) {
        std::string id = "f" + std::to_string(f);
        text += "[[feature]]\nid = \"" + id + "\"\nname = \"F\"\n";
        // Option ids repeat from feature to feature, so the feature key tells them apart: o0 of f0
        // and o0 of f1 are different options.
        for (int o = 0; o < 4; o++)
            text += "[[option]]\nfeature = \"" + id + "\"\nid = \"o" + std::to_string(o) + "\"\nlabel = \"O\"\n";
    }
    return text;
}

void BM_ModsManifestAtLimits(benchmark::State &state)
{
    const std::string text = manifest_at_limits();
    for (auto _ : state) {
        // Parsing uses up the stream and fills the manifest, so each pass starts with new ones;
        // copying the text into the stream is part of the measured time.
        std::istringstream in(text);
        PackageManifest m;
        std::string error;
        if (!manifest_parse_stream(in, m, &error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_ModsManifestAtLimits)->Unit(benchmark::kMillisecond);

void BM_ModsProviderFeatureWalk(benchmark::State &state)
{
    ModsManager &m = mods_context();
    // The manager is shared by the whole process: it is emptied here and again at the end, so no
    // packages pass between cases.
    m = ModsManager{};
    m.target_id = "bench";
    m.stock_rom_sha256 = kStockSha;
    for (int p = 0; p < 20; p++) {
        PackageManifest manifest;
        manifest.format_version = 1;
        manifest.id = "pack" + std::to_string(p);
        manifest.version = "1.0.0";
        manifest.name = "Pack";
        manifest.targets.push_back({m.target_id, m.stock_rom_sha256});
        for (int f = 0; f < 1000; f++) {
            ManifestFeature feature;
            feature.id = "f" + std::to_string(f);
            feature.name = "F";
            manifest.features.push_back(feature);
        }
        mods_store_add(std::move(manifest));
    }
    // Runs once, after the last package is added and before the timed loop.
    mods_refresh_plan();
    m.active = true;
    const ModProviderTable *t = mods_provider_table();
    int n = 0;
    for (auto _ : state) {
        // The count is asked for again on each pass, so its cost is measured with the walk.
        n = t->feature_count(t->context);
        ModFeatureInfo info;
        for (int i = 0; i < n; i++)
            t->feature_get(t->context, i, &info);
        benchmark::DoNotOptimize(info);
    }
    // Items are single features: with n at 20,000, 5 passes count as 100,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    m = ModsManager{};
}
BENCHMARK(BM_ModsProviderFeatureWalk)->Unit(benchmark::kMillisecond);

} // namespace
