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

// A whole file read up to a bound: exactly the bound is read, one byte more
// is refused with the size seen; what is not a regular file readable by us
// is refused with its cause in words.
TEST(FileRead, WholeFilesUpToTheirBoundWithTheCauseInWords)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "ten.bin", "0123456789");
    testutil::write_text(dir / "empty.bin", "");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "loop.a", dir / "loop.b");
    fs::create_symlink(dir / "loop.b", dir / "loop.a");

    struct Case {
        std::string path;
        uint64_t max;
        PlatOpenRefusal why;
        uint64_t size;
        std::string bytes, words;
    } cases[] = {
        {(dir / "ten.bin").string(), 10, kPlatOpen_Ok, 10, "0123456789", ""},
        {(dir / "ten.bin").string(), 9, kPlatOpen_TooLarge, 10, "", "it is too large"},
        {(dir / "empty.bin").string(), 0, kPlatOpen_Ok, 0, "", ""},
        {(dir / "folder").string(), 10, kPlatOpen_Folder, 0, "", "it is a folder"},
        {(dir / "fifo").string(), 10, kPlatOpen_Special, 0, "", "it is not a regular file (a pipe, socket or device)"},
        {(dir / "missing").string(), 10, kPlatOpen_Missing, 0, "", "no such file"},
        {(dir / "loop.a").string(), 10, kPlatOpen_Unreadable, 0, "",
         "it cannot be read (Too many levels of symbolic links)"},
    };
    for (const Case &c : cases) {
        PlatOpenRefusal why = kPlatOpen_Unreadable;
        uint64_t size = 99;
        uint8_t *bytes = plat_read_regular(c.path.c_str(), c.max, &size, &why);
        const int err = errno;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
        ASSERT_EQ(bytes != nullptr, c.why == kPlatOpen_Ok) << c.path;
        if (bytes) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), size), c.bytes);
            EXPECT_EQ(bytes[size], 0) << "a zero byte after the end";
            free(bytes);
            EXPECT_TRUE(plat_file_opens(c.path.c_str())) << c.path;
            continue;
        }
        EXPECT_EQ(plat_refusal_string(why, err), c.words) << c.path;
        EXPECT_EQ(plat_file_opens(c.path.c_str()), c.why == kPlatOpen_TooLarge) << c.path;
        uint64_t seen = 99;
        EXPECT_EQ(plat_open_bounded(c.path.c_str(), c.max, &seen, &why), nullptr) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(seen, c.size) << c.path;
    }
    std::string text;
    EXPECT_TRUE(plat_read_regular_string((dir / "ten.bin").c_str(), 100, text, nullptr));
    EXPECT_EQ(text, "0123456789");
}

// A file without a size to go by (a kernel file reads as 0 bytes) is read
// to its end, and refused once it passes the bound.
TEST(FileRead, AFileLargerThanItsSizeIsStillBounded)
{
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t size = 0;
    uint8_t *bytes = plat_read_regular("/proc/self/maps", 64, &size, &why);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(why, kPlatOpen_TooLarge);
    EXPECT_EQ(size, 65u);
    bytes = plat_read_regular("/proc/self/maps", 1 << 20, &size, &why);
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(size, 0u);
    free(bytes);
}
