// ZIP reading: archives made by the system's zip tool and by python's
// zipfile extract exactly as unzip does; archives built here probe every
// bound and refusal, and a refused archive writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/hash/hash.h"
#include "mods/archive/zip_reader.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

void put16(std::vector<uint8_t> &v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// A stored entry as the archive will describe it; the central record may
// claim other sizes, flags or methods than the data has.
struct Item {
    std::string name;
    std::string data;
    uint16_t flags = 0;
    uint16_t method = 0;
    int64_t claimed_size = -1; // both sizes in the central record
    int64_t crc = -1;
    int64_t compressed = -1; // the compressed size alone
};

// Writes local records, the central directory and the end record.
std::vector<uint8_t> build(const std::vector<Item> &items, const std::string &comment = "",
                           int64_t dir_offset_override = -1)
{
    std::vector<uint8_t> z, central;
    for (const Item &it : items) {
        uint32_t offset = uint32_t(z.size());
        uint32_t crc = it.crc >= 0 ? uint32_t(it.crc) : crc32_buffer(it.data.data(), it.data.size());
        uint32_t size = it.claimed_size >= 0 ? uint32_t(it.claimed_size) : uint32_t(it.data.size());
        put32(z, 0x04034B50);
        put16(z, 20);
        put16(z, it.flags);
        put16(z, it.method);
        put32(z, 0);
        put32(z, 0xDEADBEEF); // the local CRC and sizes are never used
        put32(z, 0xFFFFFFFF);
        put32(z, 0xFFFFFFFF);
        put16(z, uint16_t(it.name.size()));
        put16(z, 0);
        z.insert(z.end(), it.name.begin(), it.name.end());
        z.insert(z.end(), it.data.begin(), it.data.end());

        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, it.flags);
        put16(central, it.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, it.compressed >= 0 ? uint32_t(it.compressed) : size);
        put32(central, size);
        put16(central, uint16_t(it.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.insert(central.end(), it.name.begin(), it.name.end());
    }
    uint32_t dir_offset = dir_offset_override >= 0 ? uint32_t(dir_offset_override) : uint32_t(z.size());
    z.insert(z.end(), central.begin(), central.end());
    put32(z, 0x06054B50);
    put16(z, 0);
    put16(z, 0);
    put16(z, uint16_t(items.size()));
    put16(z, uint16_t(items.size()));
    put32(z, uint32_t(central.size()));
    put32(z, dir_offset);
    put16(z, uint16_t(comment.size()));
    z.insert(z.end(), comment.begin(), comment.end());
    return z;
}

std::string read_error(const std::vector<uint8_t> &z)
{
    std::vector<ZipEntry> entries;
    std::string error;
    return zip_read_central_directory(z, entries, &error) ? "" : error;
}

class Zip : public ::testing::Test {
protected:
    testutil::TempDir dir;

    // Reads and extracts; returns the first error or "".
    std::string install(const std::vector<uint8_t> &z, const std::string &target = "out")
    {
        std::vector<ZipEntry> entries;
        std::string error;
        if (!zip_read_central_directory(z, entries, &error))
            return error;
        return zip_extract_to_directory(z, entries, (dir / target).string(), &error) ? "" : error;
    }

    // Every file of a folder, relative name to bytes.
    static std::map<std::string, std::vector<uint8_t>> files_of(const fs::path &root)
    {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                out[fs::relative(e.path(), root).generic_string()] = testutil::read_file(e.path());
        return out;
    }

    // What unzip -p gives for each file entry of the archive.
    std::map<std::string, std::vector<uint8_t>> unzip_files(const fs::path &archive)
    {
        std::map<std::string, std::vector<uint8_t>> out;
        auto list = testutil::run_process({"unzip", "-Z1", archive.string()});
        std::string line;
        for (char c : list.out + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (!line.empty() && line.back() != '/') {
                auto p = testutil::run_process({"unzip", "-p", archive.string(), line});
                out[line] = std::vector<uint8_t>(p.out.begin(), p.out.end());
            }
            line.clear();
        }
        return out;
    }
};

TEST_F(Zip, ArchivesFromRealToolsExtractLikeUnzip)
{
    fs::create_directories(dir / "src" / "sub" / "deeper");
    testutil::write_text(dir / "src" / "manifest.toml", "id = \"x\"\n");
    std::string big;
    for (int i = 0; i < 20000; i++)
        big += "line " + std::to_string(i * 7919 % 1000) + "\n";
    testutil::write_text(dir / "src" / "sub" / "big.txt", big);
    testutil::write_text(dir / "src" / "sub" / "deeper" / "empty.bin", "");
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = uint8_t((i * 2654435761u) >> 13);
    testutil::write_file(dir / "src" / "noise.bin", noise.data(), noise.size());

    // zip -r with folder entries; zip writing to a pipe (data descriptors);
    // zip reading a file from standard input (unknown local sizes).
    ASSERT_EQ(testutil::run_process({"zip", "-q", "-r", (dir / "r.zip").string(), "."}, "", {}, dir / "src").exit_code,
              0);
    auto piped = testutil::run_process({"zip", "-q", "-r", "-", "."}, "", {}, dir / "src");
    ASSERT_EQ(piped.exit_code, 0);
    testutil::write_file(dir / "pipe.zip", piped.out.data(), piped.out.size());
    auto from_stdin = testutil::run_process({"zip", "-q", (dir / "stdin.zip").string(), "-"}, big);
    ASSERT_EQ(from_stdin.exit_code, 0);
    // python's zipfile, stored and deflate.
    const char *py = R"PY(
import sys, zipfile, os
src, out = sys.argv[1], sys.argv[2]
for name, method in (("py_stored.zip", zipfile.ZIP_STORED), ("py_deflate.zip", zipfile.ZIP_DEFLATED)):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as z:
        for root, dirs, files in os.walk(src):
            for f in sorted(files):
                p = os.path.join(root, f)
                z.write(p, os.path.relpath(p, src))
)PY";
    ASSERT_EQ(testutil::run_process({"python3", "-c", py, (dir / "src").string(), dir.path().string()}).exit_code, 0);

    for (const char *name : {"r.zip", "pipe.zip", "stdin.zip", "py_stored.zip", "py_deflate.zip"}) {
        auto z = testutil::read_file(dir / name);
        std::string target = std::string("x_") + name;
        ASSERT_EQ(install(z, target), "") << name;
        auto got = files_of(dir / target);
        EXPECT_EQ(got, unzip_files(dir / name)) << name;
        EXPECT_FALSE(got.empty()) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "x_r.zip" / "sub" / "deeper")) << "folder entries";
    EXPECT_EQ(testutil::read_file(dir / "x_stdin.zip" / "-").size(), big.size());
}

TEST_F(Zip, EncryptedAndBzip2EntriesAreRefused)
{
    testutil::write_text(dir / "a.txt", std::string(3000, 'a'));
    ASSERT_EQ(testutil::run_process({"zip", "-q", "-P", "secret", "enc.zip", "a.txt"}, "", {}, dir.path()).exit_code, 0);
    EXPECT_EQ(read_error(testutil::read_file(dir / "enc.zip")), "encrypted ZIP entries are not supported");
    auto bz = testutil::run_process({"zip", "-q", "-Z", "bzip2", "bz.zip", "a.txt"}, "", {}, dir.path());
    ASSERT_EQ(bz.exit_code, 0) << bz.err;
    EXPECT_EQ(read_error(testutil::read_file(dir / "bz.zip")), "ZIP compression method is not supported");
    // Both at once: encryption is reported first.
    EXPECT_EQ(read_error(build({{"a", "x", 1, 12}})), "encrypted ZIP entries are not supported");
}

TEST_F(Zip, EndRecordAndDirectoryBounds)
{
    auto empty = build({});
    ASSERT_EQ(empty.size(), 22u);
    std::vector<ZipEntry> entries;
    EXPECT_TRUE(zip_read_central_directory(empty, entries, nullptr));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(read_error(std::vector<uint8_t>(empty.begin(), empty.end() - 1)), "not a ZIP archive");
    EXPECT_EQ(read_error(std::vector<uint8_t>(100, 0)), "ZIP end record is missing");

    EXPECT_EQ(read_error(build({{"a", "x"}}, std::string(65535, 'c'))), "");
    // A longer comment is not in the window (the count field can only hold
    // 65,535, so the extra byte is appended behind it).
    auto far = build({{"a", "x"}}, std::string(65535, 'c'));
    far.push_back('c');
    EXPECT_EQ(read_error(far), "ZIP end record is missing");

    std::vector<Item> many(4096);
    for (size_t i = 0; i < many.size(); i++)
        many[i] = {"f" + std::to_string(i), ""};
    EXPECT_EQ(read_error(build(many)), "");
    many.push_back({"one_more", ""});
    EXPECT_EQ(read_error(build(many)), "ZIP archive has more than 4096 entries");

    // A directory offset that wraps a 32-bit sum past the end.
    EXPECT_EQ(read_error(build({{"a", "x"}}, "", 0xFFFFFFF0u)), "ZIP central directory is invalid");
    // Records that run past the end of the file.
    auto cut = build({{"name", "x"}});
    cut[cut.size() - 22 + 16] += 8; // directory starts 8 bytes late: a short record
    EXPECT_NE(read_error(cut), "");
}

TEST_F(Zip, ExpandedSizeLimitIsCheckedBeforeAnythingIsWritten)
{
    const int64_t half = 134217728; // 128 MiB
    EXPECT_EQ(read_error(build({{"a", "", 0, 0, half}, {"b", "", 0, 0, half}})), "");
    auto over = build({{"a", "", 0, 0, half}, {"b", "", 0, 0, half + 1}});
    EXPECT_EQ(install(over), "expanded archive exceeds the size limit");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(Zip, UnsafeNamesAreRefusedWithTheirName)
{
    // The message quotes the name with '/' for '\\', control bytes as
    // \xNN, and at most 512 bytes of it.
    const struct {
        std::string name, shown;
    } refused[] = {
        {"d:file", "d:file"}, {"/abs", "/abs"}, {"\\abs", "/abs"}, {"../x", "../x"}, {"a/../../x", "a/../../x"},
        {"a/..", "a/.."}, {"a/b/..", "a/b/.."}, {"a/.", "a/."}, {"a\\..\\..\\x", "a/../../x"},
        {std::string(513, 'n'), std::string(512, 'n') + "..."}, {std::string("a\x01" "b"), "a\\x01b"},
        {std::string("a\0b", 3), "a\\x00b"}, {"/", "/"},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(install(build({{"ok.txt", "fine"}, {c.name, "x"}})), "unsafe ZIP path: " + c.shown) << c.shown;
        EXPECT_FALSE(fs::exists(dir / "out")) << "nothing written before the refusal";
    }
    for (std::string name : std::vector<std::string>{"a/../b", "./a", std::string(512, 'n'), std::string(512, 'n') + "/"})
        EXPECT_TRUE(zip_entry_path_is_safe(name.back() == '/' ? name.substr(0, name.size() - 1) : name)) << name;
    EXPECT_EQ(install(build({{"a/../b", "moved"}, {"dir\\sub\\file.txt", "deep"}, {"dir\\", ""}})), "");
    EXPECT_EQ(testutil::read_text(dir / "out" / "b"), "moved");
    EXPECT_EQ(testutil::read_text(dir / "out" / "dir" / "sub" / "file.txt"), "deep");
}

TEST_F(Zip, EntryDataChecks)
{
    EXPECT_EQ(install(build({{"s", "abcd", 0, 0, 3, -1, 4}})), "stored ZIP entry has inconsistent size");
    EXPECT_EQ(install(build({{"s", "abcd", 0, 0, -1, 1234}}), "b"), "ZIP entry checksum failed: s");
    EXPECT_EQ(install(build({{"s", "not deflate", 0, 8}}), "c"), "cannot inflate ZIP entry: s");
    // A local header offset out of the archive, and data running past it.
    auto z = build({{"s", "abcd"}});
    z[z.size() - 22 - 1 - 4] = 0xF0; // high byte of the local offset
    EXPECT_EQ(install(z, "d"), "ZIP local entry is invalid");
    EXPECT_EQ(install(build({{"s", "abcd", 0, 0, -1, -1, 0x7FFFFFFF}}), "e"), "ZIP entry payload is invalid");
    // An empty stored file is created empty; a repeated name overwrites.
    EXPECT_EQ(install(build({{"e", ""}, {"r", "first"}, {"r", "second"}}), "f"), "");
    EXPECT_TRUE(fs::is_regular_file(dir / "f" / "e"));
    EXPECT_EQ(fs::file_size(dir / "f" / "e"), 0u);
    EXPECT_EQ(testutil::read_text(dir / "f" / "r"), "second");
}

TEST_F(Zip, ArchiveFileSizeLimit)
{
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(package_read_archive_file((dir / "missing.zip").string(), out, &error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.zip").string());
    // Sparse files: exactly 256 MiB is read, one byte more is refused.
    { std::ofstream(dir / "max.zip"); }
    fs::resize_file(dir / "max.zip", 268435456);
    EXPECT_TRUE(package_read_archive_file((dir / "max.zip").string(), out, &error)) << error;
    EXPECT_EQ(out.size(), 268435456u);
    out.clear();
    out.shrink_to_fit();
    fs::resize_file(dir / "max.zip", 268435457);
    EXPECT_FALSE(package_read_archive_file((dir / "max.zip").string(), out, &error));
    EXPECT_EQ(error, "archive is too large");
}

} // namespace
