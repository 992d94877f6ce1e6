// Opening a file for reading only when it is a regular file: a folder, a
// FIFO (never waited on) and a device are refused with what they are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/posix/file_read.h"
#include "test_util.h"

namespace fs = std::filesystem;

TEST(FileRead, OnlyRegularFilesOpen)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "file.bin", "abc");
    testutil::write_text(dir / "empty.bin", "");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "file.bin", dir / "link.bin");
    fs::create_symlink(dir / "fifo", dir / "link.fifo");

    struct Case {
        std::string path;
        PlatOpenRefusal why;
    } cases[] = {
        {(dir / "file.bin").string(), kPlatOpen_Ok},   {(dir / "empty.bin").string(), kPlatOpen_Ok},
        {(dir / "link.bin").string(), kPlatOpen_Ok},   {(dir / "folder").string(), kPlatOpen_Folder},
        {(dir / "fifo").string(), kPlatOpen_Special},  {(dir / "link.fifo").string(), kPlatOpen_Special},
        {"/dev/null", kPlatOpen_Special},              {(dir / "missing").string(), kPlatOpen_Missing},
        {(dir / "file.bin/below").string(), kPlatOpen_Missing}, {"", kPlatOpen_Missing},
    };
    for (const Case &c : cases) {
        PlatOpenRefusal why = kPlatOpen_Unreadable;
        FILE *f = plat_open_regular(c.path.c_str(), &why);
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(f != nullptr, c.why == kPlatOpen_Ok) << c.path;
        if (!f)
            continue;
        // The stream reads as a blocking one.
        char buf[8] = {};
        size_t n = fread(buf, 1, sizeof buf, f);
        EXPECT_EQ(std::string(buf, n), c.path.find("empty") == std::string::npos ? "abc" : "") << c.path;
        fclose(f);
    }
    EXPECT_EQ(plat_open_regular((dir / "folder").c_str(), nullptr), nullptr);
}
