// Blank memory-card images and the card slots that use them: the formatted
// layout, exclusive creation, a write cut short, and the slot's block map.
#include "rom_fixture.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>

#include "launcher/memcard_image.h"
#include "launcher/save_media.h"

namespace {

using namespace romtest;

// The unit of the card layout. An image of 131072 bytes holds 1024 frames, and the first 64 of
// them fill the first 8192 bytes.
constexpr size_t kFrame = 128;

// Computes a frame's checksum: the XOR of its first 127 bytes. The loop stops one short because
// the last byte is where the checksum itself is stored.
uint8_t xor_of(const uint8_t *frame)
{
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < kFrame; i++)
        x ^= frame[i];
    return x;
}

TEST(MemcardImage, FormattedLayout)
{
    // Filled with a pattern that belongs nowhere in the layout, so a byte the formatter fails to
    // write shows up in the checks below.
    std::vector<uint8_t> image(PVS_MEMCARD_IMAGE_SIZE, 0x5A);
    pvs_memcard_format(image.data());
    ASSERT_EQ(image.size(), 131072u);
    for (size_t f = 0; f < 64; f++) {
        const uint8_t *frame = &image[f * kFrame];
        EXPECT_EQ(frame[kFrame - 1], xor_of(frame)) << "frame " << f;
    }
    EXPECT_EQ(image[0], 'M');
    EXPECT_EQ(image[1], 'C');
    // The checksum of a frame holding just the two letters: 0x4D ^ 0x43 = 0x0E.
    EXPECT_EQ(image[127], 0x0E);
    EXPECT_EQ(0, std::memcmp(&image[0], &image[63 * kFrame], kFrame));
    // Frames 1 to 15 describe one block each, and 0xA0 in the first byte marks the block as free.
    // The two 0xFF bytes cancel each other, so the checksum is 0xA0 again.
    for (size_t f = 1; f <= 15; f++) {
        const uint8_t *d = &image[f * kFrame];
        EXPECT_EQ(d[0], 0xA0);
        EXPECT_EQ(d[8], 0xFF);
        EXPECT_EQ(d[9], 0xFF);
        EXPECT_EQ(d[127], 0xA0);
    }
    for (size_t f = 16; f <= 35; f++) {
        const uint8_t *r = &image[f * kFrame];
        // The AND gives 0xFF only if all four bytes are 0xFF, and the OR below gives 0 only if all
        // four are 0. Four equal bytes cancel in the XOR, hence the checksum of 0.
        EXPECT_EQ(r[0] & r[1] & r[2] & r[3], 0xFF);
        EXPECT_EQ(r[4] | r[5] | r[6] | r[7], 0);
        EXPECT_EQ(r[127], 0x00);
    }
    for (size_t i = 36 * kFrame; i < 63 * kFrame; i++)
        ASSERT_EQ(image[i], 0) << "byte " << i;
    // Beyond the first 64 frames the card is filled with 0xFF and carries no checksums.
    for (size_t i = 8192; i < image.size(); i++)
        ASSERT_EQ(image[i], 0xFF) << "byte " << i;
}

class MemcardTest : public RomTest {};

TEST_F(MemcardTest, WritesANewFileAndNeverOverwrites)
{
    std::string card = path("card.mcd");
    ASSERT_EQ(pvs_memcard_write_blank(card.c_str()), 0);
    Bytes written = read_file(card);
    std::vector<uint8_t> expect(PVS_MEMCARD_IMAGE_SIZE);
    pvs_memcard_format(expect.data());
    EXPECT_EQ(written, expect);
    // Masked with perms::all so that only the permission bits are compared: the owner may read and
    // write, and nobody else has access.
    EXPECT_EQ(fs::status(card).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Different content under the same name, so that an overwrite or a truncation by the second
    // call can't go unnoticed.
    write_text(card, "keep me");
    EXPECT_EQ(pvs_memcard_write_blank(card.c_str()), -1);
    Bytes now = read_file(card);
    EXPECT_EQ(std::string(now.begin(), now.end()), "keep me");
    EXPECT_EQ(pvs_memcard_write_blank(""), -1);
    EXPECT_EQ(pvs_memcard_write_blank(nullptr), -1);
    EXPECT_EQ(pvs_memcard_write_blank(path("no/such/folder/card.mcd").c_str()), -1);
}

// The short write is forced in a child process, because the file size limit would otherwise stay
// on the test program. The child reports through its exit code, as a failed expectation there
// wouldn't reach the parent's results.
TEST_F(MemcardTest, AWriteCutShortLeavesNoFile)
{
    std::string card = path("short.mcd");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files of this process may not grow past 4 KiB: the write stops short.
        signal(SIGXFSZ, SIG_IGN);
        // The image needs 131072 bytes, so the write runs into the limit after 4096. With SIGXFSZ
        // ignored the write returns an error where it would otherwise kill the child.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit leaves without running the exit handlers or flushing the buffers the child
        // inherited from the test program.
        _exit(pvs_memcard_write_blank(card.c_str()) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A partial file left behind would look like an existing card, and since creation refuses
    // existing names it would also block the retry below.
    EXPECT_FALSE(fs::exists(card));
    // A retry on the same name works.
    EXPECT_EQ(pvs_memcard_write_blank(card.c_str()), 0);
}

// The host's probe reads the card as the game would.
int read_card(const char *path, MemcardProbeResult *out)
{
    Bytes b = read_file(path);
    // Checked before any indexing: the lines below read up to the end of frame 63.
    if (b.size() != PVS_MEMCARD_IMAGE_SIZE)
        return 0;
    out->formatted = b[0] == 'M' && b[1] == 'C' && std::memcmp(&b[0], &b[63 * kFrame], kFrame) == 0;
    // Block i is described by frame i + 1, because frame 0 is the header. A first byte other than
    // 0xA0 counts as used.
    for (int i = 0; i < 15; i++)
        out->block_used[i] = b[(size_t)(i + 1) * kFrame] != 0xA0;
    return 1;
}

TEST_F(MemcardTest, CreateProbesTheNewEmptyCard)
{
    host_.platform_name = "PLAYSTATION";
    host_.memcard_probe = read_card;
    LauncherModel &m = build();
    EXPECT_FALSE(m.memcard_probed[1]);
    std::string card = path("slot2.mcd");
    ASSERT_EQ(pvs_memcard_create(&m, 1, card.c_str()), 1);
    EXPECT_EQ(std::string(m.prefs.memcard_path[1]), card);
    EXPECT_TRUE(m.memcard_probed[1]);
    EXPECT_TRUE(m.memcard_formatted[1]);
    EXPECT_EQ(m.memcard_blocks[1], 0);
    EXPECT_TRUE(m.memcard_just_created[1]);
    EXPECT_EQ(pvs_memcard_flags(&m, 1), 0);

    // The same name again fails and leaves the slot as it was.
    pvs_memcard_path_set(&m, 1, "");
    EXPECT_EQ(pvs_memcard_create(&m, 1, card.c_str()), 0);
    EXPECT_STREQ(m.prefs.memcard_path[1], "");
    // The slots are 0 and 1. Slot 2 must be refused before anything is written, which the missing
    // file confirms.
    EXPECT_EQ(pvs_memcard_create(&m, 2, path("other.mcd").c_str()), 0);
    EXPECT_FALSE(fs::exists(path("other.mcd")));

    // A card with blocks in use reports them.
    Bytes used = read_file(card);
    // Frames 2 and 5 stand for blocks 1 and 4, so the expected map is 2 + 16 = 18. The frame
    // checksums are left stale, which read_card doesn't look at.
    used[2 * kFrame] = 0x51;
    used[5 * kFrame] = 0x52;
    write_file(path("used.mcd"), used);
    pvs_memcard_path_set(&m, 0, path("used.mcd").c_str());
    EXPECT_FALSE(m.memcard_just_created[0]);
    EXPECT_EQ(pvs_memcard_flags(&m, 0), (1 << 1) | (1 << 4));
}

TEST_F(MemcardTest, FlagsBeforeAnyProbeAndTheSwitch)
{
    host_.platform_name = "PLAYSTATION";
    LauncherModel &m = build();
    // Nothing can read the cards: the sample maps.
    EXPECT_EQ(pvs_memcard_flags(&m, 0), 37);
    // The maps are bit sets with bit n for block n: 9 marks blocks 0 and 3, and the 37 of slot 0
    // marks blocks 0, 2 and 5. A slot that doesn't exist gives 0.
    EXPECT_EQ(pvs_memcard_flags(&m, 1), 9);
    EXPECT_EQ(pvs_memcard_flags(&m, 2), 0);
    ASSERT_EQ(pvs_memcard_create(&m, 0, path("new.mcd").c_str()), 1);
    // A card just created is known to be empty, so its map is 0 and not the sample, even though
    // nothing has probed it.
    EXPECT_EQ(pvs_memcard_flags(&m, 0), 0);
    EXPECT_FALSE(m.memcard_probed[0]);

    int before = m.prefs.memcard_enabled[1];
    pvs_memcard_enable_toggle(&m, 1);
    EXPECT_EQ(m.prefs.memcard_enabled[1], !before);
    pvs_memcard_enable_toggle(&m, 1);
    EXPECT_EQ(m.prefs.memcard_enabled[1], before);
    // An index out of range and a null model must both be ignored; returning without a crash is
    // all that is asked here.
    pvs_memcard_enable_toggle(&m, -1);
    pvs_memcard_enable_toggle(nullptr, 0);

    // A new build replaces the model above.
    host_.memcard_probe = read_card;
    LauncherModel &probed = build();
    // As soon as the host has a probe the sample is no longer shown: an unread slot gives 0 where
    // it gave 9 above.
    EXPECT_EQ(pvs_memcard_flags(&probed, 1), 0);
}

} // namespace
