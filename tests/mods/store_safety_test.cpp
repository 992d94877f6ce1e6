// What installs and removals through the provider table may touch in the
// package store, with real folders, real symbolic links and archives made by
// the zip tool: nothing outside the mods folder through a link at an id or a
// version folder, no folder the page never showed, exactly the one version
// folder a Remove names (and its id folder once empty), and the staging
// folders of killed installs only once they have been still for ten minutes.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "mods/provider/provider.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// std::filesystem::rename (the form with an error code) as this program's
// code calls it (the program links with --wrap of its name): while
// g_refused_publishes is above 0, the rename of a staging folder (the
// install's publish) fails with EXDEV and counts it down, as it does when
// packages/<id> is a mount of yet another disk; every other rename reaches
// the library.
int g_refused_publishes = 0;

} // namespace

#define FS_RENAME_SYMBOL "_ZNSt10filesystem6renameERKNS_7__cxx114pathES3_RSt10error_code"
void real_fs_rename(const fs::path &from, const fs::path &to, std::error_code &ec) noexcept
    __asm__("__real_" FS_RENAME_SYMBOL);
void wrapped_fs_rename(const fs::path &from, const fs::path &to, std::error_code &ec) noexcept
    __asm__("__wrap_" FS_RENAME_SYMBOL);

void wrapped_fs_rename(const fs::path &from, const fs::path &to, std::error_code &ec) noexcept
{
    if (g_refused_publishes > 0 && from.filename().string().rfind(".staging-", 0) == 0) {
        g_refused_publishes--;
        ec = std::make_error_code(std::errc::cross_device_link);
        return;
    }
    real_fs_rename(from, to, ec);
}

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

    bool staging_left() { return modtest::staging_left(mods); }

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
        const std::map<std::string, std::string> before = testutil::tree_snapshot(outside);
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
        EXPECT_EQ(testutil::tree_snapshot(outside), before);

        const int removed = T().remove(T().context, "sym.pack", "1.0.0");
        EXPECT_EQ(testutil::tree_snapshot(outside), before) << "the linked folder is untouched";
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
    const std::map<std::string, std::string> before = testutil::tree_snapshot(folder);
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
    EXPECT_EQ(testutil::tree_snapshot(folder), before);
    EXPECT_FALSE(staging_left());
    EXPECT_EQ(T().version_count(T().context, "a.pack"), 0);

    // Moved away, the folder makes room and the install goes through.
    fs::rename(folder, dir / "notes-moved");
    EXPECT_EQ(T().install(T().context, archive("a.pack", "1.0.0").c_str()), 1) << provider_error();
    EXPECT_EQ(testutil::tree_snapshot(dir / "notes-moved"), before);
}

// Remove of a version that failed to load removes that version folder only:
// the loaded version of the same package, its files and its id folder stay.
TEST_F(StoreSafety, RemovingAFailedVersionLeavesTheLoadedOneOfTheSamePackage)
{
    write(packages / "two.pack" / "1.0.0" / "manifest.toml", manifest_text("two.pack", "1.0.0"));
    write(packages / "two.pack" / "1.0.0" / "data.bin", "loaded data");
    write(packages / "two.pack" / "2.0.0" / "manifest.toml", bad_manifest("two.pack"));
    const std::map<std::string, std::string> loaded = testutil::tree_snapshot(packages / "two.pack" / "1.0.0");
    init();
    ASSERT_EQ(failures(), (std::vector<std::string>{"two.pack 2.0.0"}));
    ASSERT_EQ(T().version_count(T().context, "two.pack"), 1);

    ASSERT_EQ(T().remove(T().context, "two.pack", "2.0.0"), 1) << provider_error();
    EXPECT_FALSE(fs::exists(packages / "two.pack" / "2.0.0"));
    ASSERT_TRUE(fs::is_directory(packages / "two.pack" / "1.0.0")) << "the loaded version's folder stays";
    EXPECT_EQ(testutil::tree_snapshot(packages / "two.pack" / "1.0.0"), loaded);
    EXPECT_EQ(T().version_count(T().context, "two.pack"), 1);
    EXPECT_TRUE(failures().empty());
}

// A load-failure row names exactly its folder however long the folder's
// names are, and its Remove removes that folder only. A loaded package whose
// id fills the record's 95 bytes keeps its folder and files when the failed
// copy beside it, named that id and "-old", is removed. Two failed version
// folders whose long names differ only in the middle, where the record cuts
// them, read apart, and each Remove takes its own. Only records that read exactly alike (here
// a folder named as another row reads) are removed neither.
TEST_F(StoreSafety, EachFailureRowRemovesExactlyTheFolderItShows)
{
    const std::string id = "long." + std::string(90, 'a');
    ASSERT_EQ(id.size(), 95u);
    write(packages / id / "1.0.0" / "manifest.toml", manifest_text(id, "1.0.0"));
    write(packages / id / "1.0.0" / "data.bin", "loaded data");
    write(packages / (id + "-old") / "1.0.0" / "manifest.toml", manifest_text(id, "1.0.0"));
    write(packages / (id + "-old") / "1.0.0" / "notes.txt", "old notes");
    // Alike but for one byte in the middle, far from both ends of a cut.
    const auto alike = [](const char *middle) {
        return "1.0.0-" + std::string(60, 'a') + middle + std::string(60, 'b');
    };
    for (const char *middle : {"x", "y"})
        write(packages / "alike.pack" / alike(middle) / "manifest.toml", bad_manifest("alike.pack"));
    const std::map<std::string, std::string> loaded = testutil::tree_snapshot(packages / id);
    init();
    ASSERT_EQ(T().version_count(T().context, id.c_str()), 1);
    const std::vector<std::string> rows = failures();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0], rows[1]) << "names alike but for the cut middle read apart";
    EXPECT_NE(rows[2], id + " 1.0.0") << "the -old copy's row does not read as the loaded package";
    EXPECT_NE(rows[2].find("-old#"), std::string::npos) << "its row keeps the end of its name: " << rows[2];

    // Rows in folder order: alike.pack's two versions, then the "-old" copy.
    const struct {
        fs::path folder;
        int row;
    } removals[] = {{packages / (id + "-old"), 2}, {packages / "alike.pack" / alike("x"), 0}};
    for (const auto &r : removals) {
        ModDiagnosticInfo d;
        ASSERT_EQ(T().load_failure_get(T().context, r.row, &d), 1);
        EXPECT_EQ(T().remove(T().context, d.related_package_id, d.related_feature_id), 1) << provider_error();
        EXPECT_FALSE(fs::exists(r.folder)) << r.folder;
    }
    EXPECT_EQ(testutil::tree_snapshot(packages / id), loaded) << "the loaded package keeps every file";
    EXPECT_EQ(T().version_count(T().context, id.c_str()), 1);
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_TRUE(fs::exists(packages / "alike.pack" / alike("y") / "manifest.toml"));

    // A folder named exactly as the remaining row reads: neither is removed.
    ModDiagnosticInfo d;
    ASSERT_EQ(T().load_failure_get(T().context, 0, &d), 1);
    write(packages / "alike.pack" / d.related_feature_id / "manifest.toml", bad_manifest("alike.pack"));
    init();
    ASSERT_EQ(failures().size(), 2u);
    EXPECT_EQ(T().remove(T().context, d.related_package_id, d.related_feature_id), 0);
    EXPECT_EQ(provider_error(), "Cannot remove package version.");
    EXPECT_TRUE(fs::exists(packages / "alike.pack" / alike("y") / "manifest.toml"));
    EXPECT_TRUE(fs::exists(packages / "alike.pack" / d.related_feature_id / "manifest.toml"));
}

// The page listed x.pack 1.0.0 as a package that failed to load, with the
// user's work file and a picture under assets/ in it; what the user did with
// that folder afterwards decides what an install of x.pack 1.0.0, or the
// row's Remove, may do. A folder moved away and another put in its place, a
// file added to it, a line appended to the work file, the picture rewritten
// with its size and modification time kept, renamed or given another mode,
// or the manifest mended in place: the folder is no longer the one listed,
// so both refuse, name it, and every file stays byte for byte. Left as
// listed, the install replaces it.
TEST_F(StoreSafety, AFolderChangedAfterTheListIsNeitherReplacedNorRemoved)
{
    const fs::path folder = packages / "x.pack" / "1.0.0";
    const fs::path moved = dir / "x.pack-moved";
    const fs::path picture = folder / "assets" / "tex.bin";
    enum Change {
        none,
        moved_and_own_failing,
        moved_and_own_loading,
        file_added,
        line_appended,
        picture_rewritten_same_size_and_time,
        picture_renamed,
        picture_mode_changed,
        mended_in_place
    };
    const struct {
        const char *name;
        Change change;
    } cases[] = {
        {"moved away, the user's own folder with a manifest that fails", moved_and_own_failing},
        {"moved away, the user's own folder with a manifest that loads", moved_and_own_loading},
        {"a file added to the listed folder", file_added},
        {"a line appended to the work file in the listed folder", line_appended},
        {"a picture under assets/ rewritten with its size and modification time kept",
         picture_rewritten_same_size_and_time},
        {"a picture under assets/ renamed", picture_renamed},
        {"a picture under assets/ given another mode", picture_mode_changed},
        {"the listed manifest mended in place", mended_in_place},
        {"left as listed", none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mods);
        fs::remove_all(moved);
        write(folder / "manifest.toml", bad_manifest("x.pack"));
        write(folder / "old.txt", "the old copy's file");
        write(folder / "work.txt", "the user's work\n");
        write(picture, "ABCDEFGH");
        const fs::file_time_type picture_time = fs::last_write_time(picture);
        init();
        ASSERT_EQ(failures(), (std::vector<std::string>{"x.pack 1.0.0"}));
        switch (c.change) {
        case moved_and_own_failing:
        case moved_and_own_loading:
            fs::rename(folder, moved);
            write(folder / "manifest.toml",
                  c.change == moved_and_own_loading ? manifest_text("x.pack", "1.0.0") : bad_manifest("x.pack"));
            write(folder / "work.txt", "the user's work");
            break;
        case file_added:
            write(folder / "notes.txt", "the user's notes");
            break;
        case line_appended:
            std::ofstream(folder / "work.txt", std::ios::app) << "another line\n";
            break;
        case picture_rewritten_same_size_and_time:
            write(picture, "HGFEDCBA");
            fs::last_write_time(picture, picture_time);
            break;
        case picture_renamed:
            fs::rename(picture, folder / "assets" / "tex-old.bin");
            break;
        case picture_mode_changed:
            fs::permissions(picture, fs::perms::owner_read | fs::perms::owner_write);
            break;
        case mended_in_place:
            write(folder / "manifest.toml", manifest_text("x.pack", "1.0.0"));
            break;
        case none:
            break;
        }
        const std::map<std::string, std::string> before = testutil::tree_snapshot(folder);
        const fs::path package = archive("x.pack", "1.0.0");
        if (c.change == none) {
            EXPECT_EQ(T().install(T().context, package.c_str()), 1) << provider_error();
            EXPECT_EQ(testutil::read_text(folder / "data.bin"), "package data");
            EXPECT_FALSE(fs::exists(folder / "old.txt"));
            EXPECT_FALSE(staging_left());
            continue;
        }
        EXPECT_EQ(T().install(T().context, package.c_str()), 0);
        EXPECT_EQ(provider_error(), "cannot install x.pack 1.0.0: " + folder.string() +
                                        " changed after the package list was read and is left as it is; move it "
                                        "away first");
        EXPECT_EQ(testutil::tree_snapshot(folder), before);
        EXPECT_FALSE(staging_left());
        EXPECT_EQ(T().remove(T().context, "x.pack", "1.0.0"), 0);
        EXPECT_EQ(provider_error(), "Cannot remove package version: " + folder.string() +
                                        " changed after the package list was read; nothing was removed.");
        EXPECT_EQ(testutil::tree_snapshot(folder), before);
        if (fs::exists(moved)) {
            EXPECT_EQ(testutil::read_text(moved / "old.txt"), "the old copy's file");
        }
    }
}

// A listed folder is stamped whole or not at all. One that holds more than
// 65,536 entries under it, more than any package, cannot be: its install
// and its Remove refuse, say why, and leave every entry; with one entry
// fewer, listed again, the install replaces it as any listed folder.
TEST_F(StoreSafety, AFolderOfMoreEntriesThanAPackageHoldsIsNeitherReplacedNorRemoved)
{
    const fs::path folder = packages / "x.pack" / "1.0.0";
    const fs::path package = archive("x.pack", "1.0.0");
    // manifest.toml, many/ and 65,535 files in it.
    write(folder / "manifest.toml", bad_manifest("x.pack"));
    fs::create_directories(folder / "many");
    for (int i = 0; i < 65535; i++)
        testutil::write_text(folder / "many" / std::to_string(i), "");
    init();
    ASSERT_EQ(failures(), (std::vector<std::string>{"x.pack 1.0.0"}));
    EXPECT_EQ(T().install(T().context, package.c_str()), 0);
    EXPECT_EQ(provider_error(), "cannot install x.pack 1.0.0: " + folder.string() +
                                    " cannot be checked against the package list (it holds more than 65536 "
                                    "entries) and is left as it is; move it away first");
    EXPECT_FALSE(staging_left());
    EXPECT_EQ(T().remove(T().context, "x.pack", "1.0.0"), 0);
    EXPECT_EQ(provider_error(), "Cannot remove package version: " + folder.string() +
                                    " cannot be checked against the package list (it holds more than 65536 "
                                    "entries); nothing was removed.");
    EXPECT_EQ(testutil::read_text(folder / "manifest.toml"), bad_manifest("x.pack"));
    size_t left = 0;
    for (const auto &entry : fs::directory_iterator(folder / "many"))
        left += entry.is_regular_file();
    EXPECT_EQ(left, 65535u);

    // One file fewer, listed anew: 65,536 entries.
    fs::remove(folder / "many" / "0");
    init();
    ASSERT_EQ(failures(), (std::vector<std::string>{"x.pack 1.0.0"}));
    EXPECT_EQ(T().install(T().context, package.c_str()), 1) << provider_error();
    EXPECT_EQ(testutil::read_text(folder / "data.bin"), "package data");
    EXPECT_FALSE(fs::exists(folder / "many"));
}

// The same for a folder that cannot be walked whole: the user (not root here)
// cannot read its assets/ folder. An install in a program of that user
// refuses, says why, and leaves the folder as it was.
TEST_F(StoreSafety, AFolderThatCannotBeReadWholeIsNotReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the install as another user";
    ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv is needed to drop root for this test";
    const fs::path folder = packages / "x.pack" / "1.0.0";
    write(folder / "manifest.toml", bad_manifest("x.pack"));
    write(folder / "work.txt", "the user's work\n");
    write(folder / "assets" / "tex.bin", "ABCDEFGH");
    const std::map<std::string, std::string> before = testutil::tree_snapshot(folder);
    const fs::path package = archive("x.pack", "1.0.0");
    fs::permissions(dir.path(), fs::perms::all);
    for (auto it = fs::recursive_directory_iterator(mods); it != fs::recursive_directory_iterator(); ++it)
        ASSERT_EQ(lchown(it->path().c_str(), 65534, 65534), 0) << it->path();
    ASSERT_EQ(lchown(mods.c_str(), 65534, 65534), 0);
    fs::permissions(folder / "assets", fs::perms::none);
    const testutil::ProcResult r = testutil::run_process(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
         std::string(ORVANE_BINARY_DIR) + "/mods_install_probe", mods.string(), package.string()},
        "", {});
    fs::permissions(folder / "assets", fs::perms::owner_all);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "refused: cannot install x.pack 1.0.0: " + folder.string() +
                         " cannot be checked against the package list (cannot read assets: Permission denied) and "
                         "is left as it is; move it away first\n");
    EXPECT_EQ(testutil::tree_snapshot(folder), before);
    EXPECT_FALSE(staging_left());
}

// The packages folder is a link to a folder on another file system (here a
// tmpfs), as a user keeps large packages on another disk. An install there,
// over a listed failure and of a new package, puts the new version in place
// and the replaced folder is gone; no staging folder, no folder put aside
// and no empty id folder is left, and the user's other files stay.
TEST_F(StoreSafety, InstallsLandOnAPackagesFolderOnAnotherFileSystem)
{
    testutil::OtherFileSystemDir other;
    if (other.path().empty())
        GTEST_SKIP() << other.why();
    const fs::path target = other.path() / "packages";
    write(target / "x.pack" / "1.0.0" / "manifest.toml", bad_manifest("x.pack"));
    write(target / "x.pack" / "1.0.0" / "old.txt", "the old copy's file");
    write(target / "notes.txt", "the user's notes");
    fs::create_directories(mods);
    fs::create_directory_symlink(target, packages);
    init();
    ASSERT_EQ(failures(), (std::vector<std::string>{"x.pack 1.0.0"}));

    for (const char *id : {"x.pack", "y.pack"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(T().install(T().context, archive(id, "1.0.0").c_str()), 1) << provider_error();
        EXPECT_EQ(testutil::read_text(target / id / "1.0.0" / "data.bin"), "package data");
        EXPECT_EQ(T().version_count(T().context, id), 1);
    }
    EXPECT_TRUE(failures().empty());
    EXPECT_FALSE(staging_left());
    std::set<std::string> listed;
    for (const auto &entry : fs::directory_iterator(target))
        listed.insert(entry.path().filename().string());
    EXPECT_EQ(listed, (std::set<std::string>{"notes.txt", "x.pack", "y.pack"}));
    EXPECT_EQ(testutil::tree_snapshot(target / "x.pack"),
              (std::map<std::string, std::string>{
                  {"1.0.0", "folder"},
                  {"1.0.0/data.bin", "file: package data"},
                  {"1.0.0/manifest.toml", "file: " + manifest_text("x.pack", "1.0.0")}}));
    EXPECT_EQ(testutil::read_text(target / "notes.txt"), "the user's notes");
}

// The packages folder is a link to a folder on another file system, where
// x.pack 1.0.0 failed to load, and the rename that publishes an install
// fails there (EXDEV, as when the id folder is a mount of yet another disk).
// The install over the listed failure says why, and the folder it had moved
// aside is back, byte for byte; an install of a new package leaves no id
// folder. Nothing of the install is left, and the row still names its
// folder as listed: once the rename works, its Remove, or another install,
// takes it.
TEST_F(StoreSafety, APublishThatFailsOnAnotherFileSystemPutsTheOldFolderBack)
{
    testutil::OtherFileSystemDir other;
    if (other.path().empty())
        GTEST_SKIP() << other.why();
    const fs::path target = other.path() / "packages";
    const fs::path failed = target / "x.pack" / "1.0.0";
    for (const bool then_remove : {false, true}) {
        SCOPED_TRACE(then_remove ? "then the row's Remove" : "then another install");
        fs::remove_all(mods);
        fs::remove_all(target);
        write(failed / "manifest.toml", bad_manifest("x.pack"));
        write(failed / "old.txt", "the old copy's file");
        write(target / "notes.txt", "the user's notes");
        fs::create_directories(mods);
        fs::create_directory_symlink(target, packages);
        init();
        ASSERT_EQ(failures(), (std::vector<std::string>{"x.pack 1.0.0"}));
        const std::map<std::string, std::string> before = testutil::tree_snapshot(target);

        for (const char *id : {"x.pack", "y.pack"}) {
            SCOPED_TRACE(id);
            g_refused_publishes = 1;
            EXPECT_EQ(T().install(T().context, archive(id, "1.0.0").c_str()), 0);
            EXPECT_EQ(g_refused_publishes, 0) << "the publish was tried";
            g_refused_publishes = 0;
            EXPECT_EQ(provider_error(), "cannot publish installed package: Invalid cross-device link");
            EXPECT_EQ(testutil::tree_snapshot(target), before);
            EXPECT_FALSE(staging_left());
            EXPECT_EQ(T().version_count(T().context, id), 0);
        }
        ASSERT_EQ(failures(), (std::vector<std::string>{"x.pack 1.0.0"}));

        if (then_remove) {
            EXPECT_EQ(T().remove(T().context, "x.pack", "1.0.0"), 1) << provider_error();
            EXPECT_FALSE(fs::exists(target / "x.pack"));
        } else {
            EXPECT_EQ(T().install(T().context, archive("x.pack", "1.0.0").c_str()), 1) << provider_error();
            EXPECT_EQ(testutil::tree_snapshot(failed),
                      (std::map<std::string, std::string>{
                          {"data.bin", "file: package data"},
                          {"manifest.toml", "file: " + manifest_text("x.pack", "1.0.0")}}));
        }
        EXPECT_TRUE(failures().empty());
        EXPECT_FALSE(staging_left());
        EXPECT_EQ(testutil::read_text(target / "notes.txt"), "the user's notes");
    }
}

// An install over a listed failure (x.pack 1.0.0, with a file of the
// user's) killed at each step of its publish, in a process of its own as the
// launcher runs it: the old folder is never deleted before the new one is in
// place. After every kill the old folder is whole at its name or put aside
// beside it (1.0.0.replaced-1), and the next start lists it as a package
// that failed to load, so the user sees it and its Remove takes it.
TEST_F(StoreSafety, AKillAtAnyStepOfAnInstallLeavesTheOldFolderWholeAndListed)
{
    const fs::path id_folder = packages / "x.pack";
    const fs::path package = archive("x.pack", "1.0.0");
    const std::map<std::string, std::string> old_folder = {
        {"manifest.toml", "file: " + bad_manifest("x.pack")}, {"old.txt", "file: the user's file"}};
    const std::map<std::string, std::string> new_folder = {
        {"data.bin", "file: package data"}, {"manifest.toml", "file: " + manifest_text("x.pack", "1.0.0")}};
    // What a folder of x.pack holds: the old copy, the new one, or neither.
    const auto holds = [&](const std::string &name) -> std::string {
        const fs::path folder = id_folder / name;
        if (!fs::exists(folder))
            return "nothing";
        const std::map<std::string, std::string> files = testutil::tree_snapshot(folder);
        return files == old_folder ? "old" : files == new_folder ? "new" : "other";
    };
    std::vector<std::string> steps; // "what path" of each step a kill stopped at
    for (int n = 1; n <= 10; n++) {
        SCOPED_TRACE("kill at step " + std::to_string(n));
        fs::remove_all(mods);
        write(id_folder / "1.0.0" / "manifest.toml", bad_manifest("x.pack"));
        write(id_folder / "1.0.0" / "old.txt", "the user's file");
        const testutil::ProcResult r =
            testutil::run_process({std::string(ORVANE_BINARY_DIR) + "/mods_install_probe", mods.string(), package.string()}, "",
                                  {"ORVANE_FILE_STEP_KILL=" + std::to_string(n)});
        if (r.exit_code == 0) {
            EXPECT_EQ(r.out, "installed\n");
            EXPECT_EQ(holds("1.0.0"), "new");
            EXPECT_FALSE(staging_left());
            break;
        }
        ASSERT_EQ(r.exit_code, 128 + 9) << r.out << r.err;
        const std::string mark = "[file-step] " + std::to_string(n) + " ";
        const size_t at = r.err.find(mark);
        ASSERT_NE(at, std::string::npos) << r.err;
        steps.push_back(r.err.substr(at + mark.size(), r.err.find(": killed here", at) - at - mark.size()));

        const std::string at_name = holds("1.0.0"), aside = holds("1.0.0.replaced-1");
        EXPECT_TRUE(at_name == "old" || aside == "old" || at_name == "new")
            << "1.0.0 holds " << at_name << ", 1.0.0.replaced-1 holds " << aside;
        EXPECT_NE(at_name, "other");
        EXPECT_NE(aside, "other");
        init();
        std::vector<std::string> listed;
        for (const char *name : {"1.0.0", "1.0.0.replaced-1"})
            if (holds(name) == "old")
                listed.push_back(std::string("x.pack ") + name);
        EXPECT_EQ(failures(), listed);
        EXPECT_EQ(T().version_count(T().context, "x.pack"), at_name == "new" ? 1 : 0);
        for (const std::string &row : listed) {
            EXPECT_EQ(T().remove(T().context, "x.pack", row.substr(7).c_str()), 1) << provider_error();
            EXPECT_FALSE(fs::exists(id_folder / row.substr(7)));
        }
    }
    // Moving the old folder aside, publishing the new one, deleting the old.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps, (std::vector<std::string>{"rename " + (id_folder / "1.0.0").string(),
                                               "rename " + steps.at(1).substr(7),
                                               "unlink " + (id_folder / "1.0.0.replaced-1").string()}));
    EXPECT_EQ(steps.at(1).rfind("rename " + packages.string() + "/.staging-", 0), 0u) << steps.at(1);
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
        testutil::set_tree_time(mods / c.name, now - c.age);
    }
    {
        StderrCapture err;
        init();
    }
    for (const auto &c : cases)
        EXPECT_EQ(fs::exists(mods / c.name), c.stays) << c.name;
    EXPECT_EQ(testutil::read_text(mods / ".staging-900" / "part.bin"), "unpacked");
}

// A staging folder whose own time is old is kept while anything in it was
// written a moment ago (an install unpacking into it right now, perhaps in
// another program): a file at its top or deeper in a sub-folder. Only when
// everything in it is old does it go, in the mods folder and in the
// packages folder alike.
TEST_F(StoreSafety, AStagingFolderHoldingAFreshFileIsKept)
{
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const struct {
        const char *name;
        const char *fresh; // written now, after the folder was aged; null: none
        bool stays;
    } cases[] = {
        {".staging-101", "part.bin", true},
        {".staging-102", "textures/deep/tile.bin", true},
        {".staging-103", nullptr, false},
    };
    for (const fs::path &where : {mods, packages}) {
        SCOPED_TRACE(where.string());
        fs::remove_all(mods);
        for (const auto &c : cases) {
            write(where / c.name / "textures" / "deep" / "old.bin", "unpacked an hour ago");
            testutil::set_tree_time(where / c.name, old);
            if (c.fresh)
                write(where / c.name / c.fresh, "unpacked just now");
            fs::last_write_time(where / c.name, old);
        }
        {
            StderrCapture err;
            init();
        }
        for (const auto &c : cases)
            EXPECT_EQ(fs::exists(where / c.name), c.stays) << c.name;
    }
}

} // namespace
