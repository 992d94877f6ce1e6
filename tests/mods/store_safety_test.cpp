// What installs and removals through the provider table may touch in the
// package store, with real folders, real symbolic links and archives made by
// the zip tool: nothing outside the mods folder through a link at an id or a
// version folder, no folder the page never showed, exactly the one version
// folder a Remove names (and its id folder once empty), and the staging
// folders of killed installs only once they have been still for ten minutes.
#include <chrono>
#include <map>
#include <set>

#include "mods/provider/provider.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

std::string manifest_text(const std::string &id, const std::string &version)
{
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Pack\"\n"
           "[[target]]\ngame_id = \"" + kTarget + "\"\nrom_sha256 = \"" + kStockSha + "\"\n"
           "[[feature]]\nid = \"core\"\nname = \"Core\"\n";
}

// A manifest the reader refuses (its third line), so the scan lists the
// folder as a load failure.
std::string bad_manifest(const std::string &id)
{
    return "format_version = 1\nid = \"" + id + "\"\nthis line is wrong\n";
}

// Every entry under a folder with what it is: a file's bytes, a link's
// target, or a folder mark. Links are not followed.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        if (it->is_symlink())
            out[rel] = "link -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "folder";
        else
            out[rel] = "file: " + testutil::read_text(it->path());
    }
    return out;
}

class StoreSafety : public ModsTest {
protected:
    fs::path mods = dir / "mods";
    fs::path packages = mods / "packages";

    void write(const fs::path &file, const std::string &text)
    {
        fs::create_directories(file.parent_path());
        testutil::write_text(file, text);
    }

    void init()
    {
        std::string err;
        ASSERT_TRUE(mods_initialize(mods, kTarget, kStockSha, &err)) << err;
    }

    fs::path archive(const std::string &id, const std::string &version)
    {
        fs::path src = dir / ("src-" + id + "-" + version);
        fs::create_directories(src);
        testutil::write_text(src / "manifest.toml", manifest_text(id, version));
        testutil::write_text(src / "data.bin", "package data");
        fs::path out = dir / (id + "-" + version + ".snesmod");
        auto r = testutil::run_process({"zip", "-q", "-r", out.string(), "."}, "", {}, src);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return out;
    }

    bool staging_left()
    {
        for (const auto &entry : fs::directory_iterator(mods))
            if (entry.path().filename().string().rfind(".staging-", 0) == 0)
                return true;
        return false;
    }

    std::vector<std::string> failures()
    {
        std::vector<std::string> out;
        ModDiagnosticInfo d;
        for (int i = 0; T().load_failure_get(T().context, i, &d); i++)
            out.push_back(std::string(d.related_package_id) + " " + d.related_feature_id);
        return out;
    }
};

// A symbolic link at packages/<id> or at packages/<id>/<version>, placed by
// hand, pointing at a folder outside the mods folder that holds the user's
// own files. Neither a Remove nor an install ever deletes or writes there:
// through a link at the id folder both are refused with a reason that names
// the link; a link at the version folder is itself what a Remove removes,
// and an install is refused. The outside folder is checked byte for byte.
TEST_F(StoreSafety, NothingIsDeletedOrWrittenThroughASymbolicLinkInTheStore)
{
    enum Level { IdFolder, VersionFolder };
    const struct {
        const char *name;
        Level level;
        bool loads; // the linked folder holds a package the scan loads
        bool removed;
    } cases[] = {
        {"id folder linked to a folder with a failed version", IdFolder, false, false},
        {"id folder linked to a folder with a loaded version", IdFolder, true, false},
        {"version folder linked to a failed package", VersionFolder, false, true},
        {"version folder linked to a loaded package", VersionFolder, true, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mods = dir / ("mods-" + std::to_string(n));
        packages = mods / "packages";
        const fs::path outside = dir / ("outside-" + std::to_string(n++));
        const fs::path version_files = c.level == IdFolder ? outside / "1.0.0" : outside;
        write(version_files / "manifest.toml", c.loads ? manifest_text("sym.pack", "1.0.0") : bad_manifest("sym.pack"));
        write(version_files / "notes.txt", "the user's notes\n");
        write(version_files / "saves" / "slot1.bin", std::string("\x01\x02\x00\x03", 4));
        write(outside / "keep.txt", "kept\n");
        const fs::path link = c.level == IdFolder ? packages / "sym.pack" : packages / "sym.pack" / "1.0.0";
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(outside, link);
        const std::map<std::string, std::string> before = snapshot(outside);
        init();
        if (c.loads)
            ASSERT_EQ(T().version_count(T().context, "sym.pack"), 1);
        else
            ASSERT_EQ(failures(), (std::vector<std::string>{"sym.pack 1.0.0"}));

        // An install of that id and version, and (through the id folder) of
        // another version.
        for (const char *version : {"1.0.0", "2.0.0"}) {
            if (c.level == VersionFolder && std::string(version) == "2.0.0")
                continue;
            EXPECT_EQ(T().install(T().context, archive("sym.pack", version).c_str()), 0) << version;
            EXPECT_EQ(provider_error(), "cannot install sym.pack " + std::string(version) + ": " + link.string() +
                                   " is a symbolic link; nothing is written through it")
                << version;
            EXPECT_FALSE(staging_left()) << version;
        }
        EXPECT_EQ(snapshot(outside), before);

        const int removed = T().remove(T().context, "sym.pack", "1.0.0");
        EXPECT_EQ(snapshot(outside), before) << "the linked folder is untouched";
        if (c.removed) {
            EXPECT_EQ(removed, 1) << provider_error();
            EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link itself is removed";
            EXPECT_FALSE(fs::exists(packages / "sym.pack")) << "and its id folder, left empty";
            EXPECT_EQ(T().version_count(T().context, "sym.pack"), 0);
            EXPECT_TRUE(failures().empty());
        } else {
            EXPECT_EQ(removed, 0);
            EXPECT_EQ(provider_error(), "Cannot remove package version: " + link.string() +
                                   " is a symbolic link; nothing is deleted through it.");
            EXPECT_TRUE(fs::is_symlink(link)) << "the link stays";
        }
    }
}

// An install never deletes a packages/<id>/<version> folder the page never
// showed: one without a manifest (here the user's notes) stays as it is,
// and the install says which folder is in its way, whether the caller lets
// an install replace a folder or not.
TEST_F(StoreSafety, AnInstallNeverDeletesAFolderWithoutAManifest)
{
    const fs::path folder = packages / "a.pack" / "1.0.0";
    write(folder / "notes.txt", "my notes about this mod\n");
    write(folder / "shots" / "one.png", std::string("\x89PNG\r\n\x1a\n", 8));
    const std::map<std::string, std::string> before = snapshot(folder);
    init();
    EXPECT_TRUE(failures().empty()) << "a folder without a manifest is not shown";
    const std::string refusal = "cannot install a.pack 1.0.0: " + folder.string() +
                                " is not a package folder (it has no manifest.toml) and is left as it is; move it "
                                "away first";
    EXPECT_EQ(T().install(T().context, archive("a.pack", "1.0.0").c_str()), 0);
    EXPECT_EQ(provider_error(), refusal);
    std::string id, version, message;
    EXPECT_FALSE(package_install_archive(mods, archive("a.pack", "1.0.0"), id, version, &message, true));
    EXPECT_EQ(message, refusal);
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_FALSE(staging_left());
    EXPECT_EQ(T().version_count(T().context, "a.pack"), 0);

    // Moved away, the folder makes room and the install goes through.
    fs::rename(folder, dir / "notes-moved");
    EXPECT_EQ(T().install(T().context, archive("a.pack", "1.0.0").c_str()), 1) << provider_error();
    EXPECT_EQ(snapshot(dir / "notes-moved"), before);
}

// Remove of a version that failed to load removes that version folder only:
// the loaded version of the same package, its files and its id folder stay.
TEST_F(StoreSafety, RemovingAFailedVersionLeavesTheLoadedOneOfTheSamePackage)
{
    write(packages / "two.pack" / "1.0.0" / "manifest.toml", manifest_text("two.pack", "1.0.0"));
    write(packages / "two.pack" / "1.0.0" / "data.bin", "loaded data");
    write(packages / "two.pack" / "2.0.0" / "manifest.toml", bad_manifest("two.pack"));
    const std::map<std::string, std::string> loaded = snapshot(packages / "two.pack" / "1.0.0");
    init();
    ASSERT_EQ(failures(), (std::vector<std::string>{"two.pack 2.0.0"}));
    ASSERT_EQ(T().version_count(T().context, "two.pack"), 1);

    ASSERT_EQ(T().remove(T().context, "two.pack", "2.0.0"), 1) << provider_error();
    EXPECT_FALSE(fs::exists(packages / "two.pack" / "2.0.0"));
    ASSERT_TRUE(fs::is_directory(packages / "two.pack" / "1.0.0")) << "the loaded version's folder stays";
    EXPECT_EQ(snapshot(packages / "two.pack" / "1.0.0"), loaded);
    EXPECT_EQ(T().version_count(T().context, "two.pack"), 1);
    EXPECT_TRUE(failures().empty());
}

// Two failed version folders whose names differ only past what the
// load-failure record holds (95 bytes) read alike on the page: a Remove
// with that text could mean either, so neither is removed.
TEST_F(StoreSafety, TwoFailedFoldersThatReadAlikeAreNeitherRemoved)
{
    const std::string common = "1.0.0-" + std::string(100, 'a');
    for (const char *tail : {"x", "y"})
        write(packages / "alike.pack" / (common + tail) / "manifest.toml", bad_manifest("alike.pack"));
    init();
    ModDiagnosticInfo first, second;
    ASSERT_EQ(T().load_failure_get(T().context, 0, &first), 1);
    ASSERT_EQ(T().load_failure_get(T().context, 1, &second), 1);
    ASSERT_STREQ(first.related_package_id, second.related_package_id);
    ASSERT_STREQ(first.related_feature_id, second.related_feature_id) << "the page shows both alike";

    EXPECT_EQ(T().remove(T().context, first.related_package_id, first.related_feature_id), 0);
    EXPECT_EQ(provider_error(), "Cannot remove package version.");
    for (const char *tail : {"x", "y"})
        EXPECT_TRUE(fs::exists(packages / "alike.pack" / (common + tail) / "manifest.toml")) << tail;
    EXPECT_EQ(failures().size(), 2u);
}

// Removing a package's last version removes its id folder with it, for an
// installed version and for one that failed to load; while another version
// or a file of the user's is in the id folder, the id folder stays.
TEST_F(StoreSafety, RemovingTheLastVersionRemovesTheEmptyIdFolder)
{
    write(packages / "bad.pack" / "1.0.0" / "manifest.toml", bad_manifest("bad.pack"));
    write(packages / "noted.pack" / "1.0.0" / "manifest.toml", manifest_text("noted.pack", "1.0.0"));
    write(packages / "noted.pack" / "README.txt", "the user's file\n");
    init();
    ASSERT_EQ(T().install(T().context, archive("a.pack", "1.0.0").c_str()), 1) << provider_error();
    ASSERT_EQ(T().install(T().context, archive("a.pack", "2.0.0").c_str()), 1) << provider_error();

    ASSERT_EQ(T().remove(T().context, "a.pack", "1.0.0"), 1) << provider_error();
    EXPECT_TRUE(fs::is_directory(packages / "a.pack" / "2.0.0")) << "another version is left";
    ASSERT_EQ(T().remove(T().context, "a.pack", "2.0.0"), 1) << provider_error();
    EXPECT_FALSE(fs::exists(packages / "a.pack"));

    ASSERT_EQ(T().remove(T().context, "bad.pack", "1.0.0"), 1) << provider_error();
    EXPECT_FALSE(fs::exists(packages / "bad.pack"));

    ASSERT_EQ(T().remove(T().context, "noted.pack", "1.0.0"), 1) << provider_error();
    EXPECT_EQ(testutil::read_text(packages / "noted.pack" / "README.txt"), "the user's file\n");
    EXPECT_TRUE(fs::is_directory(packages));
}

// Start-up sweeps a staging folder left by a killed install once it has not
// changed for ten minutes: one still for nine minutes (an install that may
// still be running in another program) stays, one still for eleven goes.
TEST_F(StoreSafety, AStagingFolderGoesAfterTenMinutesStillNotBefore)
{
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const char *name;
        std::chrono::minutes age;
        bool stays;
    } cases[] = {{".staging-900", std::chrono::minutes(9), true}, {".staging-1100", std::chrono::minutes(11), false}};
    for (const auto &c : cases) {
        write(mods / c.name / "part.bin", "unpacked");
        fs::last_write_time(mods / c.name, now - c.age);
    }
    {
        StderrCapture err;
        init();
    }
    for (const auto &c : cases)
        EXPECT_EQ(fs::exists(mods / c.name), c.stays) << c.name;
    EXPECT_EQ(testutil::read_text(mods / ".staging-900" / "part.bin"), "unpacked");
}

} // namespace
