// The settings and save sections' rules: the display layout choice and the
// rows each offer brings, the "Nearest" rule, hotkey columns and the shown
// actions, volume stops, the memory-card grid and block count, Transfer Pak
// columns and the shader preset names and scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/video/shader/shader_renamed.h"
#include "launcher/pages/pages.h"
#include "launcher/pages/settings_sections.h"
#include "launcher/save_media.h"
#include "model_accessors_fixture.h"
#include "test_util.h"
#include "ui_harness.h"

namespace fs = std::filesystem;

namespace {

using launchertest::AccessorModel;

// Returns the first recorded control with this exact label, or null when the last draw produced
// none, so tests use it for presence as well as state. The pointer refers into the recorded list,
// which the next Bench::draw clears; look the control up again after each draw.
const PvsDrawnControl *control(const std::string &label)
{
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        if (c.label == label)
            return &c;
    return nullptr;
}

// A model and theme with an ImGui context to draw them in. The context is declared first, so it is
// constructed before the model and destroyed after it. Tests set host offers and preferences, call
// model.build(), then draw.
struct Bench {
    uitest::ImGuiContextScope imgui;
    AccessorModel model;
    LauncherTheme theme = pvs_theme_default();
    Bench() { model.host.platform_name = "GAME BOY ADVANCE"; }
    void draw(void (*body)(LauncherModel *, const LauncherTheme *))
    {
        // ImGui takes some sizes from the frame before, so the section is drawn twice and the
        // second frame is the one examined. Clearing the record inside the loop keeps a control
        // from being listed once per frame, which would double the count in
        // OnlyTheCapturedActionWaitsForAKey.
        for (int i = 0; i < 2; i++) {
            pvs_page_clear_drawn_controls();
            imgui.frame([&] { body(model.model.get(), &theme); });
        }
    }
};

// Each case starts from a fresh model and makes just its own offers. The first two show that
// several offers together can still leave the layout compact; each of the others makes it full
// with a single offer.
TEST(DisplaySection, LayoutChoice)
{
    struct Case {
        const char *name;
        void (*offer)(LauncherHostConfig &);
        bool full;
    } cases[] = {
        {"vsync and run-ahead", [](LauncherHostConfig &h) { h.vsync_offered = h.run_ahead_offered = 1; }, false},
        {"integer, affine, blend, hd",
         [](LauncherHostConfig &h) {
             h.integer_scaling_offered = h.affine_filter_offered = h.frame_blend_offered = h.hd_textures_offered = 1;
         },
         false},
        {"window size", [](LauncherHostConfig &h) { h.window_width_offered = 1; }, true},
        {"antialiasing", [](LauncherHostConfig &h) { h.antialiasing_offered = 1; }, true},
        {"scanlines", [](LauncherHostConfig &h) { h.scanlines_offered = 1; }, true},
        {"rewind", [](LauncherHostConfig &h) { h.rewind_offered = 1; }, true},
        {"skip fmv", [](LauncherHostConfig &h) { h.skip_fmv_offered = 1; }, true},
        {"internal resolution", [](LauncherHostConfig &h) { h.internal_resolution_offered = 1; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccessorModel m;
        m.host.platform_name = "GAME BOY ADVANCE";
        c.offer(m.host);
        EXPECT_EQ(pvs_video_full_layout(&m.build()), c.full);
    }
}

TEST(DisplaySection, CompactLayoutHasAVsyncCheckBox)
{
    Bench b;
    b.model.host.vsync_offered = b.model.host.run_ahead_offered = 1;
    b.model.build();
    b.draw(pvs_section_video);
    const PvsDrawnControl *vsync = control("VSync");
    ASSERT_TRUE(vsync);
    // Equal width and height tell the compact check box from a wide row under the same label.
    EXPECT_FLOAT_EQ(vsync->max.x - vsync->min.x, vsync->max.y - vsync->min.y) << "a square check box";
    EXPECT_TRUE(control("Run-ahead"));
    EXPECT_FALSE(control("Renderer"));
}

TEST(DisplaySection, RowsFollowTheirOffers)
{
    struct Case {
        const char *label;
        void (*offer)(LauncherHostConfig &, LauncherPrefs &);
    } cases[] = {
        {"Window size", [](LauncherHostConfig &h, LauncherPrefs &) { h.window_width_offered = 1; }},
        {"Antialiasing", [](LauncherHostConfig &h, LauncherPrefs &) { h.antialiasing_offered = 1; }},
        {"Scanline strength",
         [](LauncherHostConfig &h, LauncherPrefs &p) {
             h.scanlines_offered = 1;
             // The strength row is expected with scanlines switched on as well as offered, so this
             // case sets the preference too.
             p.scanlines = 1;
         }},
        {"Skip FMVs", [](LauncherHostConfig &h, LauncherPrefs &) { h.skip_fmv_offered = 1; }},
        {"Rewind interval", [](LauncherHostConfig &h, LauncherPrefs &) { h.rewind_offered = 1; }},
        {"Frame interpolation",
         [](LauncherHostConfig &h, LauncherPrefs &p) {
             h.presentation_target_offered = 1;
             // A renderer other than 0 is needed here: FrameInterpolationHiddenAtRendererZero
             // shows that the offer alone does not bring the row.
             p.renderer = 1;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new Bench for each pass keeps an offer or preference made in the first from reaching
        // the second.
        for (bool offered : {true, false}) {
            Bench b;
            // By LayoutChoice this one offer makes the layout full. Without it, a row could be
            // missing because the layout was compact, not because its own offer was absent.
            b.model.host.skip_fmv_offered = 1;  // the full layout either way
            if (offered)
                c.offer(b.model.host, b.model.prefs);
            b.model.build();
            b.draw(pvs_section_video);
            // The Skip FMVs offer is made in both passes to hold the layout, so its row cannot be
            // expected to vanish; that one combination is left unchecked.
            if (offered || std::strcmp(c.label, "Skip FMVs") != 0) {
                EXPECT_EQ(control(c.label) != nullptr, offered);
            }
        }
    }
}

TEST(DisplaySection, NearestWhileAntialiasingIsOffAndGreyRewindRows)
{
    Bench b;
    b.model.host.antialiasing_offered = b.model.host.fmv_filter_offered = b.model.host.rewind_offered = 1;
    LauncherModel &m = b.model.build();
    // The preferences are changed on the built model, which is the object the section is handed
    // when it draws.
    m.prefs.antialiasing = 0;
    m.prefs.rewind_enabled = 0;
    b.draw(pvs_section_video);
    const PvsDrawnControl *nearest = control("Nearest");
    ASSERT_TRUE(nearest);
    // With antialiasing at 0 the filter row reads "Nearest" and is greyed; it is still drawn, so
    // the test looks at the enabled flag and not at presence.
    EXPECT_FALSE(nearest->enabled);
    ASSERT_TRUE(control("Rewind buffer"));
    EXPECT_FALSE(control("Rewind buffer")->enabled);
    ASSERT_TRUE(control("Rewind interval"));
    EXPECT_FALSE(control("Rewind interval")->enabled);

    // One step must leave 0, or the checks below would repeat the greyed state.
    pvs_antialiasing_cycle(&m);
    ASSERT_NE(m.prefs.antialiasing, 0);
    b.draw(pvs_section_video);
    // Now "Nearest" may appear only if it is the stored filter's own label. The row goes back to
    // showing the stored choice, and is enabled again.
    EXPECT_FALSE(control("Nearest") && std::string(pvs_fmv_filter_label(&m)) != "Nearest");
    const PvsDrawnControl *stored = control(pvs_fmv_filter_label(&m));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->enabled);
}

TEST(DisplaySection, FrameInterpolationHiddenAtRendererZero)
{
    Bench b;
    b.model.host.presentation_target_offered = 1;
    b.model.prefs.renderer = 0;
    b.model.build();
    b.draw(pvs_section_video);
    EXPECT_FALSE(control("Frame interpolation"));
}

TEST(HotkeysSection, ColumnsAndShownActions)
{
    // The expected counts agree with the width divided by 280, rounded down and never below 1: 279
    // and 100 still give 1, 560 gives 2, and 1000 / 280 = 3.57 gives 3. Naming std::pair in the
    // first element sets the type for the braced ones after it.
    for (auto [width, columns] : {std::pair{279.0f, 1}, {280.0f, 1}, {100.0f, 1}, {560.0f, 2}, {840.0f, 3},
                                  {1000.0f, 3}})
        EXPECT_EQ(pvs_hotkeys_columns(width), columns) << width;
    // A null model is accepted and gives the base set, bits 0 to 10. The solar offer adds bits 11
    // to 13 and the in-game launcher adds bit 16; bits 14 and 15 stay clear in these cases.
    EXPECT_EQ(pvs_hotkeys_shown_mask(nullptr), 0x7FFu);
    LauncherModel m{};
    m.solar_offered = 1;
    EXPECT_EQ(pvs_hotkeys_shown_mask(&m), 0x7FFu | (7u << 11));
    m.in_game_launcher = 1;
    EXPECT_EQ(pvs_hotkeys_shown_mask(&m), 0x7FFu | (7u << 11) | (1u << 16));
}

TEST(HotkeysSection, OnlyTheCapturedActionWaitsForAKey)
{
    Bench b;
    LauncherModel &m = b.model.build();
    std::snprintf(m.hotkey_label[0], sizeof m.hotkey_label[0], "%s", "F11");
    m.hotkey_capture_active = 1;
    // The capture target differs from the action labelled F11, so the F11 check below proves that
    // an action not being captured keeps its key text.
    m.hotkey_capture_target = 2;
    b.draw(pvs_section_hotkeys);
    int waiting = 0;
    for (const PvsDrawnControl &c : pvs_page_drawn_controls())
        waiting += c.label == "[ press... ]";
    EXPECT_EQ(waiting, 1);
    EXPECT_TRUE(control("F11"));
}

TEST(AudioSection, VolumeStopsAtTheEnds)
{
    AccessorModel a;
    LauncherModel &m = a.build();
    // The second step in each direction starts at the limit: 100 + 5 must stay 100 and 0 - 5 must
    // stay 0.
    m.prefs.volume = 95;
    EXPECT_EQ(pvs_volume_step(&m, 5), 100);
    EXPECT_EQ(pvs_volume_step(&m, 5), 100);
    m.prefs.volume = 5;
    EXPECT_EQ(pvs_volume_step(&m, -5), 0);
    EXPECT_EQ(pvs_volume_step(&m, -5), 0);
}

TEST(SaveSection, MemoryCardGrid)
{
    // The cells are the cards plus one for the quick entry when it is present. The last case has
    // three cells in one row, since 3 x 300 + 2 x 8 = 916 fits in 1000.
    struct Case {
        float width;
        int cards;
        bool quick;
        int cells, columns;
        float cell;
    } cases[] = {
        {500.0f, 1, true, 2, 1, 300.0f},   // 2 x 300 + 8 does not fit: stacked
        {608.0f, 1, true, 2, 2, 300.0f},   // it fits exactly
        {250.0f, 2, false, 2, 1, 250.0f},  // one cell as wide as the window
        {1000.0f, 2, true, 3, 3, 300.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        PvsCardGrid g = pvs_memcard_grid(c.width, c.cards, c.quick, 8.0f);
        EXPECT_EQ(g.cells, c.cells);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_FLOAT_EQ(g.cell_width, c.cell);
    }
    EXPECT_EQ(pvs_memcard_blocks_text((1 << 0) | (1 << 3)), "2 / 15");
    EXPECT_EQ(pvs_memcard_blocks_text(0), "0 / 15");
    // The mask has sixteen bits set but the text stops at 15, so the top bit is not counted as a
    // block.
    EXPECT_EQ(pvs_memcard_blocks_text(0xFFFF), "15 / 15");
    EXPECT_EQ(pvs_tpak_columns(500.0f, 2, 16.0f), 1);
    // 616 is 2 x 300 + 16, an exact fit for two columns with this gap.
    EXPECT_EQ(pvs_tpak_columns(616.0f, 2, 16.0f), 2);
    EXPECT_EQ(pvs_tpak_columns(2000.0f, 3, 16.0f), 3);
}

TEST(SaveSection, NewCardReadsZeroBlocks)
{
    testutil::TempDir dir;
    Bench b;
    b.model.host.platform_name = "PLAYSTATION";
    LauncherModel &m = b.model.build();
    std::string card = (dir / "new.mcd").string();
    ASSERT_EQ(pvs_memcard_create(&m, 0, card.c_str()), 1);
    // A PlayStation card is 128 KiB: 16 blocks of 8 KiB, the first of which holds the directory.
    // That leaves the 15 in the text.
    EXPECT_EQ(fs::file_size(card), 131072u);
    // draw() takes a plain function pointer with no slot argument, so a lambda without captures
    // passes slot 0, the slot the card was created in.
    b.draw([](LauncherModel *mm, const LauncherTheme *t) { pvs_section_memory_card(mm, t, 0); });
    EXPECT_TRUE(control("0 / 15"));
}

TEST(SaveSection, LongSaveNamesAreCutAtTheEnd)
{
    uitest::ImGuiContextScope imgui;
    // The cut depends on measured text width, which needs a current ImGui font, so the calls are
    // made inside a frame.
    imgui.frame([] {
        EXPECT_EQ(pvs_section_cut_right("short", 1000.0f), "short");
        std::string cut = pvs_section_cut_right("a-very-long-battery-save-name.srm", 80.0f);
        // The full name is 33 bytes. The ellipsis takes three bytes in UTF-8, hence the three-byte
        // tail compared next.
        EXPECT_LT(cut.size(), 33u);
        EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
        EXPECT_EQ(cut.substr(0, 2), "a-");
        // When not even one character fits, the result is the ellipsis alone, not an empty string.
        EXPECT_EQ(pvs_section_cut_right("wide", 0.5f), "\xE2\x80\xA6");
    });
}

TEST(ShaderPresets, DisplayNamesAndFilters)
{
    EXPECT_EQ(pvs_shader_display_name("crt/crt-royale.glslp"), "Crt Crt Royale");
    EXPECT_EQ(pvs_shader_display_name("scanlines_soft.glsl"), "Scanlines Soft");
    EXPECT_EQ(pvs_shader_display_name("noext"), "Noext");
    // Only the last extension is dropped, and a dot does not start a new word, so the b stays
    // small.
    EXPECT_EQ(pvs_shader_display_name("a.b.glsl"), "A.b");
    EXPECT_TRUE(pvs_shader_is_preset_file("x/Y.GLSLP"));
    EXPECT_TRUE(pvs_shader_is_preset_file("y.glsl"));
    EXPECT_FALSE(pvs_shader_is_preset_file("y.txt"));
    EXPECT_FALSE(pvs_shader_is_preset_file("y.glslpp"));
    EXPECT_TRUE(pvs_shader_path_hidden("_work/a.glsl"));
    // A leading underscore or dot hides a file, whether it is on the folder or on the file name;
    // an underscore inside a name does not.
    EXPECT_TRUE(pvs_shader_path_hidden("crt/.draft.glsl"));
    EXPECT_FALSE(pvs_shader_path_hidden("crt/a_b.glsl"));
}

TEST(ShaderPresets, ScanListsVisiblePresetsInByteOrder)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "crt");
    fs::create_directories(dir / "_hidden");
    fs::create_directories(dir / ".git");
    for (const char *name : {"crt/crt-royale.glslp", "soft-xY.glsl", "soft-Xy.glsl", "LOUD.GLSLP", "_hidden/a.glsl",
                             ".git/b.glsl", ".dot.glsl", "notes.txt"})
        testutil::write_text(dir / name, "x");
    pvs_section_scan_shader_folder(dir.path().string());
    std::vector<std::string> names;
    for (const PvsShaderPreset &p : pvs_shader_presets())
        names.push_back(p.name);
    // Sorting is by bytes, so capital Y (0x59) comes before small y (0x79). Only the first letter
    // of a word is raised and the rest is kept, which is why the two soft files have different
    // names and both stay listed.
    EXPECT_EQ(names, (std::vector<std::string>{"Crt Crt Royale", "LOUD", "Soft XY", "Soft Xy"}));
    // Copied by value, because the scan of the missing folder below replaces the list.
    PvsShaderPreset entry = pvs_shader_presets()[0];
    EXPECT_TRUE(pvs_shader_entry_matches(entry, entry.path.c_str()));
    EXPECT_FALSE(pvs_shader_entry_matches(entry, ""));
    EXPECT_FALSE(pvs_shader_entry_matches(entry, (dir / "moved.glslp").c_str()));
    pvs_section_scan_shader_folder((dir / "missing").string());
    // Scanning a folder that does not exist empties the list; the presets of the previous scan do
    // not linger.
    EXPECT_TRUE(pvs_shader_presets().empty());
}

// Two files of one display name are listed once: the file this build
// ships, else the user's own, else the one-pass preset an earlier build
// shipped and this one replaced; between two of a kind the first path in
// byte order. A file alone under its name is listed whatever it is.
TEST(ShaderPresets, EachNameIsListedOnceWithTheShippedFileFirst)
{
    // In the scale2x_linear case the .glslp wins although .glsl sorts first, so the kind of file
    // is weighed before the path order. The two mine files are of one kind, and there the shorter
    // path comes first.
    const struct Case {
        std::vector<const char *> files;
        const char *name, *kept;
    } cases[] = {
        {{"invert.glslp", "invert.glsl"}, "Invert", "invert.glsl"},
        {{"history_blend.glsl", "history_blend.glslp"}, "History Blend", "history_blend.glsl"},
        {{"scale2x_linear.glsl", "scale2x_linear.glslp"}, "Scale2x Linear", "scale2x_linear.glslp"},
        {{"invert.glslp", "Invert.glsl"}, "Invert", "Invert.glsl"},
        {{"mine.glslp", "mine.glsl"}, "Mine", "mine.glsl"},
        {{"passthrough.glslp"}, "Passthrough", "passthrough.glslp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kept);
        testutil::TempDir dir;
        for (const char *file : c.files)
            testutil::write_text(dir / file, "x");
        pvs_section_scan_shader_folder(dir.path().string());
        // Fatal on a wrong count, since the lines below read element 0.
        ASSERT_EQ(pvs_shader_presets().size(), 1u);
        EXPECT_EQ(pvs_shader_presets()[0].name, c.name);
        EXPECT_EQ(fs::path(pvs_shader_presets()[0].path).filename().string(), c.kept);
    }
}

// The launcher's list of the files the build ships is the shader folder of
// the source tree, which the build copies beside the programs; none of the
// files it retired is there.
TEST(ShaderPresets, ShippedFilesAreTheSourceShaderFolder)
{
    std::vector<std::string> files;
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(ORVANE_SOURCE_DIR) / "assets/shaders")) {
        std::string name = e.path().filename().string();
        files.push_back(name);
        EXPECT_TRUE(shader_shipped_file(name.c_str())) << name;
        EXPECT_EQ(shader_renamed_file(name.c_str()), nullptr) << name;
    }
    // The count also fails on an empty folder, where the loop above would check nothing. It has to
    // change whenever a shader is added to or removed from the folder.
    EXPECT_EQ(files.size(), 4u);
    for (const char *retired : {"history_blend.glslp", "invert.glslp", "passthrough.glslp"})
        EXPECT_FALSE(shader_shipped_file(retired)) << retired;
}

TEST(ShaderPresets, StoredPathIsRelativeToTheWorkingFolderOffTheSnes)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "pack");
    testutil::write_text(dir / "pack/soft.glsl", "x");
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow. The check between is an EXPECT, which does not return early and
    // skip the restore.
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    AccessorModel a;
    a.host.platform_name = "GAME BOY ADVANCE";
    LauncherModel &m = a.build();
    PvsShaderPreset entry{"Soft", (dir / "pack/soft.glsl").string()};
    // The expected text is built with fs::path so that it has the platform's own separator.
    EXPECT_EQ(pvs_shader_stored_path(&m, entry), (fs::path("pack") / "soft.glsl").string());
    fs::current_path(old);
}

} // namespace
