// The save section's file actions on real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "../host/host_test_util.h"
#include "launcher/model_accessors.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Replaces the whole content, byte for byte. The stream is closed when the function returns, so
// the caller finds the bytes in the file.
void write_file(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A missing file also reads as an empty string, so the tests ask for existence separately where
// that matters.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder where "<save>.bak" cannot be made whoever runs the test: the name
// is taken by a folder that is not empty.
void block_backup(const fs::path &save)
{
    fs::path bak = save.string() + ".bak";
    fs::create_directories(bak / "inside");
}

TEST(ModelSaves, BackupAndRemoveKeepsTheOldBytes)
{
    testutil::TempDir dir;
    fs::path save = dir / "game.srm";
    // The length is given because the third byte is zero: without it the string would end after
    // two bytes. An embedded zero has to survive the backup.
    write_file(save, std::string("\x01\x02\x00\x03", 4));
    // An older backup is in the way on purpose; the new one must replace it.
    write_file(save.string() + ".bak", "older backup");
    EXPECT_EQ(pvs_backup_and_remove_file(save.c_str()), 1);
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(read_file(save.string() + ".bak"), std::string("\x01\x02\x00\x03", 4));

    // The first call moved the save away, so there is nothing left to back up and the result is 0,
    // the same as for an empty or null path.
    EXPECT_EQ(pvs_backup_and_remove_file(save.c_str()), 0);
    EXPECT_EQ(pvs_backup_and_remove_file(""), 0);
    EXPECT_EQ(pvs_backup_and_remove_file(nullptr), 0);
}

// A save may be removed only once its backup exists. The backup name is blocked here, so the call
// must report 0 and leave the bytes alone.
TEST(ModelSaves, BackupFailureKeepsTheSave)
{
    testutil::TempDir dir;
    fs::path save = dir / "game.srm";
    write_file(save, "battery");
    block_backup(save);
    EXPECT_EQ(pvs_backup_and_remove_file(save.c_str()), 0);
    EXPECT_EQ(read_file(save), "battery");
}

TEST(ModelSaves, BackupInAReadOnlyFolderKeepsTheSave)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    testutil::TempDir dir;
    fs::path sub = dir / "ro";
    fs::create_directories(sub);
    fs::path save = sub / "game.srm";
    write_file(save, "battery");
    // Read and enter, but no write: files in the folder can still be opened, yet none can be
    // created, renamed or removed.
    fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(pvs_backup_and_remove_file(save.c_str()), 0);
    // Write access comes back before the check, so that the folder's content can be deleted again
    // afterwards.
    fs::permissions(sub, fs::perms::owner_all);
    EXPECT_EQ(read_file(save), "battery");
}

TEST(ModelSaves, SramImportKeepsABackupAndPutsTheNewBytesInPlace)
{
    testutil::TempDir dir;
    fs::path save = dir / "game.srm";
    fs::path incoming = dir / "other.sav";
    // The bytes run through i * 7 modulo 256, so all 256 values occur, zero included: byte 37 is
    // 259, stored as 3. Text handling or a short copy would show.
    std::string fresh(10000, '\0');
    for (size_t i = 0; i < fresh.size(); i++)
        fresh[i] = (char)(i * 7);
    write_file(save, "old save");
    write_file(incoming, fresh);
    EXPECT_EQ(pvs_sram_import(save.c_str(), incoming.c_str(), nullptr), 1);
    EXPECT_EQ(read_file(save), fresh);
    EXPECT_EQ(read_file(save.string() + ".bak"), "old save");
    EXPECT_EQ(read_file(incoming), fresh);
    // No half-way file may stay beside the save after a successful import.
    EXPECT_FALSE(fs::exists(save.string() + ".tmp"));

    // With no earlier save there is nothing to back up, so the import succeeds without leaving a
    // .bak file.
    fs::path first = dir / "first.srm";
    EXPECT_EQ(pvs_sram_import(first.c_str(), incoming.c_str(), nullptr), 1);
    EXPECT_EQ(read_file(first), fresh);
    EXPECT_FALSE(fs::exists(first.string() + ".bak"));
}

// The backup comes before the replacement: when it fails, the import returns 0 and the incoming
// bytes do not reach the save.
TEST(ModelSaves, SramImportStopsWhenTheBackupFails)
{
    testutil::TempDir dir;
    fs::path save = dir / "game.srm";
    fs::path incoming = dir / "other.sav";
    write_file(save, "old save");
    write_file(incoming, "new save");
    block_backup(save);
    EXPECT_EQ(pvs_sram_import(save.c_str(), incoming.c_str(), nullptr), 0);
    EXPECT_EQ(read_file(save), "old save");
}

TEST(ModelSaves, SramImportOfAMissingFileLeavesTheSave)
{
    testutil::TempDir dir;
    fs::path save = dir / "game.srm";
    write_file(save, "old save");
    // A source that cannot be read must be noticed before the old save is given up.
    EXPECT_EQ(pvs_sram_import(save.c_str(), (dir / "missing.sav").c_str(), nullptr), 0);
    EXPECT_EQ(read_file(save), "old save");
    EXPECT_EQ(pvs_sram_import(save.c_str(), "", nullptr), 0);
    EXPECT_EQ(pvs_sram_import("", "x", nullptr), 0);
}

// The owner note beside the save names the ROM the import is for, as the
// game writes it ("crc32=<CRC-32 of the image> size=<bytes>"; a copier
// header is not part of the image); with no ROM given, or one that cannot
// be read, the note goes and the save has no owner.
TEST(ModelSaves, SramImportNamesTheRomInTheOwnerNote)
{
    testutil::TempDir dir;
    fs::path save = dir / "save.srm";
    // The note's name is the full save name with ".rom" added, not the save name with its
    // extension replaced.
    fs::path note = dir / "save.srm.rom";
    fs::path incoming = dir / "other.sav";
    write_file(incoming, "new save");
    const fs::path rom = testutil::rom_path("lorom_nmisram");
    const std::string owner = "crc32=" + hosttest::zlib_crc(rom) + " size=131072";
    fs::path headered = dir / "headered.sfc";
    // 512 bytes in front make the file 131584 bytes long, yet the expected note still gives 131072
    // and the CRC-32 of the bare image.
    write_file(headered, std::string(512, '\x55') + read_file(rom));

    struct Case {
        const char *what;
        std::string rom;
        std::string note; // empty: no note
    } cases[] = {
        {"the ROM", rom.string(), owner},
        {"the ROM behind a copier header", headered.string(), owner},
        {"no ROM", "", ""},
        {"a missing ROM", (dir / "missing.sfc").string(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Save and note are reset for each case. The foreign note lets the cases without a ROM
        // show that it is deleted, rather than that it was never there.
        write_file(save, "old save");
        write_file(note, "crc32=00000000 size=4");
        EXPECT_EQ(pvs_sram_import(save.c_str(), incoming.c_str(), c.rom.c_str()), 1);
        EXPECT_EQ(read_file(save), "new save");
        if (c.note.empty())
            EXPECT_FALSE(fs::exists(note));
        else
            EXPECT_EQ(read_file(note), c.note);
    }
}

} // namespace
