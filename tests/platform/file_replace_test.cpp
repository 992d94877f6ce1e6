// Safe file replacement: the old contents survive every failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/posix/file_replace.h"
#include "test_util.h"

namespace fs = std::filesystem;

TEST(FileReplace, ReplacesOrLeavesTheOldFile)
{
    testutil::TempDir dir;
    fs::path p = dir / "f.bin";
    testutil::write_text(p, "old");
    ASSERT_TRUE(plat_replace_file(p.c_str(), "new!", 4));
    auto bytes = testutil::read_file(p);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new!");
    EXPECT_FALSE(fs::exists(dir / "f.bin.tmp"));

    // A folder where the temporary file goes makes the write fail.
    fs::create_directory(dir / "f.bin.tmp");
    EXPECT_FALSE(plat_replace_file(p.c_str(), "lost", 4));
    bytes = testutil::read_file(p);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new!");
    EXPECT_FALSE(plat_replace_file((dir / "missing/x").c_str(), "x", 1));
    EXPECT_FALSE(plat_replace_file("", "x", 1));
}
