// Feature resources: the status of a chosen path with its exact texts, the
// ROM check cache (hash again only on a new size or time, a new message only
// for a new expected digest or catalogue), the path in force with shared
// keys and adoption, and applying the MSU-1 pack folder at commit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "sha256_hex.h"
#include "host/app/game_descriptor.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// Sets neither a size nor a digest, so each test adds just the field whose check it is about. The
// format chooses the kind: "directory" and "folder" ask for a folder, the others used here for a
// file.
ManifestResource resource(const std::string &format, bool required = true)
{
    ManifestResource r;
    r.feature = "main";
    r.id = "res";
    r.label = "Resource";
    r.format = format;
    r.required = required;
    return r;
}

struct Status {
    bool ok;
    std::string text;
};

// Runs the query twice, so a test that counts verifier calls or relies on cached digests has to
// allow for two lookups per call. The text comes from the first one.
Status status(const ManifestResource &r, const std::string &path)
{
    Status s{};
    s.ok = mods_resource_status(r, path, &s.text);
    // The verdict does not depend on whether a text is asked for.
    EXPECT_EQ(mods_resource_status(r, path, nullptr), s.ok) << r.id << " " << path;
    return s;
}

// Pins the access and modification times to a whole second with zero nanoseconds, so two calls
// with the same number give identical stamps. A failed ASSERT leaves just this helper; the calling
// test goes on.
void set_mtime(const fs::path &file, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class Resources : public ModsTest {
protected:
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000, 0x3C);
    fs::path rom_file = dir / "game.sfc";

    void SetUp() override
    {
        ModsTest::SetUp();
        testutil::write_file(rom_file, rom.data(), rom.size());
    }
};

TEST_F(Resources, StatusTable)
{
    fs::create_directories(dir / "pack");
    testutil::write_text(dir / "seven.bin", "1234567");
    // A FIFO exists but is not a regular file. A blocking open for reading would wait for a writer
    // that never comes, so a check that opened it this way would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(dir / "pack", dir / "pack-link");
    // 512 zero bytes in front of the ROM make 33280 bytes. The expected digest is that of the
    // 32768 plain bytes, so this copy can match only if those leading 512 are left out of the
    // hash.
    std::vector<uint8_t> headered(512, 0);
    headered.insert(headered.end(), rom.begin(), rom.end());
    testutil::write_file(dir / "headered.smc", headered.data(), headered.size());
    {
        // 64 MiB plus one byte, sparse: too large to be a ROM.
        int fd = ::open((dir / "huge.sfc").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 67108864 + 1), 0);
        ::close(fd);
    }
    const std::string p = dir.path().string();

    ManifestResource folder = resource("directory");
    ManifestResource folder_alias = resource("folder");
    ManifestResource folder_sha1 = resource("folder");
    // A digest of the right length that was not computed from the pack. The status is still ok, so
    // a SHA-1 changes the text here but is not compared.
    folder_sha1.normalized_sha1 = std::string(40, 'a');
    ManifestResource file = resource("");
    ManifestResource optional_file = resource("", false);
    ManifestResource optional_folder = resource("directory", false);
    ManifestResource sized = resource("bin");
    // seven.bin holds the 7 characters "1234567" and passes; the 32768-byte ROM file fails.
    sized.size = 7;
    ManifestResource sha1_file = resource("");
    sha1_file.normalized_sha1 = std::string(40, 'b');
    ManifestResource rom_res = resource("sfc");
    rom_res.normalized_sha256 = testutil::sha256_hex(rom);

    const struct {
        const char *name;
        const ManifestResource &r;
        std::string path;
        bool ok;
        const char *text;
    } cases[] = {
        {"optional file, empty", optional_file, "", true, "Not selected"},
        {"optional folder, empty", optional_folder, "", true, "Not selected"},
        {"required folder, empty", folder, "", false, "Required: select a folder"},
        {"required file, empty", file, "", false, "Required: select a file"},
        {"folder given a file", folder, p + "/seven.bin", false, "Folder not found"},
        {"folder missing", folder_alias, p + "/nothing", false, "Folder not found"},
        {"folder", folder, p + "/pack", true, "Selected"},
        {"folder through a link", folder_alias, p + "/pack-link", true, "Selected"},
        {"folder with a SHA-1", folder_sha1, p + "/pack", true, "Selected; identity verified at launch"},
        {"file given a folder", file, p + "/pack", false, "File not found"},
        {"file missing", file, p + "/nothing.bin", false, "File not found"},
        {"file", file, p + "/seven.bin", true, "Selected"},
        {"file with a SHA-1", sha1_file, p + "/seven.bin", true, "Selected; identity verified at launch"},
        {"right size", sized, p + "/seven.bin", true, "Selected"},
        {"wrong size", sized, rom_file.string(), false, "File size does not match"},
        {"size of a FIFO", sized, p + "/fifo", false, "File size does not match"},
        {"plain file check of a FIFO", file, p + "/fifo", true, "Selected"},
        {"ROM", rom_res, rom_file.string(), true, "ROM verified"},
        {"headered copy of the ROM", rom_res, p + "/headered.smc", true, "ROM verified"},
        {"ROM over 64 MiB", rom_res, p + "/huge.sfc", false, "ROM size is invalid"},
        {"ROM check of a FIFO", rom_res, p + "/fifo", false, "ROM size is invalid"},
        {"another file as ROM", rom_res, p + "/seven.bin", false, "Wrong ROM: select the original supported version"},
    };
    for (const auto &c : cases) {
        Status s = status(c.r, c.path);
        EXPECT_EQ(s.ok, c.ok) << c.name;
        EXPECT_EQ(s.text, c.text) << c.name;
    }
}

// The upper edge of the size check. Getting the wrong-ROM text instead of "ROM size is invalid"
// shows that 67108864 bytes pass the size test and reach the comparison of digests, which fails
// because the file reads as zeros.
TEST_F(Resources, RomOfExactly64MiBIsHashed)
{
    int fd = ::open((dir / "edge.sfc").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 67108864), 0);
    ::close(fd);
    ManifestResource r = resource("sfc");
    r.normalized_sha256 = testutil::sha256_hex(rom);
    EXPECT_EQ(status(r, (dir / "edge.sfc").string()).text, "Wrong ROM: select the original supported version");
}

TEST_F(Resources, UnchangedRomIsNotHashedAgainTouchedOneIs)
{
    ManifestResource r = resource("sfc");
    r.normalized_sha256 = testutil::sha256_hex(rom);
    set_mtime(rom_file, 1700000000);
    EXPECT_EQ(status(r, rom_file.string()).text, "ROM verified");

    // Other bytes of the same size under the same time: the cached digest
    // stands, so the file was not read again.
    std::vector<uint8_t> other(rom.size(), 0x77);
    testutil::write_file(rom_file, other.data(), other.size());
    // This has to follow the write, which sets the modification time to now; the other way round
    // the cache would see a changed file and hash it.
    set_mtime(rom_file, 1700000000);
    EXPECT_EQ(status(r, rom_file.string()).text, "ROM verified");

    // A new modification time makes the next status hash it.
    set_mtime(rom_file, 1700000001);
    Status s = status(r, rom_file.string());
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.text, "Wrong ROM: select the original supported version");

    // The right bytes again, same size, new time: verified once more.
    testutil::write_file(rom_file, rom.data(), rom.size());
    // One more second is needed here, since under 1700000001 the cached digest of the wrong bytes
    // would stand.
    set_mtime(rom_file, 1700000002);
    EXPECT_EQ(status(r, rom_file.string()).text, "ROM verified");
}

// One recorded call of the stub. The path and the expected digest are copied, since the pointers
// need not outlive the call, while the catalogue stays a pointer so that the test can compare its
// identity.
struct VerifierCall {
    std::string path;
    const RomCatalogEntry *catalog;
    int count;
    std::string expected;
    bool null_name, null_help, null_verdict;
    size_t text_size;
};

// The stub has no parameter through which a test could hand it state, so its record and its answer
// live in globals. A test has to reset both before it installs the stub.
std::vector<VerifierCall> g_calls;
int g_verifier_status = 1;

int stub_verifier(const char *path, const RomCatalogEntry *catalog, int count, const char *expected,
                  const char *display_name, const char *help_text, RomVerdict *verdict, char *text, size_t text_size)
{
    g_calls.push_back({path, catalog, count, expected, display_name == nullptr, help_text == nullptr,
                       verdict == nullptr, text_size});
    // The call is recorded first, so the first message is numbered 1. A kept message shows its old
    // number again and a rebuilt one shows the next, which lets the text itself prove whether the
    // verifier ran.
    std::snprintf(text, text_size, "Stub message %zu", g_calls.size());
    return g_verifier_status;
}

// The ROM file stays the same here; the expected digest, the catalogue and the verifier change.
// One call for the first status, one for the new catalogue, one for the other digest and one that
// returns 0 make the four counted at the end.
TEST_F(Resources, MismatchMessageComesFromTheVerifierAndIsRebuiltOnlyWhenItMustBe)
{
    g_calls.clear();
    g_verifier_status = 1;
    mods_set_rom_verifier(stub_verifier);
    RomCatalogEntry catalog[2] = {};
    catalog[0].name = "Quorvex (USA)";
    snes_mod_runtime_set_rom_catalog_c(catalog, 2);

    ManifestResource r = resource("sfc");
    r.normalized_sha256 = std::string(64, 'e');
    EXPECT_EQ(status(r, rom_file.string()).text, "Stub message 1");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].path, rom_file.string());
    // The pointer itself is compared, not the entries: the verifier gets the very array that was
    // set, so it has to stay alive while statuses are asked for.
    EXPECT_EQ(g_calls[0].catalog, catalog);
    EXPECT_EQ(g_calls[0].count, 2);
    EXPECT_EQ(g_calls[0].expected, r.normalized_sha256);
    EXPECT_TRUE(g_calls[0].null_name && g_calls[0].null_help && g_calls[0].null_verdict);
    EXPECT_EQ(g_calls[0].text_size, 256u);

    EXPECT_EQ(status(r, rom_file.string()).text, "Stub message 1") << "kept";
    EXPECT_EQ(g_calls.size(), 1u);

    snes_mod_runtime_set_rom_catalog_c(catalog, 1); // a new generation
    EXPECT_EQ(status(r, rom_file.string()).text, "Stub message 2");
    EXPECT_EQ(g_calls.back().count, 1);

    ManifestResource other = r;
    other.normalized_sha256 = std::string(64, 'd');
    EXPECT_EQ(status(other, rom_file.string()).text, "Stub message 3") << "another expected digest";
    EXPECT_EQ(g_calls.back().expected, other.normalized_sha256);

    // A verifier that accepts, or says nothing, leaves the plain text.
    g_verifier_status = 0;
    // Setting the catalogue again makes the message stale. Without that, the kept "Stub message 3"
    // would come back and the verifier's 0 would not be seen.
    snes_mod_runtime_set_rom_catalog_c(catalog, 2);
    EXPECT_EQ(status(other, rom_file.string()).text, "Wrong ROM: select the original supported version");
    mods_set_rom_verifier(nullptr);
    snes_mod_runtime_set_rom_catalog_c(catalog, 2);
    EXPECT_EQ(status(other, rom_file.string()).text, "Wrong ROM: select the original supported version");
    EXPECT_EQ(g_calls.size(), 4u);
}

// Two packages whose MSU-1 resources share a key, each with one feature.
PackageManifest msu_package(const std::string &id, const std::string &shared_key, bool required = true,
                            bool default_on = true)
{
    PackageManifest p = package(id, {{"main", "Main", {}, {}, default_on}});
    ManifestResource r = resource("directory", required);
    r.id = "pack";
    r.identity = "snes.msu1.pack";
    r.shared_key = shared_key;
    p.resources.push_back(r);
    return p;
}

// Three packages: a has no key, b and c share "msu1-pack". Asking for c's path finds b's own path
// when neither c nor the key has one, and the lookup itself writes it to the shared map, so it is
// not a read without effects.
TEST_F(Resources, SharedKeyAdoptsAnEarlierPerFeaturePath)
{
    InstalledPackages store;
    add(store, msu_package("a.pack", ""));
    add(store, msu_package("b.pack", "msu1-pack"));
    add(store, msu_package("c.pack", "msu1-pack"));
    start(store);
    ModsManager &m = mods_context();
    // b's resource carries a per-feature path from before it had a key.
    mods_feature_selection(manifest("b.pack"), feat("b.pack", "main")).resource_paths["pack"] = "/music/b";
    const ManifestResource &c_res = manifest("c.pack").resources[0];
    EXPECT_EQ(mods_resource_path(m, manifest("c.pack"), feat("c.pack", "main"), c_res), "/music/b");
    EXPECT_EQ(m.shared_resource_paths.at("msu1-pack"), "/music/b") << "kept as the shared path";

    // The shared path is what every resource with the key sees from now on.
    m.shared_resource_paths["msu1-pack"] = "/music/shared";
    const ManifestResource &b_res = manifest("b.pack").resources[0];
    EXPECT_EQ(mods_resource_path(m, manifest("b.pack"), feat("b.pack", "main"), b_res), "/music/shared");
    // A resource without a key keeps its own path.
    const ManifestResource &a_res = manifest("a.pack").resources[0];
    EXPECT_EQ(mods_resource_path(m, manifest("a.pack"), feat("a.pack", "main"), a_res), "");
}

class ApplyResources : public Resources {
protected:
    testutil::ScopedEnv msu{"ORVANE_MSU1", nullptr};

    // Tells an unset variable from an empty one, and avoids building a string from the null that
    // getenv returns.
    std::string env()
    {
        const char *v = std::getenv("ORVANE_MSU1");
        return v ? v : "<unset>";
    }
};

// The folder published is that of the first enabled feature in package id order that has a path;
// b.pack is added first to show that the order of installation does not count. A bad path stops
// the search with an error instead of passing on to the next package.
TEST_F(ApplyResources, FirstPackageInIdOrderWinsAndNoneRemovesTheVariable)
{
    fs::create_directories(dir / "a-music");
    fs::create_directories(dir / "b-music");
    InstalledPackages store;
    add(store, msu_package("b.pack", ""));
    add(store, msu_package("a.pack", "", false));
    start(store);
    ModsManager &m = mods_context();
    auto set_path = [&](const std::string &id, const fs::path &path) {
        mods_feature_selection(manifest(id), feat(id, "main")).resource_paths["pack"] = path.string();
    };
    set_path("a.pack", dir / "a-music");
    set_path("b.pack", dir / "b-music");
    std::string error;
    ASSERT_TRUE(mods_apply_resources(m, &error)) << error;
    EXPECT_EQ(env(), (dir / "a-music").string());

    // An optional pack left unselected gives way to the next one.
    set_path("a.pack", "");
    ASSERT_TRUE(mods_apply_resources(m, &error)) << error;
    EXPECT_EQ(env(), (dir / "b-music").string());

    // An optional pack naming a missing folder fails with its status and
    // leaves the environment as it was.
    set_path("a.pack", dir / "gone");
    // b.pack still has a valid folder, but an optional pack is passed over for an empty path, not
    // for a wrong one.
    EXPECT_FALSE(mods_apply_resources(m, &error));
    EXPECT_EQ(error, "Folder not found");
    EXPECT_EQ(env(), (dir / "b-music").string());

    // No enabled feature with a pack: the variable goes, silently since
    // this runtime set it.
    set_choice("a.pack", "main", false);
    // a.pack still names the missing folder, and the next call succeeds, so the paths of disabled
    // features do not make it fail.
    set_choice("b.pack", "main", false);
    StderrCapture err;
    ASSERT_TRUE(mods_apply_resources(m, &error)) << error;
    EXPECT_EQ(env(), "<unset>");
    EXPECT_EQ(err.text(), "");
}

TEST_F(ApplyResources, RelativeFolderIsPublishedAbsolute)
{
    // A folder named like one of the MSU-1 model's keywords.
    fs::create_directories(dir / "on");
    // Makes "on" a valid relative path. An absolute value keeps its meaning after a later change
    // of directory and cannot be taken for a keyword.
    testutil::ChangeDir cd(dir.path());
    InstalledPackages store;
    add(store, msu_package("a.pack", ""));
    start(store);
    mods_feature_selection(manifest("a.pack"), feat("a.pack", "main")).resource_paths["pack"] = "on";
    std::string error;
    ASSERT_TRUE(mods_apply_resources(mods_context(), &error)) << error;
    // current_path() is used because it may differ in spelling from dir, for example when the
    // temporary folder is reached through a symbolic link.
    EXPECT_EQ(env(), (fs::current_path() / "on").string());
    EXPECT_TRUE(fs::path(env()).is_absolute());
}

TEST_F(ApplyResources, RemovingAValueSetBeforeStartSaysSo)
{
    // Set before start(), so the value counts as the user's and its removal is reported, unlike a
    // value that mods_apply_resources published itself.
    setenv("ORVANE_MSU1", "/user/music", 1);
    InstalledPackages store;
    add(store, msu_package("a.pack", "", true, false));
    start(store);
    std::string error;
    {
        StderrCapture err;
        ASSERT_TRUE(mods_apply_resources(mods_context(), &error)) << error;
        EXPECT_EQ(err.text(), "mods: ORVANE_MSU1 was set to '/user/music' before start; no enabled mod supplies "
                              "an MSU-1 pack, so it is removed\n");
    }
    EXPECT_EQ(env(), "<unset>");
    StderrCapture again;
    ASSERT_TRUE(mods_apply_resources(mods_context(), &error)) << error;
    EXPECT_EQ(again.text(), "") << "said once";
}

// Two ways for a commit to fail. An optional pack with a bad path gets past the plan, so
// state.toml is written before applying it fails; a required pack without a path is stopped by the
// plan, and no file appears.
TEST_F(ApplyResources, CommitWritesStateThenFailsOnAMissingOptionalPack)
{
    setenv("ORVANE_MSU1", "/before", 1);
    InstalledPackages store;
    add(store, msu_package("a.pack", "", false));
    start(store);
    mods_feature_selection(manifest("a.pack"), feat("a.pack", "main")).resource_paths["pack"] =
        (dir / "gone").string();
    std::string error;
    EXPECT_FALSE(mods_commit_plan("", &error));
    EXPECT_EQ(error, "Folder not found");
    EXPECT_EQ(mods_context().last_error, "Folder not found");
    EXPECT_TRUE(fs::exists(dir / "mods" / "state.toml"));
    EXPECT_EQ(env(), "/before");

    // A required one is refused by the plan before anything is written.
    mods_test_reset();
    // The first half left this file behind; unless it is deleted, the last check would find it and
    // fail.
    fs::remove(dir / "mods" / "state.toml");
    InstalledPackages required;
    add(required, msu_package("a.pack", ""));
    start(required);
    EXPECT_FALSE(mods_commit_plan("", &error));
    EXPECT_EQ(error, "Resolve the highlighted mod conflicts before Play.");
    EXPECT_FALSE(fs::exists(dir / "mods" / "state.toml"));
}

} // namespace
