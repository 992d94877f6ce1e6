// The release patch at PLAY with its cache of patched ROMs, and the MSU-1
// patched copy beside the chosen ROM.
#include "rom_fixture.h"

#include <cstring>

namespace {

using namespace romtest;

// An IPS patch writing "ORVANE" at 0x7FC0 and one byte past the end.
Bytes release_patch()
{
    // Each record is a 3-byte offset with the high byte first, a 2-byte length and the data. 08 00
    // 00 is offset 524288, the size of the ROM, so the single byte 5A makes the file grow by one.
    Bytes p = {'P', 'A', 'T', 'C', 'H', 0x00, 0x7F, 0xC0, 0x00, 0x06, 'O', 'R', 'V', 'A', 'N', 'E',
               0x08, 0x00, 0x00, 0x00, 0x01, 0x5A, 'E', 'O', 'F'};
    return p;
}

// Builds the expected result by hand instead of through the patch code, so an error there cannot
// appear on both sides of a comparison.
Bytes patched(const Bytes &rom)
{
    Bytes out = rom;
    std::memcpy(&out[0x7FC0], "ORVANE", 6);
    out.push_back(0x5A);
    return out;
}

class ReleasePatchTest : public RomTest {
protected:
    // Sets up a ROM that verifies, a valid patch and a cache folder, then builds the model. host_
    // is given expected_sha1 as a pointer, so the caller's string must outlive its use.
    LauncherModel &prepare(const char *expected_sha1)
    {
        expect_rom();
        write_file(work_ / "game.sfc", rom_);
        write_file(work_ / "release.ips", release_patch());
        fs::create_directories(root_ / "cache");
        // Kept in a member because host_ takes its c_str(); a local string would leave that
        // pointer dangling after the return.
        cache_ = (root_ / "cache").string();
        host_.patch_offered = 1;
        host_.patch_cache_dir = cache_.c_str();
        host_.patch_expected_sha1 = expected_sha1;
        prefs_.patch_enabled = 1;
        std::snprintf(prefs_.patch_path, sizeof prefs_.patch_path, "%s", path("release.ips").c_str());
        return build(path("game.sfc").c_str());
    }
    std::string cache_;
};

TEST_F(ReleasePatchTest, PatchIsAppliedVerifiedAndCached)
{
    Bytes want = patched(rom_);
    std::string want_sha1 = sha1_of(want);
    LauncherModel &m = prepare(want_sha1.c_str());
    ASSERT_EQ(m.verify_status, VERIFY_OK);
    ASSERT_TRUE(pvs_release_patch_apply(&m));
    // The name joins the hashes of source and patch, so a change to either leads to another cache
    // file.
    std::string name = cache_ + "/" + sha1_of(rom_) + "-" + sha1_of(release_patch()) + ".sfc";
    EXPECT_EQ(std::string(m.patched_rom_path), name);
    EXPECT_EQ(read_file(name), want);
    EXPECT_FALSE(fs::exists(name + ".tmp"));
    EXPECT_STREQ(m.patch_message, "Patch prepared and checksum-verified.");
    EXPECT_EQ(std::string(m.patched_sha1_hex), want_sha1);
    EXPECT_EQ(std::string(m.prefs.patched_sha1), want_sha1);
    // The launch source stays the ROM the user chose, not the patched copy.
    EXPECT_EQ(std::string(m.prefs.launch_source_path), path("game.sfc"));
    // Eight hex digits and the terminator.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", crc32_update(want.data(), want.size()));
    EXPECT_STREQ(m.prefs.patched_crc32, crc);
}

TEST_F(ReleasePatchTest, FailuresLeaveNoFileAndSayWhy)
{
    // This is the right hash in the wrong letter case. The comparison is by exact text, so it
    // counts as a different release.
    std::string wrong = sha1_of(patched(rom_));
    for (char &c : wrong)
        c = (char)toupper(c); // the computed hex is lower case
    LauncherModel &m = prepare(wrong.c_str());
    EXPECT_FALSE(pvs_release_patch_apply(&m));
    EXPECT_STREQ(m.patch_message, "This executable was built for a different patch release.");
    // The mismatch only shows on the patched result, which must be dropped before it reaches the
    // cache.
    EXPECT_TRUE(fs::is_empty(cache_));
    EXPECT_STREQ(m.patched_rom_path, "");

    // Each case breaks one condition of a working setup and expects the message for just that one.
    // The bad patch is the ROM itself: a file that can be read but is no patch.
    struct Case {
        const char *name;
        void (*change)(LauncherModel &);
        const char *message;
    } cases[] = {
        {"unverified", [](LauncherModel &mm) { mm.verify_status = VERIFY_UNKNOWN; },
         "The source ROM must verify before applying a patch."},
        {"no cache folder", [](LauncherModel &mm) { mm.patch_cache_dir = ""; },
         "Patch file or cache directory is unavailable."},
        {"missing patch", [](LauncherModel &mm) { std::strcat(mm.prefs.patch_path, ".gone"); },
         "Could not read the source ROM or patch file."},
        {"bad patch", [](LauncherModel &mm) { std::strcpy(mm.prefs.patch_path, mm.file_path); },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"cache folder missing", [](LauncherModel &mm) { mm.patch_cache_dir = "/nonexistent/orvane/cache"; },
         "Could not write the patched-ROM cache."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a change made to the model does not carry over.
        LauncherModel &mm = prepare("");
        c.change(mm);
        EXPECT_FALSE(pvs_release_patch_apply(&mm));
        EXPECT_STREQ(mm.patch_message, c.message);
        EXPECT_STREQ(mm.patched_rom_path, "");
        EXPECT_TRUE(fs::is_empty(cache_));
    }
}

TEST_F(ReleasePatchTest, SwitchedOffPlaysTheSource)
{
    LauncherModel &m = prepare("");
    m.prefs.patch_enabled = 0;
    // Leftovers of an earlier patched run; if they stayed, PLAY would hand the old file to the mod
    // provider instead of the source.
    std::strcpy(m.patched_rom_path, "/old");
    std::strcpy(m.prefs.patched_sha1, "x");
    EXPECT_TRUE(pvs_release_patch_apply(&m));
    EXPECT_STREQ(m.patched_rom_path, "");
    EXPECT_STREQ(m.prefs.patched_sha1, "");
    EXPECT_EQ(std::string(m.prefs.launch_source_path), path("game.sfc"));
    // A null model counts as nothing to patch, not as a failure.
    EXPECT_TRUE(pvs_release_patch_apply(nullptr));
}

TEST_F(ReleasePatchTest, CacheNameExtensions)
{
    // An extension is kept up to 12 characters with its dot: .abcdefghijk has 12 and stays,
    // .abcdefghijkl has 13 and becomes .rom, as does a name without one.
    struct Case {
        const char *file;
        const char *ext;
    } cases[] = {{"game.sfc", ".sfc"}, {"game", ".rom"}, {"game.abcdefghijkl", ".rom"}, {"game.abcdefghijk", ".abcdefghijk"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        LauncherModel &m = prepare("");
        write_file(work_ / c.file, rom_);
        // Selecting has to verify the new file as well, since the patch is refused for an
        // unverified source.
        pvs_select_file(&m, path(c.file).c_str());
        ASSERT_TRUE(pvs_release_patch_apply(&m));
        std::string name = m.patched_rom_path;
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.ext)), c.ext);
        // The fallback must replace an extension, not stand in front of one.
        EXPECT_EQ(name.find(".rom.") , std::string::npos);
    }
}

TEST_F(RomTest, Msu1PatchedCopyIsWrittenAndSelected)
{
    expect_rom();
    write_file(work_ / "game.sfc", rom_);
    write_file(work_ / "msu1.ips", release_patch());
    std::string patch = path("msu1.ips");
    host_.msu1_offered = 1;
    host_.msu1_patch_path = patch.c_str();
    LauncherModel &m = build(path("game.sfc").c_str());
    // The build only marks the patch as pending; the copy is written by the separate call below.
    ASSERT_TRUE(m.msu1_patch_pending);
    testing::internal::CaptureStderr();
    pvs_msu1_write_patched_rom(&m);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = path("game.msu1.sfc");
    EXPECT_NE(err.find("launcher: wrote MSU-1 patched ROM: " + out + "\n"), std::string::npos) << err;
    EXPECT_EQ(read_file(out), patched(rom_));
    // From here the model points to the copy, while the source file keeps its bytes.
    EXPECT_EQ(std::string(m.file_path), out);
    EXPECT_TRUE(m.msu1_patch_done);
    EXPECT_FALSE(m.msu1_patch_pending);
    EXPECT_EQ(read_file(work_ / "game.sfc"), rom_);

    // A damaged patch writes nothing and says so.
    LauncherModel &again = build(path("game.sfc").c_str());
    // The header is right but the first record breaks off after one byte. The file changes after
    // the build, so the failure also shows that the patch is read when the copy is written.
    write_text(work_ / "msu1.ips", "PATCH\x01");
    // The copy from the first half would otherwise look like output of the failed run.
    fs::remove(out);
    testing::internal::CaptureStderr();
    pvs_msu1_write_patched_rom(&again);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("launcher: IPS patch failed (" + patch + ")"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(again.msu1_patch_done);
}

} // namespace
