// ROM identification: hashes, header description, verdict messages,
// archives made by the real tools, rom.cfg and the choice at start.
#include "platform/posix/exe_paths.h"
#include "host_test_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include "host/rom/rom.h"
}

namespace fs = std::filesystem;
using testutil::TempDir;

namespace {

// The hash tools print the digest, blanks and then the file name; only the part before the first
// blank or newline is kept. Text with neither comes back whole, since npos as a length means "to
// the end".
std::string trim_output(const std::string &s) { return s.substr(0, s.find_first_of(" \n")); }

// Gets a reference digest from a system tool, so the hashes under test are checked against an
// independent implementation. A failure is reported with EXPECT because ASSERT can't be used in a
// function that returns a value.
std::string tool_hash(const char *tool, const fs::path &p)
{
    auto r = testutil::run_process({tool, p.string()});
    EXPECT_EQ(r.exit_code, 0) << tool;
    return trim_output(r.out);
}

using hosttest::zlib_crc;

// A LoROM image whose header at 0x7FC0 has a valid checksum.
std::vector<uint8_t> make_image(size_t size, const char *title = "QUORVEX TEST", uint8_t region = 1,
                                uint8_t version = 2, bool fix_checksum = true)
{
    // `size` must be at least 0x7FFE, since the header bytes up to 0x7FC0 + 61 are written without
    // a bounds check. The title must fit its 21-byte field, or it runs into the fields after it.
    std::vector<uint8_t> img(size);
    for (size_t i = 0; i < size; i++)
        img[i] = (uint8_t)(i * 7 + (i >> 8));
    uint8_t *h = img.data() + 0x7FC0;
    // The field is filled with blanks first and the title copied without its terminator, so a
    // short title ends up padded with spaces.
    memset(h, ' ', 21);
    memcpy(h, title, strlen(title));
    h[21] = 0x20;
    h[25] = region;
    h[27] = version;
    // While the sum is taken, the complement holds FF FF and the checksum 00 00, which together
    // add 510. The final values add 510 too, because a byte and its complement make 255: a sum of
    // 0x1234 is stored as CB ED 34 12. Filling them in therefore leaves the total, and the
    // checksum, correct.
    h[28] = 0xFF, h[29] = 0xFF, h[30] = 0, h[31] = 0;
    // The reset vector, low byte first: 0x8000, where the ROM half of a LoROM bank begins.
    h[60] = 0x00, h[61] = 0x80;
    if (fix_checksum) {
        uint16_t sum = rom_computed_checksum(img.data(), img.size());
        h[30] = (uint8_t)sum, h[31] = (uint8_t)(sum >> 8);
        h[28] = (uint8_t)~sum, h[29] = (uint8_t)(~sum >> 8);
    }
    return img;
}

class RomTest : public ::testing::Test {
protected:
    // The path is held in a member, not a local, so the pointer handed over here stays valid until
    // TearDown clears the override.
    void SetUp() override
    {
        // rom.cfg lives beside the executable: pretend it is in this folder.
        exe_ = (dir_.path() / "game").string();
        desktop_set_module_path_override(exe_.c_str());
    }
    // The override belongs to no object, so without this call it would outlast the test and refer
    // to a folder that is gone.
    void TearDown() override
    {
        desktop_set_module_path_override(nullptr);
    }
    std::string exe_;
    // Declared before `cd_`, which needs its path. Destruction runs in reverse, so `cd_` goes
    // first and the folder is removed after it.
    TempDir dir_;
    testutil::ChangeDir cd_{dir_.path()};
};

TEST_F(RomTest, HashesMatchTheToolsWithAndWithoutCopierHeader)
{
    for (const char *name : {"lorom_basic", "hirom_basic"}) {
        fs::path rom = testutil::rom_path(name);
        auto bytes = testutil::read_file(rom);
        // A copy of the ROM behind 512 filler bytes, standing in for a copier header.
        std::vector<uint8_t> headered(512 + bytes.size(), 0xAA);
        memcpy(headered.data() + 512, bytes.data(), bytes.size());
        testutil::write_file("headered.smc", headered.data(), headered.size());
        // The digest is taken from the plain ROM and expected of both files, so the second passes
        // only if its first 512 bytes are left out of the hash.
        const std::string sha256 = tool_hash("sha256sum", rom);
        for (const fs::path &p : {rom, fs::path("headered.smc")}) {
            RomVerdict v;
            char text[1536];
            EXPECT_EQ(rom_verify_file(p.c_str(), nullptr, 0, sha256.c_str(), "Quorvex", "", &v, text, sizeof text), 0);
            EXPECT_EQ(v.sha256, sha256);
            EXPECT_EQ(v.sha1, tool_hash("sha1sum", rom));
            EXPECT_EQ(v.crc32, zlib_crc(rom, 0));
            // With no catalogue there is no entry to point to, even for the expected dump.
            EXPECT_EQ(v.catalog_index, -1);
            EXPECT_STREQ(text, "");
        }
        // Checks the fixture itself: past the 512 added bytes, the copy has the same CRC as the
        // ROM.
        EXPECT_EQ(zlib_crc("headered.smc", 512), zlib_crc(rom, 0));
    }
}

TEST_F(RomTest, ArchivesMadeByTheRealToolsAreRecognised)
{
    fs::path rom = testutil::rom_path("lorom_basic");
    fs::copy_file(rom, "game.sfc");
    ASSERT_EQ(testutil::run_process({"zip", "-q", "game.zip", "game.sfc"}).exit_code, 0);
    // -k keeps game.sfc, which gzip would otherwise delete before 7z needs it.
    ASSERT_EQ(testutil::run_process({"gzip", "-k", "game.sfc"}).exit_code, 0);
    ASSERT_EQ(testutil::run_process({"7z", "a", "-bd", "game.7z", "game.sfc"}).exit_code, 0);
    const struct { const char *file, *kind; } cases[] = {{"game.zip", "ZIP"}, {"game.sfc.gz", "gzip"}, {"game.7z", "7-Zip"}};
    // Has the length of a SHA-256 digest but isn't that of these files, so none can be accepted as
    // the expected dump.
    const std::string expected(64, 'a');
    for (const auto &c : cases) {
        RomVerdict v;
        char text[1536];
        // With a game name the message is the longer one. "Help." is passed in but is not part of
        // the expected text, so an archive's message leaves the help out.
        EXPECT_EQ(rom_verify_file(c.file, nullptr, 0, expected.c_str(), "Quorvex", "Help.", &v, text, sizeof text), 3)
            << c.file;
        EXPECT_STREQ(v.archive_kind, c.kind);
        EXPECT_EQ(std::string(text), std::string("This is a ") + c.kind +
                                         " archive, not a ROM. Extract it first, then select the .sfc or .smc file that was inside.");
        // A null game name selects the short wording.
        EXPECT_EQ(rom_verify_file(c.file, nullptr, 0, expected.c_str(), nullptr, nullptr, &v, text, sizeof text), 3);
        EXPECT_EQ(std::string(text), std::string("This is a ") + c.kind + " archive: extract the ROM from it first.");
    }
    // An archive that matches a catalogue entry by its hashes is that entry.
    RomVerdict v;
    // Run once with no catalogue to learn the digests of the ZIP file itself, from which the entry
    // below is built. A null text buffer of size 0 is accepted when no message is wanted.
    EXPECT_EQ(rom_verify_file("game.zip", nullptr, 0, expected.c_str(), nullptr, nullptr, &v, nullptr, 0), 3);
    RomCatalogEntry cat[1] = {{"Zipped set", v.sha256, v.sha1, v.crc32, nullptr}};
    // The catalogue match takes precedence over the archive check: the result is 1, a known dump
    // other than the expected one, and not 3, and archive_kind is null.
    EXPECT_EQ(rom_verify_file("game.zip", cat, 1, expected.c_str(), nullptr, nullptr, &v, nullptr, 0), 1);
    EXPECT_EQ(v.archive_kind, nullptr);
    EXPECT_EQ(v.catalog_index, 0);
}

// The numbers returned are 0 for an accepted file, 1 for a known but different dump, 2 for an
// unknown one, 3 for an archive and 4 for a file that can't be used. Most cases are run with a
// game name and again with null, since each has its own wording.
TEST_F(RomTest, MessageForEveryStatus)
{
    auto good = make_image(0x8000);
    RomVerdict v;
    // No digest is expected here; the call serves only to fill `v` with the hashes of the image.
    rom_verify_buffer(good.data(), good.size(), nullptr, 0, nullptr, nullptr, nullptr, &v, nullptr, 0);
    // Copied into a string because later calls write other digests to `v`.
    const std::string mine = v.sha256;
    const std::string expected(64, 'e');
    // The first entry has the expected digest, so its name appears in messages as the ROM to
    // select. The second describes the image built above, and the third has only a CRC that the
    // image doesn't share.
    RomCatalogEntry cat[3] = {
        {"Quorvex (USA)", expected.c_str(), nullptr, nullptr, nullptr},
        {"Quorvex (Japan)", mine.c_str(), v.sha1, v.crc32, "The Japanese release will not work."},
        {"", nullptr, nullptr, "DEADBEEF", nullptr},
    };
    char text[1536];
    const std::string want = "Quorvex (USA) (SHA-256 " + expected + ")";

    // The long message is put together in a fixed order: what the file is, what is needed, the
    // note of the matched entry, then the help text.
    EXPECT_EQ(rom_verify_buffer(good.data(), good.size(), cat, 3, expected.c_str(), "Quorvex", "See the manual.", &v, text,
                                sizeof text), 1);
    EXPECT_EQ(std::string(text), "This is Quorvex (Japan). Quorvex needs " + want +
                                     ". The Japanese release will not work. See the manual.");
    // The short wording leaves out both the entry's note and the help text.
    EXPECT_EQ(rom_verify_buffer(good.data(), good.size(), cat, 3, expected.c_str(), nullptr, "ignored", &v, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), "Wrong ROM: this is Quorvex (Japan). Select " + want + ".");

    // A count of 1 hides the image's own entry, so the same bytes are now unknown. An empty game
    // name still selects the long wording, with "This game" in place of the name; only null gives
    // the short one.
    EXPECT_EQ(rom_verify_buffer(good.data(), good.size(), cat, 1, expected.c_str(), "", "", &v, text, sizeof text), 2);
    EXPECT_EQ(std::string(text), "Its header reads \"QUORVEX TEST\" v1.2 (North America). This file does not match any known dump (its SHA-256 is " +
                                     mine + "). It may be another revision or region, a hack, a translation or a bad dump. This game needs " +
                                     want + ".");
    auto patched = good;
    // One flipped bit outside the header changes the digest and moves the byte sum by 1. The title
    // stays readable while the stored checksum no longer agrees.
    patched[100] ^= 1;
    EXPECT_EQ(rom_verify_buffer(patched.data(), patched.size(), nullptr, 0, expected.c_str(), nullptr, nullptr, &v, text, sizeof text), 2);
    EXPECT_EQ(std::string(text), "Not a known dump (header \"QUORVEX TEST\" v1.2, North America, checksum mismatch). Select the original ROM (SHA-256 " +
                                     expected + ").");
    // 4096 bytes end before 0x7FC0, so there is no header to describe and the message opens with
    // its second sentence.
    std::vector<uint8_t> junk(4096, 0);
    EXPECT_EQ(rom_verify_buffer(junk.data(), junk.size(), nullptr, 0, expected.c_str(), "Quorvex", nullptr, &v, text, sizeof text), 2);
    EXPECT_EQ(std::string(text).rfind("This file does not match", 0), 0u);

    // A size of zero is reported as empty even though the pointer is valid.
    EXPECT_EQ(rom_verify_buffer(good.data(), 0, cat, 3, expected.c_str(), "Quorvex", nullptr, &v, text, sizeof text), 4);
    EXPECT_STREQ(text, "This file is empty.");
    EXPECT_EQ(rom_verify_buffer(good.data(), 0, cat, 3, expected.c_str(), nullptr, nullptr, &v, text, sizeof text), 4);
    EXPECT_STREQ(text, "Cannot read this file (it is empty).");
    EXPECT_EQ(rom_verify_file("nothing.sfc", cat, 3, expected.c_str(), "Quorvex", nullptr, &v, text, sizeof text), 4);
    EXPECT_STREQ(text, "This file could not be read. It may have been moved or deleted.");
    EXPECT_EQ(rom_verify_file("nothing.sfc", cat, 3, expected.c_str(), nullptr, nullptr, &v, text, sizeof text), 4);
    EXPECT_STREQ(text, "Cannot read this file.");
    // A folder and a FIFO are said to be what they are; the FIFO is never
    // waited on.
    fs::create_directory("folder.sfc");
    // A plain open of a FIFO for reading blocks until something opens it for writing, so code that
    // opened this one without a check would hang the test.
    ASSERT_EQ(mkfifo("pipe.sfc", 0600), 0);
    struct Special {
        const char *path, *named, *bare;
    } specials[] = {
        {"folder.sfc", "This is a folder, not a ROM file.", "Cannot read this file (it is a folder)."},
        {"pipe.sfc", "This is not a regular file (it is a pipe, socket or device), so it cannot be a ROM.",
         "Cannot read this file (it is not a regular file)."},
    };
    for (const Special &sp : specials) {
        EXPECT_EQ(rom_verify_file(sp.path, cat, 3, expected.c_str(), "Quorvex", nullptr, &v, text, sizeof text), 4);
        EXPECT_STREQ(text, sp.named);
        EXPECT_EQ(rom_verify_file(sp.path, cat, 3, expected.c_str(), nullptr, nullptr, &v, text, sizeof text), 4);
        EXPECT_STREQ(text, sp.bare);
    }
    // The comma operator creates the file before its name reaches resize_file, which needs an
    // existing file. The new size is one byte over the limit, the smallest that must be refused.
    fs::resize_file((testutil::write_text("big.sfc", "x"), "big.sfc"), ROM_MAX_FILE_SIZE + 1);
    EXPECT_EQ(rom_verify_file("big.sfc", cat, 3, expected.c_str(), "Quorvex", nullptr, &v, text, sizeof text), 4);
    EXPECT_STREQ(text, "This file is too large to be a ROM.");

    // The expected dump itself, and no identity at all, are accepted.
    EXPECT_EQ(rom_verify_buffer(good.data(), good.size(), cat, 3, mine.c_str(), "Quorvex", "h", &v, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // Without an expected digest there is nothing to verify, so even a missing file gives 0.
    // rom_resolve has to turn away unusable files by itself in that case.
    EXPECT_EQ(rom_verify_file("nothing.sfc", cat, 3, nullptr, "Quorvex", nullptr, &v, text, sizeof text), 0);
    EXPECT_EQ(v.catalog_index, -1);

    // Indexed by status. Status 0 has no caption to check, so the loop starts at 1.
    const char *captions[] = {nullptr, "Wrong ROM", "ROM not recognized", "Archive, not a ROM", "ROM unreadable"};
    for (int s = 1; s <= 4; s++)
        EXPECT_STREQ(rom_verdict_caption(s), captions[s]);
}

TEST_F(RomTest, CatalogueEntryWithTheExpectedDigestWins)
{
    auto img = make_image(0x8000);
    RomVerdict v;
    rom_verify_buffer(img.data(), img.size(), nullptr, 0, nullptr, nullptr, nullptr, &v, nullptr, 0);
    // The upper-case copy is used as the expected digest and in the catalogue, while the computed
    // one stays as it is, so a match shows that letter case is ignored.
    std::string sha = v.sha256, upper = sha;
    for (char &c : upper)
        c = (char)toupper(c);
    // Both entries match the image, the first by SHA-1 alone and the second by the expected
    // SHA-256. Taking the first match would give index 0 in both calls below.
    RomCatalogEntry cat[2] = {{"First", nullptr, v.sha1, nullptr, nullptr}, {"Second", upper.c_str(), nullptr, nullptr, nullptr}};
    EXPECT_EQ(rom_verify_buffer(img.data(), img.size(), cat, 2, upper.c_str(), nullptr, nullptr, &v, nullptr, 0), 0);
    EXPECT_EQ(v.catalog_index, 1);
    // With no expected digest neither entry is preferred, and the first match in catalogue order
    // is taken.
    EXPECT_EQ(rom_verify_buffer(img.data(), img.size(), cat, 2, nullptr, nullptr, nullptr, &v, nullptr, 0), 0);
    EXPECT_EQ(v.catalog_index, 0);
    EXPECT_EQ(rom_catalog_find_sha256(cat, 2, sha.c_str()), 1);
    // A null catalogue is treated as having no entries, whatever count comes with it.
    EXPECT_EQ(rom_catalog_find_sha256(nullptr, 2, sha.c_str()), -1);
    RomCatalogEntry empty = {"x", "", nullptr, nullptr, nullptr};
    EXPECT_FALSE(rom_catalog_entry_matches(&empty, sha.c_str(), v.sha1, v.crc32));
    RomCatalogEntry crc_only = {"x", nullptr, nullptr, "deadbeef", nullptr};
    // Fields left null are skipped, so an entry with only a CRC matches on that alone, again
    // whatever the case of the letters.
    EXPECT_TRUE(rom_catalog_entry_matches(&crc_only, "a", "b", "DEADBEEF"));
}

TEST_F(RomTest, HeaderScoringAndDescription)
{
    auto img = make_image(0x10000);
    EXPECT_EQ(rom_header_score(img.data(), img.size(), 0x7FC0), 9);
    // An offset beyond the end of the image scores -1 and is not read. Here the image is 64 KiB
    // and the offset lies past 4 MiB.
    EXPECT_EQ(rom_header_score(img.data(), img.size(), 0x40FFC0), -1);
    char text[256];
    ASSERT_TRUE(rom_describe_buffer(img.data(), img.size(), text, sizeof text));
    EXPECT_STREQ(text, "Its header reads \"QUORVEX TEST\" v1.2 (North America).");
    // A half-width katakana byte counts as printable but shows as a blank;
    // quotes become blanks too; an unknown region is left out.
    auto odd = make_image(0x8000, "AB\xB1\"CD", 40, 0);
    // The flag selects the wording: true gives the short form used inside a longer message, false
    // a full sentence.
    ASSERT_TRUE(rom_describe_header(odd.data(), odd.size(), true, text, sizeof text));
    EXPECT_STREQ(text, "header \"AB  CD\" v1.0");
    ASSERT_TRUE(rom_describe_header(odd.data(), odd.size(), false, text, sizeof text));
    EXPECT_STREQ(text, "Its header reads \"AB  CD\" v1.0.");
    std::vector<uint8_t> zeros(0x10000, 0);
    // Zeros at the places where a header may lie are not taken for one, so there is nothing to
    // describe.
    EXPECT_FALSE(rom_describe_buffer(zeros.data(), zeros.size(), text, sizeof text));
    // HiROM header with a map mode of 0x21 at 0xFFC0.
    std::vector<uint8_t> hi(0x10000, 0);
    memcpy(hi.data() + 0xFFC0, "HIROM GAME           ", 21);
    hi[0xFFC0 + 21] = 0x21;
    // Only the high byte of the reset vector needs setting; the low byte is already 0, which gives
    // 0x8000.
    hi[0xFFC0 + 61] = 0x80;
    EXPECT_EQ(rom_header_score(hi.data(), hi.size(), 0xFFC0), 5);
    // The complement is now FFFF and the checksum 0000. They agree with each other, which raises
    // the score from 5 to 9, but not with the real byte sum, so the description below still says
    // "checksum mismatch". The score looks at the pair alone.
    hi[0xFFC0 + 28] = 0xFF, hi[0xFFC0 + 29] = 0xFF;
    EXPECT_EQ(rom_header_score(hi.data(), hi.size(), 0xFFC0), 9);
    ASSERT_TRUE(rom_describe_header(hi.data(), hi.size(), true, text, sizeof text));
    EXPECT_STREQ(text, "header \"HIROM GAME\" v1.0, Japan, checksum mismatch");
}

TEST_F(RomTest, ComputedChecksumMirrorsTheRemainder)
{
    std::vector<uint8_t> img(3 << 20);
    for (size_t i = 0; i < img.size(); i++)
        img[i] = (uint8_t)(i ^ (i >> 11));
    // The last 1 MiB of a 3 MiB image counts twice, as if repeated to fill 4 MiB. At most that is
    // 4 Mi bytes of 255, about 1.07 billion, so 32 bits hold the sum before it is cut to 16.
    uint32_t sum = 0;
    for (size_t i = 0; i < (2u << 20); i++)
        sum += img[i];
    for (size_t i = 2u << 20; i < img.size(); i++)
        sum += 2u * img[i];
    EXPECT_EQ(rom_computed_checksum(img.data(), img.size()), (uint16_t)sum);
    uint8_t one = 9;
    EXPECT_EQ(rom_computed_checksum(&one, 1), 9);
}

TEST_F(RomTest, BoundedAppend)
{
    // Twelve bytes hold 11 characters and the terminator. With "abc" there, 8 of the 13 new
    // characters fit, "d" to "k"; the 13 returned is the full length of the piece, not the part
    // that was stored.
    char buf[12] = "abc";
    EXPECT_EQ(rom_text_appendf(buf, sizeof buf, "%s", "defghijklmnop"), 13);
    EXPECT_STREQ(buf, "abcdefghijk");
    // A full buffer is left as it is, still terminated.
    EXPECT_EQ(rom_text_appendf(buf, sizeof buf, "x"), 11);
    EXPECT_STREQ(buf, "abcdefghijk");
}

TEST_F(RomTest, IdentityParse)
{
    uint8_t d[32];
    uint32_t crc = 0;
    // 64 hex digits in mixed case, two for each of the 32 bytes: digits 2 and 3 give d[1], and the
    // last two give d[31].
    std::string sha = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
    EXPECT_TRUE(rom_identity_parse(sha.c_str(), "1234abCD", d, &crc));
    EXPECT_EQ(d[1], 0x11);
    EXPECT_EQ(d[31], 0xFF);
    EXPECT_EQ(crc, 0x1234ABCDu);
    // Three ways to be refused: one digit short, a character that is not hex, and a null digest.
    EXPECT_FALSE(rom_identity_parse(sha.substr(1).c_str(), "1234abcd", d, &crc));
    EXPECT_FALSE(rom_identity_parse(sha.c_str(), "1234abcg", d, &crc));
    EXPECT_FALSE(rom_identity_parse(nullptr, "1234abcd", d, &crc));
    EXPECT_FALSE(desktop_rom_identity(d, &crc));
}

TEST_F(RomTest, RomCfgReadAndWrite)
{
    char buf[64];
    // A failed read still sets the buffer to an empty string, so a caller doesn't see its
    // uninitialised bytes.
    EXPECT_FALSE(rom_cfg_read(buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    // Only the first line is the path, and the carriage return of a Windows line ending is not
    // part of it.
    testutil::write_text("rom.cfg", "/games/quorvex.sfc\r\nsecond line\n");
    EXPECT_TRUE(rom_cfg_read(buf, sizeof buf));
    EXPECT_STREQ(buf, "/games/quorvex.sfc");
    // A path with a newline could not be read back whole, as reading stops at the first line.
    // Neither refused call may leave anything behind that the exact comparison below would show.
    EXPECT_FALSE(rom_cfg_write(""));
    EXPECT_FALSE(rom_cfg_write("a\nb"));
    EXPECT_TRUE(rom_cfg_write("/other/rom.smc"));
    auto bytes = testutil::read_file("rom.cfg");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "/other/rom.smc\n");
}

TEST_F(RomTest, CommandLineChoice)
{
    fs::path rom = testutil::rom_path("lorom_basic");
    const std::string sha = tool_hash("sha256sum", rom);
    RomVerifyRequest req = {sha.c_str(), nullptr, 0, "Quorvex", nullptr, nullptr};
    // argv holds pointers to writable characters, so the arguments live in strings and not in
    // literals. The option stands before the path to show that it is passed over and not taken for
    // the ROM.
    std::string arg0 = "game", opt = "--paused", path = rom.string();
    char *argv[] = {arg0.data(), opt.data(), path.data(), nullptr};
    char out[1024];
    testing::internal::CaptureStdout();
    EXPECT_TRUE(rom_resolve(3, argv, out, sizeof out, &req));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Launcher] ROM: " + path + "\n");
    EXPECT_EQ(path, out);
    // rom.cfg is the caller's to write, once the ROM has loaded.
    char cfg[1024];
    EXPECT_FALSE(rom_cfg_read(cfg, sizeof cfg));

    // An unknown dump from the command line goes ahead with a warning.
    auto img = make_image(0x8000);
    testutil::write_file("other.sfc", img.data(), img.size());
    std::string other = "other.sfc";
    char *argv2[] = {arg0.data(), other.data(), nullptr};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(rom_resolve(2, argv2, out, sizeof out, &req));
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // The file is given by a relative name, but messages show its full path.
    const std::string other_abs = (dir_.path() / "other.sfc").string();
    EXPECT_EQ(err.rfind("[Launcher] ROM not recognized: '" + other_abs + "'\n[Launcher] Its header reads", 0), 0u) << err;
    EXPECT_NE(err.find("[Launcher] Warning: continuing anyway with an unverified ROM\n"), std::string::npos);

    // A build that cannot run an unverified ROM (its mod runtime takes only
    // the verified dump) says so instead of going ahead.
    RomVerifyRequest strict = req;
    // Setting this text is what turns the warning into a refusal; the rest of the request is
    // unchanged, and so are the arguments.
    strict.unverified_refusal = "the mods need the verified dump.";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rom_resolve(2, argv2, out, sizeof out, &strict));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Launcher] Not starting with an unverified ROM: the mods need the verified dump.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("continuing anyway"), std::string::npos) << err;

    // Empty, archive and too small files never pass (verified or not) and
    // are not remembered.
    testutil::write_text("empty.sfc", "");
    fs::copy_file(rom, "game.sfc");
    ASSERT_EQ(testutil::run_process({"zip", "-q", "game.zip", "game.sfc"}).exit_code, 0);
    testutil::write_text("tiny.sfc", "x");
    testutil::write_text("header.smc", std::string(512, '\0'));
    struct Bad {
        std::string file;
        const char *reason;
    } bads[] = {
        {"empty.sfc", "This file is empty."},
        {"game.zip", "This is a ZIP archive, not a ROM."},
        {"tiny.sfc", "This file is too small to be a ROM: its image is 1 bytes, and a cartridge image holds at least "
                     "32 KiB."},
        {"header.smc", "This file is only a 512-byte copier header, with no cartridge image after it."},
    };
    for (Bad &bad : bads) {
        // Each file is tried with an expected digest and without one. In the second case the
        // digest check accepts everything, so the refusal must come from a separate check of
        // whether the file can be a ROM.
        for (const char *expected : {sha.c_str(), (const char *)nullptr}) {
            RomVerifyRequest r2 = {expected, nullptr, 0, "Quorvex", nullptr, nullptr};
            char *argv3[] = {arg0.data(), bad.file.data(), nullptr};
            testing::internal::CaptureStderr();
            EXPECT_FALSE(rom_resolve(2, argv3, out, sizeof out, &r2)) << bad.file;
            err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find(bad.reason), std::string::npos) << err;
            EXPECT_NE(err.find("[Launcher] Not starting with this file.\n"), std::string::npos) << err;
            // `out` held a path after the first calls of this test. It must be emptied on refusal,
            // so that a caller can't go on with an old one.
            EXPECT_STREQ(out, "");
            EXPECT_FALSE(rom_cfg_read(cfg, sizeof cfg));
        }
    }
}

TEST_F(RomTest, RememberedPathIsVerified)
{
    fs::path rom = testutil::rom_path("hirom_basic");
    const std::string sha = tool_hash("sha256sum", rom);
    RomVerifyRequest req = {sha.c_str(), nullptr, 0, "Quorvex", nullptr, nullptr};
    ASSERT_TRUE(rom_cfg_write(rom.c_str()));
    char out[1024];
    testing::internal::CaptureStdout();
    // With no arguments the path can come only from rom.cfg, and the check passed in still runs on
    // it.
    EXPECT_TRUE(rom_choose_at_start(0, nullptr, out, sizeof out, rom_verify_with_prompt, &req));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rom.string(), out);
}

TEST_F(RomTest, MissingRememberedPathIsDroppedAndTheDialogOpens)
{
    // Without a dialog driver the dialog reports failure, which counts as a
    // cancel.
    testutil::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    testutil::ScopedEnv dialog("SDL_FILE_DIALOG_DRIVER", "none");
    ASSERT_TRUE(rom_cfg_write("gone.sfc"));
    // The digest is far too short to be real, which doesn't matter here: the remembered file is
    // missing, so there is nothing to compare it with.
    RomVerifyRequest req = {"ab", nullptr, 0, "Quorvex", nullptr, nullptr};
    char out[1024];
    testing::internal::CaptureStderr();
    // A count of 1 means there is nothing after the program name, so the null argv must not be
    // read.
    EXPECT_FALSE(rom_resolve(1, nullptr, out, sizeof out, &req));
    std::string err = testing::internal::GetCapturedStderr();
    // The complaint about the remembered file has to come first; the line about no selection
    // follows once the dialog has given nothing.
    EXPECT_EQ(err.rfind("[Launcher] ROM unreadable: 'gone.sfc'\n[Launcher] This file could not be read. It may have been moved or deleted.\n", 0), 0u) << err;
    EXPECT_NE(err.find("[Launcher] No ROM selected - exiting.\n"), std::string::npos);
    EXPECT_STREQ(out, "");
}

} // namespace
