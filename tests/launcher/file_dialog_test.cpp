// File requests with stand-in native pickers, and the built-in browser
// drawn headless and pressed with the mouse: patterns, order, the save and
// open checks, the start folder and the request hand-over.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "launcher/pages/file_dialog.h"
#include "launcher/pages/game_section.h"
#include "launcher/pages/pages.h"
#include "model_accessors_fixture.h"
#include "test_util.h"
#include "ui_harness.h"

namespace fs = std::filesystem;
using launchertest::AccessorModel;

namespace {

// What the stand-in native picker answers and what it was asked.
struct FakeNative {
    // Returned to the caller as it is: 1 hands over `answer`, 0 is a cancel, and other values make
    // the caller fall back to the built-in browser.
    int result = 0;
    std::string answer;
    int calls = 0;
    int size = 0;
    std::string title;
    std::vector<std::string> patterns;
    std::string description;
};
// The pickers are plain function pointers with no context argument, so what they record has to
// live in a global.
FakeNative g_fake;

// Records its arguments before it answers. A null text is stored as "<null>", so a test can tell a
// missing title from an empty one.
int fake_file(const char *title, const char *const *patterns, int count, const char *description, char *out,
              int size)
{
    g_fake.calls++;
    g_fake.size = size;
    g_fake.title = title ? title : "<null>";
    // The folder picker comes through here with null patterns and a count of 0, which makes an
    // empty range and leaves the list empty.
    g_fake.patterns.assign(patterns, patterns + count);
    g_fake.description = description ? description : "<null>";
    // The buffer is emptied first and written only for result 1, so a cancel or a failure never
    // leaves a path behind. snprintf keeps the answer within the caller's size.
    out[0] = '\0';
    if (g_fake.result == 1)
        std::snprintf(out, size_t(size), "%s", g_fake.answer.c_str());
    return g_fake.result;
}

int fake_folder(const char *title, const char *, char *out, int size)
{
    return fake_file(title, nullptr, 0, nullptr, out, size);
}

// Two slots share one function, so g_fake counts their calls together and does not tell which of
// the two was used.
const PvsNativePickers kFake = {fake_file, fake_file, fake_folder};

// Stand-in pickers and a clean browser for each test.
class FileDialog : public ::testing::Test {
protected:
    // Also called by hand between the rows of a table test, so it has to put back everything a row
    // can change: the record, the browser state and the failure flag.
    void SetUp() override
    {
        g_fake = FakeNative{};
        pvs_widget_set_native_pickers(&kFake);
        pvs_file_browser_state() = FileBrowserState{};
        native_picker_failed = 0;
    }
    void TearDown() override
    {
        pvs_widget_set_native_pickers(nullptr);
        // Replacing the state drops a completion still waiting, without calling it. Such
        // completions often refer to locals of the test body, which are gone by now.
        pvs_file_browser_state() = FileBrowserState{};
        native_picker_failed = 0;
    }
    AccessorModel model;
};

// The completion holds a pointer to this object, so it must stay in place and outlive the request
// it was given to.
struct Answers {
    int calls = 0;
    std::vector<std::string> paths;  // "<null>" for a cancel
    PvsDialogCompletion completion()
    {
        return [this](const char *p) {
            calls++;
            paths.push_back(p ? p : "<null>");
        };
    }
};

TEST_F(FileDialog, NativeAnswersReachTheCompletionOnceOrOpenTheBrowser)
{
    // An answer or a cancel ends the request at once with a single call. Results -1 and 2 make no
    // call yet: they set the failure flag and leave the completion waiting in the browser.
    struct Case {
        int result;
        int calls;
        const char *path;
        bool browser;
    } cases[] = {{1, 1, "/games/chosen.sfc", false}, {0, 1, "<null>", false}, {-1, 0, nullptr, true},
                 {2, 0, nullptr, true}};
    LauncherModel &m = model.build();
    for (const Case &c : cases) {
        SetUp();
        g_fake.result = c.result;
        g_fake.answer = "/games/chosen.sfc";
        Answers a;
        pvs_widget_open_file_dialog(&m, "Pick", {"*.sfc"}, "SNES", a.completion());
        EXPECT_EQ(g_fake.calls, 1);
        EXPECT_EQ(g_fake.size, 512) << "the native answer buffer";
        ASSERT_EQ(a.calls, c.calls) << c.result;
        if (c.calls) {
            EXPECT_EQ(a.paths[0], c.path);
        }
        EXPECT_EQ(pvs_file_browser_state().pending, c.browser ? 1 : 0) << c.result;
        EXPECT_EQ(native_picker_failed, c.browser ? 1 : 0) << c.result;
        if (c.browser) {
            EXPECT_STREQ(pvs_file_browser_state().title, "Pick");
            // The completion given to the native request has moved to the browser unchanged, so
            // finishing there delivers the one call that was still due.
            pvs_page_file_browser_finish("/x/y.sfc");
            EXPECT_EQ(a.calls, 1);
            EXPECT_EQ(a.paths[0], "/x/y.sfc");
        }
    }
}

TEST_F(FileDialog, ModesAndDefaultTitlesOfTheBrowser)
{
    LauncherModel &m = model.build();
    // With -1 each native attempt fails, so every request ends up in the browser, where its title
    // and mode can be read.
    g_fake.result = -1;
    pvs_widget_save_file_dialog(&m, "", {}, nullptr, nullptr);
    EXPECT_STREQ(pvs_file_browser_state().title, "Save file");
    EXPECT_EQ(pvs_file_browser_state().mode, PVS_DIALOG_SAVE);
    EXPECT_EQ(g_fake.title, "<null>") << "an empty title is passed as none";
    pvs_widget_select_folder_dialog(&m, nullptr, nullptr);
    EXPECT_STREQ(pvs_file_browser_state().title, "Select folder");
    EXPECT_EQ(pvs_file_browser_state().focus_file_field, 1);
    FileDialogRequest r;
    // Mode 7 belongs to no dialog kind. The count stays at 2, from the save and folder requests,
    // and the browser opens under its fallback title.
    r.mode = 7;
    pvs_widget_dialog_request(&m, std::move(r));
    EXPECT_EQ(g_fake.calls, 2) << "an unknown mode never reaches a native picker";
    EXPECT_STREQ(pvs_file_browser_state().title, "Select file");
}

TEST_F(FileDialog, ControlCharactersNeverReachTheDialogs)
{
    LauncherModel &m = model.build();
    g_fake.result = -1;
    // Only the control bytes go, not the text around them: the escape byte is removed while the
    // printable "[2J" after it stays, and "*.b\tps" closes up to "*.bps". Both the native picker
    // and the browser must get the cleaned text.
    pvs_widget_open_file_dialog(&m, "Pick\n\x1b[2Ja mod", {"*.ips\r", "*.b\tps"}, "Patch\x07 files", nullptr);
    EXPECT_EQ(g_fake.title, "Pick[2Ja mod");
    EXPECT_EQ(g_fake.patterns, (std::vector<std::string>{"*.ips", "*.bps"}));
    EXPECT_EQ(g_fake.description, "Patch files");
    EXPECT_STREQ(pvs_file_browser_state().title, "Pick[2Ja mod");
    EXPECT_EQ(pvs_file_browser_state().pattern_description, "Patch files");
}

TEST_F(FileDialog, DiscHintPreselectsAFileAndIgnoresAFolder)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "discs");
    testutil::write_text(dir / "discs" / "game.cue", "FILE");
    testutil::ChangeDir cwd(dir.path());
    LauncherModel &m = model.build();
    g_fake.result = -1;
    {
        // A hint that names a folder must not fill the name field, as a folder cannot be opened as
        // a game.
        testutil::ScopedEnv hint("RECOMP_DISC_HINT", (dir / "discs").c_str());
        pvs_page_pick_game_file(&m);
        EXPECT_STREQ(pvs_file_browser_state().file, "");
    }
    {
        testutil::ScopedEnv hint("RECOMP_DISC_HINT", (dir / "discs" / "game.cue").c_str());
        // Built directly with an empty title the request gets the general wording, while the
        // picker call below supplies "Select ROM" itself.
        FileDialogRequest r = pvs_page_game_file_dialog(&m, "", nullptr, 0, nullptr, false);
        EXPECT_EQ(r.title, "Select game file");
        EXPECT_EQ(r.start_path, (dir / "discs" / "game.cue").string());
        pvs_page_pick_game_file(&m);
        // The name field takes the full path of the hinted file, and the folder shown is its
        // parent.
        EXPECT_EQ(std::string(pvs_file_browser_state().file), (dir / "discs" / "game.cue").string());
        EXPECT_EQ(std::string(pvs_file_browser_state().folder), (dir / "discs").string());
        EXPECT_STREQ(pvs_file_browser_state().title, "Select ROM");
    }
}

TEST_F(FileDialog, GameFilePickerTakesHostPatternsElseTheProfiles)
{
    static const char *const host_patterns[] = {"*.bin"};
    model.host.platform_name = "SUPER NINTENDO";
    model.host.file_patterns = host_patterns;
    // The count decides, not the pointer: with 0 the host's list is ignored although it is set,
    // and the four patterns of the console's profile are used.
    model.host.file_pattern_count = 0;
    model.host.media_word = "Cart";
    LauncherModel &m = model.build();
    pvs_page_pick_game_file(&m);
    EXPECT_EQ(g_fake.title, "Select Cart");
    EXPECT_EQ(g_fake.patterns, (std::vector<std::string>{"*.sfc", "*.smc", "*.fig", "*.swc"}));
    EXPECT_EQ(g_fake.description, "SNES ROM (.sfc .smc .fig .swc)");
    // Changed on the built model, so the second pick shows that patterns and label are read anew
    // at each call.
    m.file_patterns = host_patterns;
    m.file_pattern_count = 1;
    m.file_filter_label = "Binaries";
    pvs_page_pick_game_file(&m);
    EXPECT_EQ(g_fake.patterns, (std::vector<std::string>{"*.bin"}));
    EXPECT_EQ(g_fake.description, "Binaries");
}

TEST_F(FileDialog, ASecondBrowserRequestDropsAndFreesTheFirstCompletion)
{
    LauncherModel &m = model.build();
    // The shared pointer's count shows whether the browser still holds the first completion: 2
    // while it is stored, back to 1 once it is destroyed.
    auto context = std::make_shared<int>(1);
    int first = 0, second = 0;
    FileDialogRequest a;
    a.completion = [context, &first](const char *) { first++; };
    pvs_widget_request_file_dialog(&m, std::move(a));
    EXPECT_EQ(context.use_count(), 2);
    FileDialogRequest b;
    b.completion = [&second](const char *) { second++; };
    pvs_widget_request_file_dialog(&m, std::move(b));
    EXPECT_EQ(context.use_count(), 1) << "the dropped completion's context is freed";
    // Only the second completion hears of the cancel. The first was dropped without a call, so a
    // caller cannot count on an answer if another request takes its place.
    pvs_page_file_browser_finish(nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(pvs_file_browser_state().pending, 0);
}

TEST_F(FileDialog, ACompletionThatOpensANewRequestKeepsIt)
{
    LauncherModel &m = model.build();
    FileDialogRequest a;
    // The completion files a new request while the old one is being finished. If finishing cleared
    // the browser state after this call, the new request would be lost.
    a.completion = [&m](const char *) {
        FileDialogRequest next;
        next.title = "Next";
        pvs_widget_request_file_dialog(&m, std::move(next));
    };
    pvs_widget_request_file_dialog(&m, std::move(a));
    pvs_page_file_browser_finish("/a");
    EXPECT_EQ(pvs_file_browser_state().pending, 1);
    EXPECT_STREQ(pvs_file_browser_state().title, "Next");
}

TEST_F(FileDialog, PatternsMatchWithoutCase)
{
    // Only the last part of the path is compared, so "/a.sfc/game" does not match "*.sfc". A
    // leading star matches by ending, a pattern without one needs the whole name, and one match in
    // the list is enough. An empty list or an empty pattern lets everything through.
    struct Case {
        std::vector<std::string> patterns;
        const char *path;
        bool match;
    } cases[] = {
        {{}, "/a/anything", true},
        {{"*"}, "/a/x", true},
        {{"*.*"}, "/a/noext", true},
        {{""}, "/a/x.bin", true},
        {{"*.SFC"}, "/a/game.sfc", true},
        {{"*.sfc"}, "/a/GAME.SFC", true},
        {{"*.sfc"}, "/a.sfc/game", false},
        {{"*c"}, "/a/game.sfc", true},
        {{"*"}, "/a/b", true},
        {{"game.cue"}, "/a/GAME.CUE", true},
        {{"game.cue"}, "/a/my-game.cue", false},
        {{"*.ips", "*.bps"}, "/a/p.BPS", true},
        {{"*.ips"}, "/a/p.ips.bak", false},
    };
    for (const Case &c : cases) {
        pvs_file_browser_state().patterns = c.patterns;
        EXPECT_EQ(pvs_page_file_browser_matches(c.path), c.match) << c.path;
    }
}

TEST_F(FileDialog, ListingPutsFoldersFirstAndComparesLowerCase)
{
    testutil::TempDir dir;
    for (const char *d : {"zeta", "Alpha"})
        fs::create_directories(dir / d);
    for (const char *f : {"b.sfc", "A.SFC", "c.txt", "D.smc"})
        testutil::write_text(dir / f, "x");
    // The listing takes its patterns from the shared browser state, not from an argument, so they
    // must be set before the call.
    pvs_file_browser_state().patterns = {"*.sfc", "*.smc"};
    std::vector<PvsBrowserEntry> list;
    ASSERT_TRUE(pvs_page_file_browser_list(dir.path().c_str(), PVS_DIALOG_OPEN, list));
    std::vector<std::string> names;
    for (const PvsBrowserEntry &e : list)
        names.push_back(fs::path(e.path).filename().string());
    // A plain byte comparison would put "D.smc" before "b.sfc", as capitals sort first. "c.txt"
    // fails the patterns, while folders are not filtered by them.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "zeta", "A.SFC", "b.sfc", "D.smc"}));
    ASSERT_TRUE(pvs_page_file_browser_list(dir.path().c_str(), PVS_DIALOG_FOLDER, list));
    // The vector still held five entries from the first call, so a size of 2 shows that the
    // listing replaces its contents instead of appending.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(pvs_page_file_browser_list((dir / "missing").c_str(), PVS_DIALOG_OPEN, list));
}

TEST_F(FileDialog, StartPathOrder)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "app");
    testutil::write_text(dir / "rom.sfc", "x");
    testutil::ChangeDir cwd(dir.path());
    LauncherModel &m = model.build();
    // The variable names the AppImage file, and it is the folder holding it that is used. Only
    // that folder exists here, not the file.
    testutil::ScopedEnv appimage("RECOMP_APPIMAGE_PATH", (dir / "app" / "Game.AppImage").c_str());
    testutil::ScopedEnv home("HOME", "/home/someone");
    // The order is: the path asked for if it exists, the model's current file, the AppImage's
    // folder, HOME, and last the working folder. Each check below takes away the winner of an
    // earlier step to reach the next.
    EXPECT_EQ(pvs_page_default_folders(&m, (dir / "rom.sfc").c_str()), (dir / "rom.sfc").string());
    EXPECT_EQ(pvs_page_default_folders(&m, "/no/such"), (dir / "app").string());
    std::snprintf(m.file_path, sizeof m.file_path, "%s", (dir / "rom.sfc").c_str());
    EXPECT_EQ(pvs_page_default_folders(&m, ""), (dir / "rom.sfc").string());
    // Cleared again because the current file would otherwise win over all the steps still to be
    // checked.
    m.file_path[0] = '\0';
    {
        testutil::ScopedEnv gone("RECOMP_APPIMAGE_PATH", "/no/such/Game.AppImage");
        EXPECT_EQ(pvs_page_default_folders(&m, nullptr), "/home/someone");
        testutil::ScopedEnv no_home("HOME", nullptr);
        EXPECT_EQ(pvs_page_default_folders(&m, nullptr), fs::current_path().string());
    }
}

// The browser in a headless frame, pressed with the mouse.
class BrowserBench : public FileDialog {
protected:
    uitest::ImGuiContextScope imgui;
    LauncherTheme theme = pvs_theme_default();
    void frame()
    {
        // The list of drawn controls gathers entries as the page draws, so it is emptied first;
        // otherwise buttons of an earlier frame would still be found.
        pvs_page_clear_drawn_controls();
        imgui.frame([&] { pvs_page_file_browser(model.model.get(), &theme, false); });
    }
    // Tells what the latest frame drew, so call frame() or press() first.
    bool has(const std::string &label)
    {
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                return true;
        return false;
    }
    // Draws once to get current positions, then gives the move, the press and the release a frame
    // each, because ImGui takes queued input in at the start of a frame and a button acts on
    // release over it. The last frame shows what the click changed, such as a new label.
    void press(const std::string &label)
    {
        frame();
        const PvsDrawnControl *found = nullptr;
        for (const PvsDrawnControl &c : pvs_page_drawn_controls())
            if (c.label == label)
                found = &c;
        ASSERT_TRUE(found) << label;
        // Worked out before the next frame, which empties the list that `found` points into.
        ImVec2 at((found->min.x + found->max.x) / 2, (found->min.y + found->max.y) / 2);
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
        frame();
    }
    void open(int mode, const fs::path &folder, Answers &a, std::vector<std::string> patterns = {},
              const char *description = "")
    {
        FileDialogRequest r;
        r.mode = mode;
        r.start_path = folder.string();
        r.patterns = std::move(patterns);
        r.pattern_description = description;
        r.completion = a.completion();
        pvs_widget_request_file_dialog(&model.build(), std::move(r));
    }
};

TEST_F(BrowserBench, SaveHereTurnsIntoOverwriteUntilTheNameIsEdited)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "keep.cfg", "old");
    Answers a;
    open(PVS_DIALOG_SAVE, dir.path(), a);
    FileBrowserState &s = pvs_file_browser_state();
    // A text field being edited in ImGui keeps its own copy of the text and writes it back, so the
    // focus request is taken away before the name is put straight into the buffer.
    s.focus_file_field = 0;
    std::snprintf(s.file, sizeof s.file, "keep.cfg");
    // The first press on an existing name only warns and renames the button, so nothing has been
    // answered yet.
    press("Save here");
    EXPECT_EQ(a.calls, 0);
    EXPECT_STREQ(s.error, "That file already exists. Press Overwrite to replace it.");
    EXPECT_TRUE(has("Overwrite"));
    // An edit in the name field takes the warning back, even one that
    // comes back to the same name.
    s.focus_file_field = 1;
    frame();
    frame();
    // Focus from the keyboard selects the whole name: End goes past it.
    ImGuiIO &io = ImGui::GetIO();
    // Key down and key up go into separate frames so that each is seen. Without End, the typed
    // character would replace the selected name instead of giving "keep.cfgx".
    io.AddKeyEvent(ImGuiKey_End, true);
    frame();
    io.AddKeyEvent(ImGuiKey_End, false);
    frame();
    io.AddInputCharacter('x');
    frame();
    frame();
    EXPECT_STREQ(s.file, "keep.cfgx");
    EXPECT_TRUE(has("Save here"));
    io.AddKeyEvent(ImGuiKey_Backspace, true);
    frame();
    io.AddKeyEvent(ImGuiKey_Backspace, false);
    frame();
    EXPECT_STREQ(s.file, "keep.cfg");
    EXPECT_TRUE(has("Save here"));
    // The name is the old one again, yet the earlier warning no longer counts: one press warns
    // anew, and only the press on Overwrite completes the request.
    press("Save here");
    EXPECT_EQ(a.calls, 0);
    press("Overwrite");
    ASSERT_EQ(a.calls, 1);
    EXPECT_EQ(a.paths[0], (dir / "keep.cfg").string());
    EXPECT_EQ(s.pending, 0);
}

TEST_F(BrowserBench, SaveChecksTheNameAndTheFolder)
{
    testutil::TempDir dir;
    Answers a;
    open(PVS_DIALOG_SAVE, dir.path(), a);
    FileBrowserState &s = pvs_file_browser_state();
    s.file[0] = '\0';
    press("Save here");
    EXPECT_STREQ(s.error, "Type a file name to save as.");
    // A name with a folder part is checked for that folder first. A refused name leaves the
    // browser open and the completion uncalled, which is why the count is still 1 after the third
    // press.
    std::snprintf(s.file, sizeof s.file, "nowhere/new.cfg");
    press("Save here");
    EXPECT_STREQ(s.error, "That folder does not exist.");
    std::snprintf(s.file, sizeof s.file, "new.cfg");
    press("Save here");
    ASSERT_EQ(a.calls, 1);
    EXPECT_EQ(a.paths[0], (dir / "new.cfg").string()) << "a bare name is saved into the folder shown";
}

TEST_F(BrowserBench, OpenLooksBareNamesUpInTheWorkingFolder)
{
    testutil::TempDir dir, other;
    testutil::write_text(dir / "game.sfc", "x");
    // The same name exists in both folders, so only the path handed back can tell which one was
    // meant.
    testutil::write_text(other / "game.sfc", "x");
    testutil::write_text(other / "notes.txt", "x");
    testutil::ChangeDir cwd(other.path());
    Answers a;
    open(PVS_DIALOG_OPEN, dir.path(), a, {"*.sfc"}, "SNES ROM");
    FileBrowserState &s = pvs_file_browser_state();
    // This file does exist in the working folder, so the refusal comes from the pattern and not
    // from a missing file.
    std::snprintf(s.file, sizeof s.file, "notes.txt");
    press("Use selected file");
    EXPECT_STREQ(s.error, "Select an existing file matching: SNES ROM");
    std::snprintf(s.file, sizeof s.file, "game.sfc");
    press("Use selected file");
    ASSERT_EQ(a.calls, 1);
    // Unlike saving, opening does not join a bare name to the folder shown: it is handed back as
    // typed and holds relative to the working folder.
    EXPECT_EQ(a.paths[0], "game.sfc");
    // An empty description leaves nothing to name in the message, so the general wording appears.
    open(PVS_DIALOG_OPEN, dir.path(), a, {"*.sfc"}, "");
    std::snprintf(pvs_file_browser_state().file, sizeof s.file, "missing.sfc");
    press("Use selected file");
    EXPECT_STREQ(pvs_file_browser_state().error, "Select an existing file of the right type.");
}

TEST_F(BrowserBench, FolderModeUpHomeAndCancel)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "inner");
    Answers a;
    open(PVS_DIALOG_FOLDER, dir / "inner", a);
    FileBrowserState &s = pvs_file_browser_state();
    EXPECT_EQ(std::string(s.folder), (dir / "inner").string());
    press("Up");
    EXPECT_EQ(std::string(s.folder), dir.path().string());
    {
        // A null value unsets the variable for this scope, and the folder shown must then stay
        // where it was.
        testutil::ScopedEnv no_home("HOME", nullptr);
        press("Home");
        EXPECT_EQ(std::string(s.folder), dir.path().string()) << "Home without HOME does nothing";
        testutil::ScopedEnv home("HOME", (dir / "inner").c_str());
        press("Home");
        EXPECT_EQ(std::string(s.folder), (dir / "inner").string());
    }
    // Stands for a path typed by hand. Drawing the page is enough to try the folder and set the
    // error, with no button pressed.
    std::snprintf(s.folder, sizeof s.folder, "%s", (dir / "gone").c_str());
    frame();
    EXPECT_STREQ(s.error, "Unable to open this folder.");
    // Confirming a folder that cannot be opened replaces the message but does not finish the
    // request, so the only call comes from Cancel, with a null path.
    press("Use this folder");
    EXPECT_STREQ(s.error, "Open an existing folder first.");
    press("Cancel");
    ASSERT_EQ(a.calls, 1);
    EXPECT_EQ(a.paths[0], "<null>");
}

} // namespace

namespace {

// The game section tells when no desktop picker exists at all: SDL's dialogs
// need the desktop portal (on a session bus) or zenity on the PATH, as the
// file-dialog driver hint allows.
TEST(DesktopPicker, ExistsOnlyWithAPortalBusOrZenity)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "run");
    testutil::write_text(dir / "bin" / "zenity", "#!/bin/sh\n");
    // The script gets its execute permission here, since a zenity that cannot be run would be no
    // usable picker.
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    struct Case {
        const char *hint;
        // A null hint accepts either the portal or zenity. A named driver rules the other out:
        // "zenity" with both signs of a bus gives false, and so does "portal" with only zenity on
        // the PATH.
        bool bus_address, bus_socket, zenity, exists;
    } cases[] = {
        {nullptr, false, false, false, false}, {nullptr, true, false, false, true},
        {nullptr, false, true, false, true},   {nullptr, false, false, true, true},
        {"zenity", true, true, false, false},  {"zenity", false, false, true, true},
        {"portal", false, false, true, false}, {"portal", true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hint ? c.hint : "any") + (c.bus_address ? " address" : "") +
                     (c.bus_socket ? " socket" : "") + (c.zenity ? " zenity" : ""));
        // An empty plain file named "bus" in the runtime folder is enough to count as the socket.
        // It is removed for the other rows, or it would carry over from an earlier one.
        if (c.bus_socket)
            testutil::write_text(dir / "run" / "bus", "");
        else
            fs::remove(dir / "run" / "bus");
        // It is enough that the address is set, as the path in it leads nowhere. Unsetting it
        // otherwise keeps the session bus of the machine running the tests out of the result.
        testutil::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.bus_address ? "unix:path=/nonexistent" : nullptr);
        testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());
        // Replaces the whole PATH, so a zenity installed on the machine is not found. The "run"
        // folder serves as one without it.
        testutil::ScopedEnv path("PATH", (dir / (c.zenity ? "bin" : "run")).c_str());
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, c.hint);
        EXPECT_EQ(pvs_desktop_picker_exists(), c.exists);
        native_picker_failed = 0;
        EXPECT_STREQ(pvs_section_game_fallback_text(),
                     c.exists ? nullptr : "No desktop file picker (zenity/kdialog) found.");
        // A picker that has failed takes precedence in every row: the text is the same whether or
        // not a picker exists.
        native_picker_failed = 1;
        EXPECT_STREQ(pvs_section_game_fallback_text(), "The desktop file picker could not run.");
        native_picker_failed = 0;
    }
    // The hint belongs to the whole process, so it is reset for the tests that run later.
    SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
}

} // namespace
