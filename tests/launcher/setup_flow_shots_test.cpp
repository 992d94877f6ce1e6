// Pictures of the first-run setup in the launcher's look: the toolchain
// screen in install and update mode, the content screen of the SNES title,
// a disc title's content screen with the BIOS block and a two-disc set of
// which one disc is located, and the progress modal with a long warning and
// with a failure message. Each is compared with its stored picture.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "golden_check.h"
#include "launcher/pages/pages.h"
#include "launcher/pages/setup_flow.h"
#include "model_accessors_fixture.h"
#include "test_util.h"
#include "ui_harness.h"

namespace fs = std::filesystem;

namespace {

using launchertest::AccessorModel;

constexpr int kWidth = 900;
constexpr int kHeight = 900;

int fake_generate(const char *, char *, int, char *, int, LauncherProgressFn, void *)
{
    return 0;
}

int fake_rebuild(const char *, char *, int, char *, int, LauncherProgressFn, void *)
{
    return 0;
}

class SetupFlowShots : public ::testing::Test {
protected:
    AccessorModel a;
    LauncherTheme theme = pvs_theme_default();

    LauncherModel &build(const char *platform, const char *media = nullptr)
    {
        a.host.title = "Quorvex";
        a.host.platform_name = platform;
        a.host.media_word = media;
        LauncherModel &m = a.build();
        m.codegen_offered = 1;
        m.setup_flow_open = 1;
        m.toolchain_offered = 1;
        m.setup_after_job = 1;
        m.generate_cb = fake_generate;
        m.rebuild_cb = fake_rebuild;
        m.build_after_prepare = 1;
        m.prepare_uses_chosen_file = 1;
        m.prepare_button_label = "Generate & rebuild\xE2\x80\xA6";
        m.prepare_step_title = "2. Generate C sources & rebuild";
        return m;
    }
    void shot(const std::string &golden, const std::function<void()> &after = nullptr)
    {
        uitest::UiWindow win(kWidth, kHeight);
        ASSERT_TRUE(win.ok()) << win.error();
        // The pointer away from every control: no hover, no tooltip.
        int count = 0;
        SDL_Window **windows = SDL_GetWindows(&count);
        if (windows && count > 0)
            SDL_WarpMouseInWindow(windows[0], 2.0f, 2.0f);
        SDL_free(windows);
        uitest::Picture pic;
        // Enough frames at a sixtieth of a second for the modal's dimmed
        // background to fade in fully.
        for (int i = 0; i < 12; i++)
            pic = win.frame([&] { pvs_page_setup_flow(a.model.get(), &theme); });
        if (after)
            after();
        EXPECT_EQ(uitest::check_golden(golden, pic), "") << golden;
    }
};

TEST_F(SetupFlowShots, ToolchainInstallModeWithTheZipBlock)
{
    LauncherModel &m = build("SUPER NINTENDO");
    m.setup_step = 0;
    m.toolchain_auto_download = 0;
    std::strcpy(m.job_message, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    shot("setup_toolchain_install");
}

TEST_F(SetupFlowShots, ToolchainUpdateMode)
{
    LauncherModel &m = build("SUPER NINTENDO");
    m.setup_step = 0;
    m.toolchain_present = 1;
    m.toolchain_update_available = 1;
    m.toolchain_auto_download = 1;
    std::strcpy(m.toolchain_installed_version, "1.2");
    std::strcpy(m.toolchain_latest_version, "v1.3.0");
    shot("setup_toolchain_update");
}

TEST_F(SetupFlowShots, ContentScreenOfTheSnesTitle)
{
    LauncherModel &m = build("SUPER NINTENDO");
    m.setup_step = 1;
    m.file_chosen = 1;
    std::strcpy(m.file_path, "/home/player/roms/Quorvex (USA).sfc");
    std::strcpy(m.file_size_text, "1.00 MB (8 Mbit)");
    std::strcpy(m.job_title, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
    shot("setup_content_snes");
}

TEST_F(SetupFlowShots, DiscTitleWithBiosBlockAndOneOfTwoDiscsLocated)
{
    testutil::TempDir dir;
    // A deep fixed tail: the fitted path shows only its end, the same in
    // every temporary folder.
    fs::path folder = dir / "library" / "redump-collection-of-my-own-discs" / "Quorvex (USA)";
    fs::create_directories(folder);
    std::string disc1 = (folder / "Quorvex (USA) (Disc 1).cue").string();
    testutil::write_text(disc1, "FILE \"Quorvex (USA) (Disc 1).bin\" BINARY\n");
    std::string disc2 = (folder / "Quorvex (USA) (Disc 2).cue").string();
    DiscSetEntry discs[2] = {{1, nullptr, disc1.c_str()}, {2, nullptr, disc2.c_str()}};
    a.host.disc_set = discs;
    a.host.disc_count = 2;
    a.host.bios_offered = 1;
    LauncherModel &m = build("PLAYSTATION", "Disc");
    m.setup_step = 1;
    std::strcpy(m.bios_status, "Using OpenBIOS.");
    m.bios_ok = 1;
    shot("setup_content_disc_set", [&] {
        // The row of the missing disc names no file; "Find other discs" is
        // offered with one of two located.
        bool find = false;
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            find |= c.label == "Find other discs" && c.enabled;
        EXPECT_TRUE(find);
    });
}

TEST_F(SetupFlowShots, ProgressWithALongWarning)
{
    LauncherModel &m = build("SUPER NINTENDO");
    m.job_busy = 1;
    m.job_fraction = 0.4f;
    std::string status = "WARNING: the generator is rewriting every bank \xE2\x80\x94 Übersetzung läuft, "
                         "ça avance, señor. ";
    for (int i = 0; i < 6; i++)
        status += "Keep the launcher open while the sources are written and the build is scheduled. ";
    std::snprintf(m.job_title, sizeof m.job_title, "%s", status.c_str());
    shot("setup_progress_warning");
    m.job_busy = 0;
}

TEST_F(SetupFlowShots, ProgressWithAFailureMessage)
{
    LauncherModel &m = build("SUPER NINTENDO");
    m.job_busy = 1;
    m.job_fraction = -1.0f;
    m.job_pulse = 0.3f;
    std::strcpy(m.job_heading, "Installing build tools\xE2\x80\xA6");
    std::strcpy(m.job_title, "Downloading portable cmake/clang\xE2\x80\xA6");
    std::strcpy(m.job_message, "Toolchain download failed (curl exit 6). Check your network, or pick a "
                               "cmake-clang-v1 zip you downloaded.");
    shot("setup_progress_failure");
    m.job_busy = 0;
}

} // namespace
