// Safe file replacement: the old contents survive every failure, the
// temporary file is always a new file (never written through a link or a
// file already at its name), and a link at the target stays a link while
// the file it leads to is replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/posix/file_replace.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path &p)
{
    auto bytes = testutil::read_file(p);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(FileReplace, ReplacesOrLeavesTheOldFile)
{
    testutil::TempDir dir;
    fs::path p = dir / "f.bin";
    testutil::write_text(p, "old");
    ASSERT_TRUE(plat_replace_file(p.c_str(), "new!", 4));
    EXPECT_EQ(bytes_of(p), "new!");
    EXPECT_FALSE(fs::exists(dir / "f.bin.tmp"));

    // A folder where the temporary file goes makes the write fail.
    fs::create_directory(dir / "f.bin.tmp");
    EXPECT_FALSE(plat_replace_file(p.c_str(), "lost", 4));
    EXPECT_EQ(bytes_of(p), "new!");
    EXPECT_FALSE(plat_replace_file((dir / "missing/x").c_str(), "x", 1));
    EXPECT_FALSE(plat_replace_file("", "x", 1));
}

// Whatever holds the temporary name is never written through: a link to a
// file of the user's elsewhere, a hard link to it, or a leftover of a write
// that stopped. Only the name goes; the user's file keeps every byte.
TEST(FileReplace, NothingAtTheTemporaryNameIsWrittenThrough)
{
    enum class Kind { Link, DanglingLink, HardLink, Leftover };
    const struct {
        const char *name;
        Kind kind;
    } cases[] = {
        {"symbolic link", Kind::Link},
        {"link to nothing", Kind::DanglingLink},
        {"hard link", Kind::HardLink},
        {"leftover", Kind::Leftover},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        fs::create_directories(dir / "elsewhere");
        const fs::path user = dir / "elsewhere" / "user.txt", target = dir / "f.ini", tmp = dir / "f.ini.tmp";
        testutil::write_text(user, "the user's own text\n");
        testutil::write_text(target, "old\n");
        switch (c.kind) {
        case Kind::Link: fs::create_symlink(user, tmp); break;
        case Kind::DanglingLink: fs::create_symlink(dir / "elsewhere" / "none.txt", tmp); break;
        case Kind::HardLink: fs::create_hard_link(user, tmp); break;
        case Kind::Leftover: testutil::write_text(tmp, "half a file"); break;
        }
        ASSERT_TRUE(plat_replace_file(target.c_str(), "new\n", 4));
        EXPECT_EQ(bytes_of(target), "new\n");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
        EXPECT_EQ(bytes_of(user), "the user's own text\n");
        EXPECT_EQ(fs::hard_link_count(user), 1u);
        EXPECT_FALSE(fs::exists(dir / "elsewhere" / "none.txt"));
    }
}

// A target that is a link (a chain of them, relative and absolute, or one
// whose file is not there yet) stays a link; the file at the end of the
// chain gets the new bytes, through a temporary file beside it.
TEST(FileReplace, ALinkAtTheTargetStaysALinkAndItsFileIsReplaced)
{
    testutil::TempDir dir;
    fs::create_directories(dir / "dots" / "deeper");
    const fs::path real = dir / "dots" / "deeper" / "real.ini";
    testutil::write_text(real, "old\n");
    fs::create_symlink("deeper/real.ini", dir / "dots" / "middle.ini"); // relative to its folder
    fs::create_symlink(dir / "dots" / "middle.ini", dir / "f.ini");
    char target[4096];
    ASSERT_TRUE(plat_replace_target((dir / "f.ini").c_str(), target, sizeof target));
    EXPECT_EQ(fs::path(target), dir / "dots" / "deeper" / "real.ini");

    ASSERT_TRUE(plat_replace_file((dir / "f.ini").c_str(), "new\n", 4));
    EXPECT_EQ(fs::read_symlink(dir / "f.ini"), dir / "dots" / "middle.ini");
    EXPECT_EQ(fs::read_symlink(dir / "dots" / "middle.ini"), "deeper/real.ini");
    EXPECT_EQ(bytes_of(real), "new\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dots" / "deeper" / "real.ini.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "f.ini.tmp")));

    // A link whose file is not there yet: the file is made where it leads.
    fs::create_symlink("dots/made.ini", dir / "g.ini");
    ASSERT_TRUE(plat_replace_file((dir / "g.ini").c_str(), "made\n", 5));
    EXPECT_TRUE(fs::is_symlink(dir / "g.ini"));
    EXPECT_EQ(bytes_of(dir / "dots" / "made.ini"), "made\n");

    // A loop of links is refused and changes nothing.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    EXPECT_FALSE(plat_replace_file((dir / "loop-a").c_str(), "x", 1));
    EXPECT_EQ(fs::read_symlink(dir / "loop-a"), "loop-b");
}

// The new file keeps the permissions of the one it replaces (a private file
// stays private); a file with no write permission is what the settings
// writers leave alone.
TEST(FileReplace, PermissionsAreKeptAndReadOnlyIsTold)
{
    testutil::TempDir dir;
    const fs::path p = dir / "private.ini";
    testutil::write_text(p, "old\n");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(plat_replace_file(p.c_str(), "new\n", 4));
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(plat_file_read_only(p.c_str()), 0);

    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(plat_file_read_only(p.c_str()), 1);
    fs::create_symlink(p, dir / "link.ini");
    EXPECT_EQ(plat_file_read_only((dir / "link.ini").c_str()), 1) << "the link's file is what counts";
    EXPECT_EQ(plat_file_read_only((dir / "missing.ini").c_str()), 0);
}

std::string octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%03o", mode);
    return text;
}

// Sets the umask until destruction.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : was_(umask(mask)) {}
    ~ScopedUmask() { umask(was_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t was_;
};

// The mode of the file replaced is the new file's, whatever the umask: the
// temporary file has it from the moment it exists (while it is written),
// and so has the file once it is in place. A shared 0664 file stays 0664
// under umask 022, a private one stays private under umask 0.
TEST(FileReplace, TheModeIsTheReplacedFilesWhateverTheUmask)
{
    const struct {
        mode_t umask, mode;
    } cases[] = {{022, 0664}, {077, 0664}, {022, 0666}, {0, 0600}, {027, 0644}, {077, 0444}};
    for (const auto &c : cases) {
        SCOPED_TRACE("umask " + octal(c.umask) + ", mode " + octal(c.mode));
        testutil::TempDir dir;
        const fs::path p = dir / "settings.ini";
        testutil::write_text(p, "old\n");
        ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
        ScopedUmask mask(c.umask);

        char tmp[4096];
        FILE *f = plat_replace_begin(p.c_str(), tmp, sizeof tmp);
        ASSERT_NE(f, nullptr);
        struct stat st;
        ASSERT_EQ(stat(tmp, &st), 0);
        EXPECT_EQ(octal(st.st_mode & 07777), octal(c.mode)) << "the temporary file";
        fputs("new\n", f);
        ASSERT_TRUE(plat_replace_finish(f, tmp, p.c_str(), 1));
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        EXPECT_EQ(octal(st.st_mode & 07777), octal(c.mode)) << "the file in place";
        EXPECT_EQ(bytes_of(p), "new\n");

        ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
        ASSERT_TRUE(plat_replace_file(p.c_str(), "again\n", 6));
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        EXPECT_EQ(octal(st.st_mode & 07777), octal(c.mode)) << "through plat_replace_file";
    }
}

// A copy kept through a link at path holds the bytes of the file the link
// leads to, and keeps them when that file is replaced.
TEST(FileReplace, AKeptCopyThroughALinkHoldsTheFilesBytes)
{
    testutil::TempDir dir;
    testutil::write_text(dir / "real.sav", "first");
    fs::create_symlink(dir / "real.sav", dir / "link.sav");
    ASSERT_TRUE(plat_keep_copy((dir / "link.sav").c_str(), (dir / "link.sav.bak").c_str()));
    EXPECT_FALSE(fs::is_symlink(dir / "link.sav.bak"));
    ASSERT_TRUE(plat_replace_file((dir / "link.sav").c_str(), "second", 6));
    EXPECT_EQ(bytes_of(dir / "link.sav.bak"), "first");
    EXPECT_EQ(bytes_of(dir / "real.sav"), "second");
}
