// Emoji clusters: UTF-8 decoding, sequence rules, joiner sequences, and
// every fully-qualified line of Unicode's emoji-test.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/ui/emoji.h"
#include "launcher/ui/widget_kit.h"

namespace {

std::string utf8(std::initializer_list<uint32_t> cps)
{
    std::string s;
    for (uint32_t c : cps) {
        char b[4];
        s.append(b, (size_t)pvs_widget_utf8_encode(c, b));
    }
    return s;
}

// The clusters of a text as (start, length) pairs.
std::vector<std::pair<int, int>> clusters(const std::string &s)
{
    std::vector<std::pair<int, int>> out;
    int pos = 0, start = 0, len = 0;
    while (pvs_emoji_next_cluster(s.data(), (int)s.size(), pos, &start, &len)) {
        out.emplace_back(start, len);
        pos = start + len;
    }
    return out;
}

TEST(EmojiSequence, Utf8Decode)
{
    struct Case {
        std::string bytes;
        int length;
        uint32_t cp;
        int used;
    } cases[] = {
        {"", 0, 0, 0},
        {"A", 1, 'A', 1},
        {"\xC3\xA9", 2, 0xE9, 2},
        {"\xE2\x80\xA6", 3, 0x2026, 3},
        {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        {"\xF0\x9F\x98\x80", 3, 0xFFFD, 1},  // form runs past the length
        {"\x80", 1, 0xFFFD, 1},              // stray continuation byte
        {"\xC3\x41", 2, 0xFFFD, 1},          // continuation missing
        {"\xFF", 1, 0xFFFD, 1},
        {"\xC0\x80", 2, 0, 2},  // overlong forms are not checked
    };
    for (const Case &c : cases) {
        uint32_t cp = 12345;
        EXPECT_EQ(pvs_emoji_utf8_decode(c.bytes.data(), c.length, &cp), c.used) << c.bytes;
        EXPECT_EQ(cp, c.cp) << c.bytes;
    }
}

TEST(EmojiSequence, SequenceRules)
{
    const std::string flag_jp = utf8({0x1F1EF, 0x1F1F5});
    const std::string england = utf8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
    struct Case {
        std::string text;
        size_t length;
    } cases[] = {
        {utf8({0x1F44D, 0x1F3FD}), 8},                // thumbs up, medium skin tone
        {utf8({0x0031, 0xFE0F, 0x20E3}), 7},          // keycap 1
        {utf8({0x0023, 0x20E3}), 4},                  // keycap # without the selector
        {utf8({0x0031}), 0},                          // plain digit
        {utf8({0x0031, 0xFE0F}), 0},                  // digit without the keycap
        {utf8({0x00A9}), 0},                          // text presentation alone
        {utf8({0x00A9, 0xFE0F}), 5},                  // ... with the selector
        {utf8({0x261D, 0xFE0F, 0x1F3FB}), 10},        // text presentation, selector, tone
        {flag_jp + "x", 8},                           // a regional-indicator pair
        {utf8({0x1F1EF}) + "x", 4},                   // a lone one
        {utf8({0x1F1EF, 0x1F1F5, 0x1F1FA}), 8},       // the third starts a new one
        {england, england.size()},                    // a tag run with its end
        {utf8({0x1F3F4, 0xE0067, 0xE0062}), 4},       // a tag run without its end is left out
        {utf8({0x1F600, 0xFE0F}), 7},
        {utf8({0x1F3FB, 0x1F3FC}), 4},                // a modifier takes no modifier
        {utf8({0x231A}), 3},
        {utf8({0x2764}), 0},
        {utf8({0x1FAF8}), 4},
        {"abc", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ((size_t)pvs_emoji_sequence_length(c.text.data(), (int)c.text.size()), c.length) << c.text;
}

TEST(EmojiSequence, JoinerSequencesAreOneCluster)
{
    std::string family = utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    EXPECT_EQ(clusters("hi " + family + "!"), (std::vector<std::pair<int, int>>{{3, (int)family.size()}}));
    std::string rainbow = utf8({0x1F3F3, 0xFE0F, 0x200D, 0x1F308});
    EXPECT_EQ(clusters(rainbow), (std::vector<std::pair<int, int>>{{0, (int)rainbow.size()}}));
    // A joiner without a sequence after it ends the cluster without it.
    std::string dangling = utf8({0x1F600, 0x200D}) + "a";
    EXPECT_EQ(clusters(dangling), (std::vector<std::pair<int, int>>{{0, 4}}));
    std::string line = utf8({0x1F600}) + " " + family + " " + utf8({0x1F1EF, 0x1F1F5});
    EXPECT_EQ(clusters(line).size(), 3u);
    EXPECT_TRUE(clusters("plain text \xC3\xA9 \xFF").empty());
    EXPECT_EQ(pvs_emoji_next_cluster(nullptr, 5, 0, nullptr, nullptr), 0);
}

// Every fully-qualified emoji of Unicode's test file is exactly one
// cluster, except those whose first character the rules do not know.
TEST(EmojiSequence, EveryFullyQualifiedEmojiIsOneCluster)
{
    std::ifstream in("/usr/share/unicode/emoji/emoji-test.txt");
    if (!in)
        GTEST_SKIP() << "unicode-data is not installed";
    std::string line;
    int checked = 0;
    std::vector<std::string> uncovered;
    while (std::getline(in, line)) {
        size_t semi = line.find(';');
        if (line.empty() || line[0] == '#' || semi == std::string::npos)
            continue;
        if (line.find("; fully-qualified") == std::string::npos)
            continue;
        std::istringstream cps(line.substr(0, semi));
        std::string hex, text;
        while (cps >> hex) {
            char b[4];
            text.append(b, (size_t)pvs_widget_utf8_encode((uint32_t)std::stoul(hex, nullptr, 16), b));
        }
        auto found = clusters(text);
        bool one = found.size() == 1 && found[0].first == 0 && found[0].second == (int)text.size();
        if (!one)
            uncovered.push_back(line.substr(0, semi));
        checked++;
    }
    EXPECT_GT(checked, 3000);
    // Left out by the rules: a text-presentation base (index pointing up,
    // person bouncing ball, victory hand, writing hand) followed directly
    // by a skin tone, without U+FE0F (30 lines); and U+1F7F0, heavy equals
    // sign, outside the emoji-presentation blocks.
    EXPECT_EQ(uncovered.size(), 31u);
    for (const std::string &u : uncovered) {
        std::istringstream parts(u);
        std::string base, second;
        parts >> base >> second;
        bool tone = (base == "261D" || base == "26F9" || base == "270C" || base == "270D") &&
                    second.rfind("1F3F", 0) == 0;
        EXPECT_TRUE(tone || (base == "1F7F0" && second.empty())) << "not one cluster: " << u;
    }
}

} // namespace
