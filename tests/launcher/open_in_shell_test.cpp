// The open-in-shell hook: only web addresses and existing folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_input.h"
#include "test_util.h"

namespace {

// The hook takes a plain function, which can carry no state of its own, so record writes to this
// list at namespace scope. It outlives each test, which is why it is emptied again before a check
// counts its entries.
std::vector<std::string> g_opened;

void record(const char *address)
{
    g_opened.push_back(address);
}

class OpenInShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_opened.clear();
        pvs_open_in_shell_record(record);
    }
    void TearDown() override { pvs_open_in_shell_record(nullptr); }
};

TEST_F(OpenInShell, WebAddressesPassOthersAreRefused)
{
    struct Case {
        const char *target;
        bool opened;
    } cases[] = {
        {"https://example.com/mods?id=1", true},
        {"HTTP://example.com", true},
        {"http://", false},
        {"ftp://example.com", false},
        {"javascript:alert(1)", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"/bin/sh", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case &c : cases) {
        g_opened.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(pvs_open_in_shell(c.target), c.opened) << (c.target ? c.target : "(null)");
        std::string err = testing::internal::GetCapturedStderr();
        if (c.opened) {
            ASSERT_EQ(g_opened.size(), 1u);
            EXPECT_EQ(g_opened[0], c.target);
        } else {
            EXPECT_TRUE(g_opened.empty());
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check.
            EXPECT_EQ(err.rfind("[launcher] not opened (not a web address or folder): ", 0), 0u) << err;
        }
    }
}

TEST_F(OpenInShell, ExistingFoldersOpenAsFileAddresses)
{
    testutil::TempDir dir;
    std::filesystem::create_directories(dir / "my mods#1");
    EXPECT_TRUE(pvs_open_in_shell((dir / "my mods#1").c_str()));
    ASSERT_EQ(g_opened.size(), 1u);
    // A space and a "#" in a folder name must be escaped: a bare "#" would start the fragment and
    // cut the path after "my mods".
    EXPECT_EQ(g_opened[0], "file://" + dir.path().string() + "/my%20mods%231");
    g_opened.clear();
    testutil::write_text(dir / "file.txt", "x");
    // Captured only to keep the two refusals out of the test log; the text is not compared.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pvs_open_in_shell((dir / "file.txt").c_str()));
    EXPECT_FALSE(pvs_open_in_shell((dir / "missing").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g_opened.empty());
}

} // namespace
