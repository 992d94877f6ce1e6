// The picker's filter check.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "launcher/launcher_input.h"

namespace {

// Checks the file picker's pattern match, its handling of a rejected file and its refusal of
// unusable output buffers. The match is a plain yes-or-no function; the checked variant works on
// the caller's path buffer in place, returns 1 and empties it when no pattern fits, and returns 0
// when one does.
TEST(PickerFilter, ExtensionsCompareWithoutCase)
{
    // Only the end of the last path component counts: a folder named a.sfc or a file ending in
    // .sfc.zip does not satisfy *.sfc. An empty list accepts everything, and an empty pattern does
    // not keep the next one from matching.
    struct Case {
        std::vector<const char *> patterns;
        const char *file;
        int match;
    } cases[] = {
        {{"*.CUE"}, "/games/disc.cue", 1},
        {{"*.cue"}, "/games/disc", 0},
        {{"*.*"}, "/games/disc", 1},
        {{"*"}, "disc", 1},
        {{"*.cue"}, "C:\\games\\DISC.CUE", 1},
        {{"*.sfc", "*.smc"}, "/a.b/game.smc", 1},
        {{"*.sfc"}, "/a.sfc/game", 0},
        {{"*.sfc"}, "/games/game.sfc.zip", 0},
        {{"", "*.sfc"}, "game.SFC", 1},
        {{"sfc"}, "game.sfc", 0},
        {{}, "anything", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pvs_pick_file_matches(c.patterns.data(), int(c.patterns.size()), c.file), c.match) << c.file;
}

TEST(PickerFilter, ARejectedFileEmptiesThePath)
{
    // The warning box cannot show on the offscreen driver: it is reported on
    // standard error instead of waiting for a click.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    const char *cue[] = {"*.cue"};
    char path[64] = "/games/disc";
    testing::internal::CaptureStderr();
    EXPECT_EQ(pvs_pick_file_checked(nullptr, cue, 1, path), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(path, "");
    EXPECT_EQ(err, "[dialog] Select file: That file type is not allowed for this picker.\nPlease choose a file "
                   "matching the filter (for PlayStation discs, select the .cue sheet).\n");
    // The accepted path must come back with its capitals as given.
    char ok[64] = "/games/disc.CUE";
    EXPECT_EQ(pvs_pick_file_checked("Pick", cue, 1, ok), 0);
    EXPECT_STREQ(ok, "/games/disc.CUE");
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    SDL_Quit();
}

TEST(PickerFilter, BadOutputBuffer)
{
    EXPECT_EQ(pvs_pick_open_file(nullptr, nullptr, 0, nullptr, nullptr, 10), -1);
    char out[4];
    EXPECT_EQ(pvs_pick_folder(nullptr, nullptr, out, 0), -1);
    EXPECT_EQ(pvs_pick_save_file(nullptr, nullptr, 0, nullptr, nullptr, 0), -1);
}

} // namespace
