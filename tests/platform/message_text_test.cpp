// The text of a message box broken into lines no longer than the box's
// column count: at blanks, a word longer than a line cut (never inside a
// UTF-8 character), the text's own line breaks kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/sdl/message_text.h"

namespace {

std::string wrapped(const char *text, int columns)
{
    size_t need = platform_wrap_message(text, columns, nullptr, 0);
    std::string out(need + 1, '\0');
    EXPECT_EQ(platform_wrap_message(text, columns, out.data(), out.size()), need);
    out.resize(need);
    return out;
}

TEST(MessageText, LinesBreakAtBlanksAndLongWordsAreCut)
{
    const struct {
        const char *text;
        int columns;
        const char *want;
    } cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"one two three four", 10, "one two\nthree four"},
        {"abcde fghij", 11, "abcde fghij"},
        {"abcde fghij", 10, "abcde\nfghij"},
        {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
        {"in /a/very/long/path.ini", 10, "in\n/a/very/lo\nng/path.in\ni"},
        {"line one\n\nline two", 20, "line one\n\nline two"},
        {"a b c d e f\ng h", 5, "a b c\nd e f\ng h"},
        {"  a   b  ", 10, "a b"},
        // Two bytes a letter: a cut after 5 bytes would split the third.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5,
         "\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\n\xC3\xA9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrapped(c.text, c.columns), c.want) << "\"" << c.text << "\" in " << c.columns;
    EXPECT_EQ(wrapped(nullptr, 10), "");
}

TEST(MessageText, AShortBufferHoldsTheStartAndTheWholeLengthIsTold)
{
    char out[6];
    EXPECT_EQ(platform_wrap_message("one two three", 7, out, sizeof out), 13u);
    EXPECT_STREQ(out, "one t");
    EXPECT_EQ(platform_wrap_message("one two three", 7, out, 0), 13u);
}

// The renderer error of a start with config.ini deep in a home folder: no
// line of the box is longer than the box's columns, and the words are all
// there, in order.
TEST(MessageText, TheRendererErrorFitsTheColumns)
{
    const std::string text =
        "The renderer Vulkan could not be started on this machine (vulkan not available). Choose another "
        "renderer on the launcher's settings page, or change [Graphics] Renderer (and OutputMethod) in "
        "/home/someone/Games/Quorvex Recomp/config.ini.";
    char *box = platform_wrapped_message(text.c_str());
    ASSERT_NE(box, nullptr);
    std::istringstream lines(box);
    std::string joined;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), size_t(kPlatformMessageColumns)) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text);
    std::free(box);
}

} // namespace
