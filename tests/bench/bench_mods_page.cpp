// Google Benchmark cases of the launcher's Mods page over the real mod
// runtime: one frame of the page (Features tab, a headless Dear ImGui
// context with the launcher's theme and fonts) with 1,000 and 40,000
// installed features, the frame after a change, which reads the provider's
// lists again, the frame with 5,000 packages that failed to load, and
// "Disable all" with 1,000 and 40,000 features on.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/mod_files.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"
#include "launcher/script_items.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/theme_fonts.h"
#include "mods/mods.h"

namespace {

const char kStockSha[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Packages of 1,000 features each, in 25 groups per package, with texts of
// the lengths a real package has; on by default when asked.
void install_features(int packages, bool on = false)
{
    ModsManager &m = mods_context();
    m = ModsManager{};
    m.target_id = "bench";
    m.stock_rom_sha256 = kStockSha;
    for (int p = 0; p < packages; p++) {
        PackageManifest manifest;
        manifest.format_version = 1;
        manifest.id = "bench.pack" + std::to_string(p);
        manifest.version = "1.0.0";
        manifest.name = "Bench pack " + std::to_string(p);
        manifest.author = "Bench author";
        manifest.targets.push_back({m.target_id, m.stock_rom_sha256});
        for (int f = 0; f < 1000; f++) {
            ManifestFeature feature;
            feature.id = "feature" + std::to_string(f);
            feature.name = "Feature " + std::to_string(f);
            feature.group = "Group " + std::to_string(f % 25);
            feature.description = "Changes one thing of the game, described in a sentence or two.";
            feature.default_enabled = on;
            manifest.features.push_back(feature);
        }
        mods_store_add(std::move(manifest));
    }
    mods_refresh_plan();
    m.active = true;
}

// A headless launcher frame: the page in a full-display window, textures
// marked as uploaded.
class PageFrame {
public:
    PageFrame()
    {
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1100, 880);
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        PvsFontPaths fonts = pvs_theme_font_paths();
        pvs_theme_apply(&theme_, 1.0f, fonts.main.c_str(), fonts.japanese.c_str(), fonts.symbols.c_str(),
                        fonts.emoji.c_str());
        // The launcher's Dear ImGui item hooks, off as in a normal run (this
        // also links them in ahead of the Dear ImGui library that calls them).
        pvs_script_items_enable(false);
        pvs_model_init(model_.get(), &prefs_, &host_, nullptr);
        model_->mod_provider = mods_provider_table();
        model_->mods_tab = 0;
    }
    ~PageFrame() { ImGui::DestroyContext(); }
    PageFrame(const PageFrame &) = delete;
    PageFrame &operator=(const PageFrame &) = delete;

    void draw()
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        pvs_page_clear_drawn_controls();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        pvs_page_mods(model_.get(), &theme_);
        ImGui::End();
        ImGui::Render();
        for (ImTextureData *tex : ImGui::GetPlatformIO().Textures)
            if (tex->Status == ImTextureStatus_WantCreate || tex->Status == ImTextureStatus_WantUpdates) {
                tex->SetTexID((ImTextureID)1);
                tex->SetStatus(ImTextureStatus_OK);
            }
    }

    bool disable_all() { return pvs_page_mods_disable_all(model_.get()); }

    // The list entries the last frame drew (the case is void without them).
    int entries_drawn() const
    {
        int n = 0;
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            n += c.label.rfind("feature:", 0) == 0;
        return n;
    }

private:
    LauncherTheme theme_ = pvs_theme_default();
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
    LauncherHostConfig host_{};
    LauncherPrefs prefs_{};
};

// One frame of the page as it is drawn while nothing changes.
void BM_ModsPageFrame(benchmark::State &state)
{
    install_features(int(state.range(0)) / 1000);
    {
        PageFrame page;
        page.draw(); // reads the lists once
        page.draw();
        if (page.entries_drawn() == 0)
            state.SkipWithError("the page drew no feature");
        for (auto _ : state)
            page.draw();
    }
    state.counters["features"] = double(state.range(0));
    mods_context() = ModsManager{};
}
BENCHMARK(BM_ModsPageFrame)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The frame after a change (a toggle, an option, an install): every
// feature is read and the list sorted again.
void BM_ModsPageFrameAfterChange(benchmark::State &state)
{
    install_features(int(state.range(0)) / 1000);
    {
        PageFrame page;
        page.draw();
        for (auto _ : state) {
            pvs_mods_rows_changed();
            page.draw();
        }
    }
    state.counters["features"] = double(state.range(0));
    mods_context() = ModsManager{};
}
BENCHMARK(BM_ModsPageFrameAfterChange)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

// One frame of the page with 1,000 features and 5,000 package folders that
// failed to load, whose entries (message and folder) come first on the page.
void BM_ModsPageFrameLoadFailures(benchmark::State &state)
{
    install_features(1);
    for (int i = 0; i < int(state.range(0)); i++) {
        const std::string id = "broken.pack" + std::to_string(i);
        mods_context().load_failures.push_back({id, "1.0.0", "/home/player/game/mods/packages/" + id +
                                                                 "/1.0.0/manifest.toml",
                                                "invalid manifest line 12", ModFolderStamp{}});
    }
    {
        PageFrame page;
        page.draw();
        page.draw();
        for (auto _ : state)
            page.draw();
    }
    state.counters["failures"] = double(state.range(0));
    mods_context() = ModsManager{};
}
BENCHMARK(BM_ModsPageFrameLoadFailures)->Arg(5000)->Unit(benchmark::kMillisecond);

// "Disable all" with every feature on, and the provider's next read, which
// settles the cascade and the plan it left owed; then the page's frame that
// reads the lists again. Turning the features on again is not measured.
void BM_ModsDisableAll(benchmark::State &state)
{
    install_features(int(state.range(0)) / 1000, true);
    const ModProviderTable *t = mods_provider_table();
    {
        PageFrame page;
        page.draw();
        for (auto _ : state) {
            state.PauseTiming();
            for (const PackageManifest *manifest : mods_package_list())
                for (const ManifestFeature &feature : manifest->features)
                    if (!manifest->engine_owned)
                        mods_feature_selection(*manifest, feature).enabled = true;
            mods_refresh_plan();
            state.ResumeTiming();
            if (!page.disable_all())
                state.SkipWithError("Disable all failed");
            ModFeatureInfo first;
            t->feature_get(t->context, 0, &first);
            if (first.enabled)
                state.SkipWithError("a feature stayed on");
            page.draw();
        }
    }
    state.counters["features"] = double(state.range(0));
    mods_context() = ModsManager{};
}
BENCHMARK(BM_ModsDisableAll)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
