// Selecting and verifying a game file: header skips, digests, known dumps,
// archives, unreadable files, disc sizes, the lock and the SBI hand-off.
#include "rom_fixture.h"

#include <algorithm>
#include <cstring>

#include "header_only_cart.h"

namespace {

using namespace romtest;

// Gives two lowercase digits per byte, the form the model's sha256_hex is compared with. CRC32
// texts are uppercase and are built separately with %08X. Each byte needs three chars in b: two
// digits and the terminator.
std::string hex(const uint8_t *d, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// Ends with a blank because the needs sentence or the coprocessor note is expected to follow it
// directly. It is also checked as a bare prefix further down.
const char *kUnknownText = "This file matches no known dump: it may be another revision or region, a hack, a "
                           "translation or a bad dump. ";

TEST_F(RomTest, HeaderlessHeaderedAndInesFilesVerify)
{
    expect_rom();
    write_file(work_ / "game.sfc", rom_);
    // Room made first: g++ 12 at -O3 misreads a growing insert as out of bounds.
    Bytes headered(512, 0xEE);
    headered.reserve(512 + rom_.size());
    headered.insert(headered.end(), rom_.begin(), rom_.end());
    write_file(work_ / "game_hdr.smc", headered);
    Bytes ines = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ines.reserve(16 + 1024 * 511 + 496);
    // The image comes to 16 + 523760 = 523776 bytes, which is 511 * 1024 + 512. By size alone it
    // would also pass for a file with a 512-byte header, so this checks that the "NES" signature
    // decides and 16 bytes are dropped, not 512.
    ines.insert(ines.end(), rom_.begin(), rom_.begin() + 1024 * 511 + 496); // leaves 512 over a multiple of 1 KiB
    write_file(work_ / "game.nes", ines);
    LauncherModel &m = build(path("game.sfc").c_str());
    EXPECT_EQ(m.verify_status, VERIFY_OK);
    EXPECT_STREQ(m.verify_message, "");
    EXPECT_STREQ(m.file_display_name, "game.sfc");
    // rom_ is 524288 bytes: 524288 / 1048576 = 0.50 MB, and eight times that is 4 Mbit.
    EXPECT_STREQ(m.file_size_text, "0.50 MB (4 Mbit)");
    EXPECT_TRUE(m.crc_match && m.sha256_match);
    EXPECT_EQ(std::string(m.sha256_hex), hex(digest_, 32));
    EXPECT_EQ(std::string(m.sha1_hex), sha1_of(rom_));
    char crc[9];
    snprintf(crc, sizeof crc, "%08X", host_.expected_crc32);
    EXPECT_STREQ(m.crc32_hex, crc);

    // The same model takes the next file, so the verdict and digests must be worked out afresh. A
    // match here means that the 512 filler bytes were left out of the hash.
    pvs_select_file(&m, path("game_hdr.smc").c_str());
    EXPECT_EQ(m.verify_status, VERIFY_OK);
    EXPECT_EQ(std::string(m.sha1_hex), sha1_of(rom_));

    pvs_select_file(&m, path("game.nes").c_str());
    // The expected digest covers everything after the 16-byte header, including the 496-byte tail
    // that is not a full KiB.
    Bytes body(ines.begin() + 16, ines.end());
    EXPECT_EQ(std::string(m.sha1_hex), sha1_of(body));
}

TEST_F(RomTest, HeaderSkipRules)
{
    LauncherModel &m = build();
    // 1 MiB + 512 bytes leaves 512 over a multiple of 1 KiB, the mark of a headered file. The
    // first 512 bytes get another value than the rest, so hashing the wrong range gives another
    // digest.
    Bytes mib(1024 * 1024 + 512, 0x11);
    for (size_t i = 0; i < 512; i++)
        mib[i] = 0x99;
    pvs_rom_verify(&m, mib.data(), mib.size());
    EXPECT_EQ(std::string(m.sha1_hex), sha1_of(Bytes(mib.begin() + 512, mib.end())));
    // The signature is there, but the data is exactly 16 bytes long, so nothing would remain after
    // a skip. It is expected to be hashed whole.
    Bytes small = {'N', 'E', 'S', 0x1A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    pvs_rom_verify(&m, small.data(), small.size());
    EXPECT_EQ(std::string(m.sha1_hex), sha1_of(small));
    // expect_rom() was not called, so the host offers nothing to compare with. The digests are
    // still filled in, but the verdict is "no reference" and not "unknown".
    EXPECT_EQ(m.verify_status, VERIFY_NO_REFERENCE);
}

TEST_F(RomTest, ChangedByteNamesWhatTheBuildNeeds)
{
    expect_rom();
    host_.rom_help = "See the manual.";
    Bytes bad = rom_;
    // Flips one bit and keeps the length, so the file differs from the wanted dump by its digests
    // and not by its size.
    bad[1000] ^= 0x40;
    write_file(work_ / "bad.sfc", bad);
    LauncherModel &m = build(path("bad.sfc").c_str());
    EXPECT_EQ(m.verify_status, VERIFY_UNKNOWN);
    std::string want = std::string(kUnknownText) + "Test Game needs the ROM it was built from (SHA-256 " +
                       hex(digest_, 32) + "). See the manual.";
    EXPECT_EQ(std::string(m.verify_message), want);
    char needs[640];
    // Yields just the phrase that the message puts after "Test Game needs". The title and the
    // host's rom_help are not part of it.
    pvs_needs_text(&m, needs, sizeof needs);
    EXPECT_EQ(std::string(needs), "the ROM it was built from (SHA-256 " + hex(digest_, 32) + ")");

    // The host's describer names the file when it can.
    host_.describe_ctx = (void *)"a hack";
    // A lambda without captures converts to the plain function pointer the host takes, so its data
    // has to come through describe_ctx. Returning 1 reports that text was written; the message
    // then carries that sentence in place of the list of guesses about revisions, hacks and bad
    // dumps.
    host_.describe_cb = [](void *ctx, const uint8_t *, size_t size, char *text, int cap) -> int {
        snprintf(text, (size_t)cap, "It is %s of %zu bytes.", (const char *)ctx, size);
        return 1;
    };
    LauncherModel &d = build(path("bad.sfc").c_str());
    EXPECT_EQ(std::string(d.verify_message), "This file matches no known dump. It is a hack of 524288 bytes. Test Game "
                                             "needs the ROM it was built from (SHA-256 " +
                                                 hex(digest_, 32) + "). See the manual.");
}

TEST_F(RomTest, KnownDumpRows)
{
    write_file(work_ / "game.sfc", rom_);
    std::string sha1 = sha1_of(rom_);
    // The first row holds the SHA-1 in capitals. It is the row reported further down, which shows
    // that digest texts are compared without regard to case.
    std::string upper = sha1;
    for (char &c : upper)
        c = (char)toupper(c);
    // The first two rows both match the file. The fifth value marks a dump the title supports, and
    // the supported row must win although the unsupported one stands first. The last row has null
    // texts, which must count as absent just as empty ones do. The rows borrow their digest text
    // from sha1 and upper, so both strings must outlive them.
    KnownDump rows[3] = {
        {"Game (Europe)", "", upper.c_str(), "", 0, "Europe runs at 50 Hz."},
        {"Game (USA)", "", sha1.c_str(), "", 1, ""},
        {"Game (USA) Rev 1", nullptr, nullptr, "0BADC0DE", 1, nullptr},
    };
    host_.known_dumps = rows;
    host_.known_dump_count = 3;
    LauncherModel &m = build(path("game.sfc").c_str());
    // No expect_rom() here: a matching supported row is enough for a verified verdict without any
    // digest from the host.
    EXPECT_EQ(m.verify_status, VERIFY_OK);
    EXPECT_STREQ(m.known_dump_name, "Game (USA)");

    // Only the unsupported row matches: status 3 with the needs text and note.
    host_.known_dump_count = 1;
    // Without the USA row, the file's one match is the unsupported Europe row. The supported Rev 1
    // row does not match, but it supplies the name and CRC32 for the needs text.
    KnownDump rows2[2] = {rows[0], rows[2]};
    host_.known_dumps = rows2;
    host_.known_dump_count = 2;
    host_.rom_help = "Help.";
    LauncherModel &u = build(path("game.sfc").c_str());
    EXPECT_EQ(u.verify_status, VERIFY_UNSUPPORTED);
    EXPECT_STREQ(u.known_dump_name, "Game (Europe)");
    // The order is fixed: what the file is, what the title needs, the matched row's note, then the
    // host's help.
    EXPECT_STREQ(u.verify_message, "This is Game (Europe). Test Game needs Game (USA) Rev 1 (CRC32 0BADC0DE). "
                                   "Europe runs at 50 Hz. Help.");

    // A row with every text empty never matches; nothing to verify against.
    KnownDump empty = {"Empty", "", "", "", 0, nullptr};
    host_.known_dumps = &empty;
    host_.known_dump_count = 1;
    LauncherModel &e = build(path("game.sfc").c_str());
    EXPECT_EQ(e.verify_status, VERIFY_NO_REFERENCE);
    EXPECT_STREQ(e.known_dump_name, "");
}

TEST_F(RomTest, CrcMatchWithoutListedDigestIsNotVerified)
{
    expect_rom();
    // One byte of 1 and 31 zeros, a digest that rom_ does not have. The CRC32 set by expect_rom()
    // still matches, and that alone must not give a verified verdict.
    uint8_t other[32] = {1};
    host_.sha256_digests = other;
    write_file(work_ / "game.sfc", rom_);
    LauncherModel &m = build(path("game.sfc").c_str());
    EXPECT_TRUE(m.crc_match);
    EXPECT_FALSE(m.sha256_match);
    EXPECT_EQ(m.verify_status, VERIFY_UNKNOWN);
}

TEST_F(RomTest, ArchivesAndArchivesListedAsDumps)
{
    expect_rom();
    Bytes zip = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0};
    zip.resize(300, 0);
    write_file(work_ / "game.zip", zip);
    LauncherModel &m = build(path("game.zip").c_str());
    EXPECT_EQ(m.verify_status, VERIFY_ARCHIVE);
    EXPECT_STREQ(m.verify_message,
                 "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.");
    struct Sig {
        Bytes head;
        const char *kind;
    } sigs[] = {{{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, "7-Zip"},
                {{'R', 'a', 'r', '!', 0x1A, 0x07}, "RAR"},
                {{0x1F, 0x8B}, "gzip"}};
    // Each signature is padded with zeros to 100 bytes, so recognition has to rest on the leading
    // bytes alone. The data goes straight to pvs_rom_verify, without a file or a name that could
    // give the kind away.
    for (const Sig &s : sigs) {
        Bytes b = s.head;
        b.resize(100, 0);
        pvs_rom_verify(&m, b.data(), b.size());
        EXPECT_EQ(m.verify_status, VERIFY_ARCHIVE) << s.kind;
        EXPECT_NE(std::strstr(m.verify_message, s.kind), nullptr) << s.kind;
    }
    std::string sha1 = sha1_of(zip);
    // A listed digest goes before the archive check: the same ZIP file is now named as a known
    // dump. The row's flag is 0, so the verdict is "unsupported" and not "verified".
    KnownDump row = {"Game (ZIP release)", "", sha1.c_str(), "", 0, nullptr};
    host_.known_dumps = &row;
    host_.known_dump_count = 1;
    LauncherModel &z = build(path("game.zip").c_str());
    EXPECT_EQ(z.verify_status, VERIFY_UNSUPPORTED);
    EXPECT_STREQ(z.known_dump_name, "Game (ZIP release)");
}

TEST_F(RomTest, EmptyMissingAndUnreadableFiles)
{
    expect_rom();
    write_file(work_ / "empty.sfc", {});
    struct Case {
        std::string path;
        const char *message;
    } cases[] = {
        {path("empty.sfc"), "This file is empty."},
        {path("missing.sfc"), "This file could not be opened. It may have been moved or deleted."},
        {work_.string(), "This file could not be opened: it is a folder."},
    };
    LauncherModel &m = build();
    // One model goes through all the cases, so each selection must replace the message of the one
    // before. A file that cannot be read still counts as chosen, and its size shows as "--".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        pvs_select_file(&m, c.path.c_str());
        EXPECT_EQ(m.verify_status, VERIFY_UNREADABLE);
        EXPECT_STREQ(m.verify_message, c.message);
        EXPECT_STREQ(m.file_size_text, "--");
        EXPECT_TRUE(m.file_chosen);
    }
    // A null path clears the selection, unlike an unreadable file, which stays chosen.
    pvs_select_file(&m, nullptr);
    EXPECT_FALSE(m.file_chosen);
    EXPECT_STREQ(m.file_display_name, "(none)");
}

// A cartridge whose header names a coprocessor this program does not
// emulate gets a note in the verdict, whatever the verdict is: verified (the
// title's own dump), unknown to a title with references, or a title with
// none. A cartridge with an emulated chip and the seeded image get none.
TEST_F(RomTest, AnUnemulatedCoprocessorIsNamedInTheVerdict)
{
    const std::string note = "This cartridge has a coprocessor this program does not emulate (OBC1): the game may "
                             "not run right.";
    Bytes obc1 = testutil::header_only_cartridge(0x20, 0x25, 0x00);
    Bytes dsp1 = testutil::header_only_cartridge(0x20, 0x03, 0x00);
    write_file(work_ / "obc1.sfc", obc1);
    write_file(work_ / "dsp1.sfc", dsp1);
    write_file(work_ / "game.sfc", rom_);

    LauncherModel &none = build();
    // With no references the verdict has no text of its own, so the message must be the note and
    // nothing else. Selecting the DSP1 image next must remove it again.
    pvs_select_file(&none, path("obc1.sfc").c_str());
    EXPECT_EQ(none.verify_status, VERIFY_NO_REFERENCE);
    EXPECT_EQ(std::string(none.verify_message), note);
    pvs_select_file(&none, path("dsp1.sfc").c_str());
    EXPECT_STREQ(none.verify_message, "");

    expect_rom();
    LauncherModel &other = build();
    pvs_select_file(&other, path("obc1.sfc").c_str());
    EXPECT_EQ(other.verify_status, VERIFY_UNKNOWN);
    // Copied, because the next selection on this model replaces verify_message.
    const std::string said = other.verify_message;
    EXPECT_EQ(said.rfind(kUnknownText, 0), 0u) << said;
    // Compares the end of the message with the note. The std::min keeps the unsigned subtraction
    // from wrapping when the message is shorter than the note; the whole message is then compared
    // and the check fails with its text shown.
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), note.size())), note) << said;
    pvs_select_file(&other, path("game.sfc").c_str());
    EXPECT_EQ(other.verify_status, VERIFY_OK);
    EXPECT_STREQ(other.verify_message, "");

    // The references must be set again after rom_ changes, so that the OBC1 image becomes the
    // title's own dump. A verified verdict normally has an empty message; here it holds the note.
    rom_ = obc1;
    expect_rom();
    LauncherModel &own = build();
    pvs_select_file(&own, path("obc1.sfc").c_str());
    EXPECT_EQ(own.verify_status, VERIFY_OK);
    EXPECT_EQ(std::string(own.verify_message), note);
}

TEST_F(RomTest, LargeDiscImageIsSizedNotRead)
{
    host_.platform_name = "PLAYSTATION";
    fs::path disc = work_ / "big.bin";
    write_file(disc, {});
    // Sets the length without writing the data, so the test needs no 700 MB buffer.
    fs::resize_file(disc, 700000000);
    LauncherModel &m = build(disc.string().c_str());
    // 700000000 / 1048576 = 667.57 MB. Times eight that is 5340.58 Mbit, shown as 5340: the
    // fraction is cut off, not rounded.
    EXPECT_STREQ(m.file_size_text, "667.57 MB (5340 Mbit)");
    EXPECT_EQ(m.verify_status, VERIFY_NONE);
    // An empty disc image keeps VERIFY_NONE, where an empty .sfc file is unreadable. Just the size
    // text turns to "--".
    fs::resize_file(disc, 0);
    pvs_select_file(&m, disc.string().c_str());
    EXPECT_EQ(m.verify_status, VERIFY_NONE);
    EXPECT_STREQ(m.file_size_text, "--");
}

TEST_F(RomTest, FileTooLargeToHoldIsUnreadable)
{
    fs::path big = work_ / "huge.sfc";
    write_file(big, {});
    // One byte over the limit for reading a file into memory. The size is still shown, since it
    // can be had without reading the content; the other unreadable files show "--".
    fs::resize_file(big, PVS_READ_FILE_MAX + 1);
    LauncherModel &m = build(big.string().c_str());
    EXPECT_EQ(m.verify_status, VERIFY_UNREADABLE);
    EXPECT_STREQ(m.verify_message, "This file could not be read.");
    EXPECT_STREQ(m.file_size_text, "1024.00 MB (8192 Mbit)");
}

TEST_F(RomTest, LockedSelectionAndSbiHandOff)
{
    write_file(work_ / "a.sfc", rom_);
    write_file(work_ / "b.sfc", rom_);
    LauncherModel &m = build(path("a.sfc").c_str());
    // The lock must hold against both a new path and the null path that would otherwise clear the
    // selection.
    m.file_locked = 1;
    pvs_select_file(&m, path("b.sfc").c_str());
    pvs_select_file(&m, nullptr);
    EXPECT_EQ(std::string(m.file_path), path("a.sfc"));
    m.file_locked = 0;

    // The capitals check that the extension is matched without regard to case. With no resolver
    // set, the SBI path must not replace the chosen file; the user gets a message instead.
    pvs_select_file(&m, "/discs/track.SBI");
    EXPECT_EQ(std::string(m.file_path), path("a.sfc"));
    EXPECT_STREQ(m.job_message, "Select a supported disc first, then select its matching SBI file.");

    // Static, because the lambda below has no captures and can reach only variables that outlive
    // the call without one.
    static std::string resolved;
    resolved = path("b.sfc");
    // The resolver writes the path to select into out and returns 1. The model must then switch to
    // that file, not to the SBI file, and clear the earlier message.
    m.sbi_resolve_cb = [](const char *, const char *, char *out, int size, char *, int) -> int {
        snprintf(out, (size_t)size, "%s", resolved.c_str());
        return 1;
    };
    pvs_select_file(&m, "/discs/track.sbi");
    EXPECT_EQ(std::string(m.file_path), resolved);
    EXPECT_STREQ(m.job_message, "");
}

} // namespace
