// The package store: installing ".snesmod" archives made by the zip tool
// through a staging folder, scanning the installed versions with the
// engine-owned package, and the ROM file digest with its copier-header rule.
#include <chrono>
#include <set>

#include "mods_fixture.h"
#include "sha256_hex.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// Builds a small valid manifest with one target and the feature "core". The texts go in unescaped,
// so an argument must not hold a quote. Since extra lands after the keys of the core feature, it
// has to open with a section header of its own, or its keys would join that feature.
std::string manifest_text(const std::string &id, const std::string &version, const std::string &extra = "")
{
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Pack\"\n"
           "[[target]]\ngame_id = \"" + kTarget + "\"\nrom_sha256 = \"" + kStockSha + "\"\n"
           "[[feature]]\nid = \"core\"\nname = \"Core\"\n" + extra;
}

// Runs the package functions directly on a mods folder inside the test's temporary folder. The
// base class resets the runtime before and after each test, so what scan() puts into the shared
// context does not reach the next one.
class Store : public ModsTest {
protected:
    // This only forms the path; nothing is created here, so tests can check which folders an
    // install or a scan makes. It relies on dir, a base class member and therefore constructed
    // earlier.
    fs::path mods = dir / "mods";

    // Zips the files (name -> text) with the zip tool, folders included.
    fs::path archive(const std::string &name, const std::map<std::string, std::string> &files)
    {
        // A new number for each call gives each archive an empty source folder. With a shared one,
        // files of an earlier archive would be zipped into the next.
        fs::path src = dir / ("src-" + std::to_string(counter_++));
        fs::create_directories(src);
        for (const auto &[file, text] : files) {
            // Names may hold sub-folders, as "data/level.bin" does, and writing the file needs its
            // parent to exist.
            fs::create_directories((src / file).parent_path());
            testutil::write_text(src / file, text);
        }
        fs::path out = dir / name;
        // The zip tool updates an archive that already exists instead of starting over, so entries
        // of an earlier archive would survive under a reused name such as mod.snesmod.
        fs::remove(out);
        // Zipping "." from within the source folder keeps the entry names relative to it. That
        // puts manifest.toml at the archive's root, where the installer looks for it.
        auto r = testutil::run_process({"zip", "-q", "-r", out.string(), "."}, "", {}, src);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return out;
    }

    // Folds the outcome into one text that a table can compare: "installed <id> <version>" from
    // the output parameters on success, the error text otherwise.
    std::string install(const fs::path &file, bool replace = false)
    {
        std::string id, version, error;
        bool ok = package_install_archive(mods, file, id, version, &error, replace);
        // Holds both ways: a success that leaves an error text fails here, and so does a refusal
        // that gives no reason.
        EXPECT_EQ(ok, error.empty()) << error;
        if (ok)
            return "installed " + id + " " + version;
        return error;
    }

    // The namespace has to be spelled out, because inside the class this member hides the free
    // function of the same name.
    bool staging_left() { return modtest::staging_left(mods); }

    // Scans without going through mods_initialize, so the folder and the target must be put into
    // the context first. The result is the error of the scan as a whole; packages that were
    // skipped are found in load_failures instead.
    std::string scan()
    {
        mods_context().mods_folder = mods;
        mods_context().target_id = kTarget;
        std::string error;
        bool ok = mods_scan_packages(&error);
        EXPECT_EQ(ok, error.empty());
        return error;
    }

private:
    int counter_ = 0;
};

// A choice option of the core feature with two choices, the first its default.
std::string option(const std::string &id, const std::string &first, const std::string &second)
{
    // The choice sections follow the option they belong to. The first value is written twice, as
    // default and as choice, so a test of an overlong choice passes it as the second value and
    // leaves the default valid.
    return "[[option]]\nfeature = \"core\"\nid = \"" + id + "\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
           "default = \"" + first + "\"\n[[option.choice]]\nvalue = \"" + first + "\"\nlabel = \"A\"\n"
           "[[option.choice]]\nvalue = \"" + second + "\"\nlabel = \"B\"\n";
}

// The cases share one mods folder and run in order: "same version again" and "replace" need the
// package that "first install" left. A new case that installs demo.pack can change the results
// after it and the folder count below.
TEST_F(Store, InstallTable)
{
    const std::string good = manifest_text("demo.pack", "1.0.0");
    // Each pair straddles a limit by one byte: "p." and 93 letters make 95, one more letter makes
    // 96. In the same way the six bytes of "1.0.0-" and 25 letters make a version of 31, then 32.
    const std::string id95 = "p." + std::string(93, 'i'), id96 = id95 + "d";
    const std::string v31 = "1.0.0-" + std::string(25, 'r'), v32 = v31 + "c";
    const std::string value127(127, 'v'), value128 = value127 + "w";
    // The result is the exact text install() returns. Overlong ids and choice values are expected
    // cut to their first 64 bytes with "..." after them, while the 32-byte version is quoted
    // whole.
    const struct {
        const char *name;
        std::string file;
        std::map<std::string, std::string> files;
        bool replace;
        std::string result;
    } cases[] = {
        {"upper-case extension", "mod.SNESMOD", {{"manifest.toml", good}}, false,
         "SNES mod archives must use the .snesmod extension"},
        {"zip extension", "mod.zip", {{"manifest.toml", good}}, false, "SNES mod archives must use the .snesmod extension"},
        {"only an extension", ".snesmod", {{"manifest.toml", good}}, false,
         "SNES mod archives must use the .snesmod extension"},
        {"manifest in a sub-folder", "sub.snesmod", {{"pack/manifest.toml", good}}, false,
         "archive has no root manifest.toml"},
        {"bad manifest", "bad.snesmod", {{"manifest.toml", good + "oops\n"}}, false, "invalid manifest line 11"},
        {"version with a slash", "slash.snesmod", {{"manifest.toml", manifest_text("demo.pack", "1/0")}}, false,
         "package version cannot be used as a folder name: 1/0"},
        {"version ..", "dots.snesmod", {{"manifest.toml", manifest_text("demo.pack", "..")}}, false,
         "package version cannot be used as a folder name: .."},
        {"version with a colon", "colon.snesmod", {{"manifest.toml", manifest_text("demo.pack", "c:1")}}, false,
         "package version cannot be used as a folder name: c:1"},
        // The launcher's records hold 95 id bytes, 31 version bytes and 127
        // value bytes after which their terminator follows.
        {"version of 32 bytes", "v32.snesmod", {{"manifest.toml", manifest_text("demo.pack", v32)}}, false,
         "package version is longer than 31 bytes: " + v32},
        {"package id of 96 bytes", "id96.snesmod", {{"manifest.toml", manifest_text(id96, "1.0.0")}}, false,
         "package id is longer than 95 bytes: " + id96.substr(0, 64) + "..."},
        {"feature id of 96 bytes", "f96.snesmod",
         {{"manifest.toml", manifest_text("demo.pack", "1.0.0", "[[feature]]\nid = \"" + id96 + "\"\nname = \"F\"\n")}},
         false, "feature id is longer than 95 bytes: " + id96.substr(0, 64) + "..."},
        {"option id of 96 bytes", "o96.snesmod",
         {{"manifest.toml", manifest_text("demo.pack", "1.0.0", option(id96, "x", "y"))}}, false,
         "option id is longer than 95 bytes: " + id96.substr(0, 64) + "..."},
        {"choice value of 128 bytes", "c128.snesmod",
         {{"manifest.toml", manifest_text("demo.pack", "1.0.0", option("mode", "x", value128))}}, false,
         "choice value of option mode is longer than 127 bytes: " + value128.substr(0, 64) + "..."},
        {"resource id of 96 bytes", "r96.snesmod",
         {{"manifest.toml", manifest_text("demo.pack", "1.0.0", "[[resource]]\nfeature = \"core\"\nid = \"" + id96 +
                                                               "\"\nlabel = \"R\"\n")}},
         false, "resource id is longer than 95 bytes: " + id96.substr(0, 64) + "..."},
        {"engine-owned id", "engine.snesmod", {{"manifest.toml", manifest_text(kEnginePackageId, "1.0.0")}}, false,
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
        {"first install", "mod.snesmod", {{"manifest.toml", good}, {"data/level.bin", "one"}}, false,
         "installed demo.pack 1.0.0"},
        {"same version again", "mod.snesmod", {{"manifest.toml", good}, {"data/level.bin", "two"}}, false,
         "demo.pack 1.0.0 is already installed"},
        {"replace", "mod.snesmod", {{"manifest.toml", good}, {"data/level.bin", "three"}}, true,
         "installed demo.pack 1.0.0"},
        {"another version", "v2.snesmod", {{"manifest.toml", manifest_text("demo.pack", "1.10.0")}}, false,
         "installed demo.pack 1.10.0"},
        {"every text at its limit", "full.snesmod",
         {{"manifest.toml",
           manifest_text(id95, v31, "[[feature]]\nid = \"" + id95 + "\"\nname = \"F\"\n" +
                                        option(id95, value127, "b") + "[[resource]]\nfeature = \"core\"\nid = \"" +
                                        id95 + "\"\nlabel = \"R\"\n")}},
         false, "installed " + id95 + " " + v31},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(install(archive(c.file, c.files), c.replace), c.result) << c.name;
        // Checked after refusals as well as installs, since both have to clear away their staging
        // folder and, for a replacement, the package folder put aside.
        EXPECT_FALSE(staging_left()) << c.name;
    }
    fs::path installed = mods / "packages" / "demo.pack" / "1.0.0";
    // The data file tells the three attempts apart: "one" was installed first, "two" was refused
    // as already installed, and "three" came with the replacement.
    EXPECT_EQ(testutil::read_text(installed / "data" / "level.bin"), "three");
    EXPECT_EQ(testutil::read_text(installed / "manifest.toml"), good);
    // Used as a path, the refused version "1/0" would have made a folder "1" with "0" inside it.
    EXPECT_FALSE(fs::exists(mods / "packages" / "demo.pack" / "1"));
    EXPECT_FALSE(fs::exists(mods / "packages" / kEnginePackageId));
    // Counts the version folders 1.0.0 and 1.10.0. A leftover of the replacement or of a refused
    // version would raise the number.
    EXPECT_EQ(std::distance(fs::directory_iterator(mods / "packages" / "demo.pack"), fs::directory_iterator()), 2);

    ASSERT_EQ(scan(), "");
    const InstalledPackages &m = mods_context().installed;
    ASSERT_EQ(m.count("demo.pack"), 1u);
    ASSERT_EQ(m.at("demo.pack").size(), 2u);
    // The two versions first differ at their third byte, '0' against '1', which puts 1.10.0 last.
    // The order is not numeric: by the same rule 1.2.0 would come after 1.10.0.
    EXPECT_EQ(m.at("demo.pack").rbegin()->first, "1.10.0") << "byte-wise order: 1.10.0 after 1.0.0";
    EXPECT_EQ(m.at("demo.pack").at("1.0.0").root_folder, installed);
    // There is no folder for this package, as checked above, so its entry comes from the scan
    // itself.
    ASSERT_EQ(m.count(kEnginePackageId), 1u);
    EXPECT_TRUE(m.at(kEnginePackageId).at("1.0.0").engine_owned);
}

// An archive with two entries of one name (the zip tool never makes one,
// Python's zipfile does) is refused whole: which manifest or file the
// package would hold depends on the order of unpacking. A folder named
// manifest.toml is said for what it is.
TEST_F(Store, DuplicateEntriesAndAManifestFolderAreRefusedInWords)
{
    // The versions differ so that the two manifests would lead to different packages, depending on
    // which one was unpacked last.
    const std::string first = manifest_text("demo.pack", "1.0.0"), second = manifest_text("demo.pack", "2.0.0");
    const fs::path twice = dir / "twice.snesmod";
    // Python's zipfile warns about a repeated name, hence the silenced warnings. Two names repeat
    // here, and the second data/a.bin is written before the second manifest; the expected message
    // names data/a.bin.
    auto r = testutil::run_process(
        {"python3", "-c",
         "import sys,warnings,zipfile\nwarnings.simplefilter('ignore')\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
         "z.writestr('manifest.toml',sys.argv[2])\nz.writestr('data/a.bin','1')\nz.writestr('data/a.bin','2')\n"
         "z.writestr('manifest.toml',sys.argv[3])\nz.close()",
         twice.string(), first, second});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(install(twice), "archive holds two entries named 'data/a.bin'; it is not installed");
    EXPECT_FALSE(fs::exists(mods / "packages" / "demo.pack"));
    EXPECT_FALSE(staging_left());

    // The slash in the name makes manifest.toml a folder in the source tree, and so in the
    // archive.
    EXPECT_EQ(install(archive("folder.snesmod", {{"manifest.toml/inside.txt", first}})),
              "archive's root manifest.toml is a folder, not a file");
    EXPECT_FALSE(staging_left());
}

TEST_F(Store, ArchiveMessagesPassThrough)
{
    // The text is 48 bytes long and a ZIP end record takes at least 22, so there is room to look
    // for the record and not find it.
    testutil::write_text(dir / "junk.snesmod", "not an archive at all, but long enough to search");
    EXPECT_EQ(install(dir / "junk.snesmod"), "ZIP end record is missing");
    EXPECT_EQ(install(dir / "absent.snesmod"), "cannot open " + (dir / "absent.snesmod").string());
    // Neither failure may create the packages folder, as no package was ever ready to go into it.
    EXPECT_FALSE(fs::exists(mods / "packages"));
}

// The zip tool writes one entry per file here (no folders): the manifest and
// 4,095 files make 4,096 entries, the limit; one file more is refused with
// the limit named, not as a damaged directory.
TEST_F(Store, AnArchiveOverTheEntryLimitIsRefusedWithTheLimit)
{
    std::map<std::string, std::string> files = {{"manifest.toml", manifest_text("many.pack", "1.0.0")}};
    // The files are empty because only the number of entries matters here.
    for (int i = 0; i < 4095; i++)
        files["f" + std::to_string(i)] = "";
    EXPECT_EQ(install(archive("full.snesmod", files)), "installed many.pack 1.0.0");
    // many.pack 1.0.0 is installed by now and replace is off, yet the limit is the expected
    // answer, so the entries have to be counted before the installed version is looked up.
    files["one_more"] = "";
    EXPECT_EQ(install(archive("over.snesmod", files)), "ZIP archive has more than 4096 entries");
    EXPECT_FALSE(staging_left());
}

TEST_F(Store, ScanTable)
{
    // A version folder the scan cannot load is left out and reported; the
    // packages around it stay installed and the scan succeeds.
    const struct {
        // The folder names are given apart from the manifest text, so that a case can make the two
        // disagree.
        const char *name;
        std::string id_folder, version_folder, text;
        std::string failure; // "{path}" stands for the manifest's path; "" loads
    } cases[] = {
        {"matching", "a.pack", "2.0", manifest_text("a.pack", "2.0"), ""},
        {"other id", "a.pack", "2.0", manifest_text("b.pack", "2.0"), "package directory does not match manifest: {path}"},
        {"other version", "a.pack", "2.0", manifest_text("a.pack", "2.1"),
         "package directory does not match manifest: {path}"},
        {"engine id", kEnginePackageId, "1.0.0", manifest_text(kEnginePackageId, "1.0.0"),
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
        {"broken manifest", "a.pack", "2.0", manifest_text("a.pack", "2.0", "[[mystery]]\n"),
         "unsupported manifest section [[mystery]]"},
        {"version longer than a record holds", "a.pack", std::string(32, '2'), manifest_text("a.pack", std::string(32, '2')),
         "package version is longer than 31 bytes: " + std::string(32, '2')},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty store; otherwise the packages of the case before would
        // upset the counts below.
        fs::remove_all(mods);
        fs::path folder = mods / "packages" / c.id_folder / c.version_folder;
        fs::create_directories(folder);
        testutil::write_text(folder / "manifest.toml", c.text);
        // Good packages sorting before and after the case's one.
        for (const char *id : {"0.first", "z.last"}) {
            fs::create_directories(mods / "packages" / id / "1.0");
            testutil::write_text(mods / "packages" / id / "1.0" / "manifest.toml", manifest_text(id, "1.0"));
        }
        // Never looked at: no manifest, a manifest that is a folder, stray
        // files at both levels, and a staging folder.
        fs::create_directories(mods / "packages" / "empty.pack" / "1.0");
        fs::create_directories(mods / "packages" / "odd.pack" / "1.0" / "manifest.toml");
        testutil::write_text(mods / "packages" / "stray.txt", "x");
        testutil::write_text(mods / "packages" / "odd.pack" / "stray.txt", "x");
        fs::create_directories(mods / ".staging-1" / "junk");
        std::string expected = c.failure;
        size_t at = expected.find("{path}");
        // The path depends on the temporary folder and is known only at run time, so the six
        // characters of "{path}" are replaced here.
        if (at != std::string::npos)
            expected.replace(at, 6, (folder / "manifest.toml").string());
        // Has to start before the scan, which writes its report to standard error. GoogleTest
        // allows one such capture at a time; the destructor ends it even when an ASSERT leaves the
        // test early.
        StderrCapture err;
        EXPECT_EQ(scan(), "") << c.name;
        const InstalledPackages &m = mods_context().installed;
        EXPECT_EQ(m.count("0.first") + m.count("z.last"), 2u) << c.name;
        // In the "engine id" case a folder claims this id too. The entry must still be the
        // engine's own, which the empty root folder shows: it was not loaded from disk.
        EXPECT_TRUE(m.at(kEnginePackageId).at("1.0.0").engine_owned) << c.name;
        EXPECT_TRUE(m.at(kEnginePackageId).at("1.0.0").root_folder.empty()) << c.name;
        const std::vector<ModLoadFailure> &failures = mods_context().load_failures;
        if (expected.empty()) {
            // The four are 0.first, z.last, the case's package and the engine-owned one. The stray
            // files and the folders without a usable manifest add nothing.
            EXPECT_EQ(m.size(), 4u) << c.name;
            EXPECT_EQ(m.at(c.id_folder).at(c.version_folder).root_folder, folder) << c.name;
            EXPECT_TRUE(failures.empty()) << c.name;
            EXPECT_EQ(err.text(), "") << c.name;
            continue;
        }
        // The case's package is missing under any id: in the "other id" case, b.pack from the
        // manifest would make this four as well.
        EXPECT_EQ(m.size(), 3u) << c.name;
        // An ASSERT, because the lines below read failures[0], which must exist.
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_EQ(failures[0].package_folder, c.id_folder) << c.name;
        EXPECT_EQ(failures[0].version_folder, c.version_folder) << c.name;
        EXPECT_EQ(failures[0].path, (folder / "manifest.toml").string()) << c.name;
        EXPECT_EQ(failures[0].message, expected) << c.name;
        // Compares all captured output, so a second message or a report about one of the ignored
        // folders would fail too.
        EXPECT_EQ(err.text(), "mods: skipped package " + (folder / "manifest.toml").string() + ": " + expected + "\n")
            << c.name;
    }
}

TEST_F(Store, ScanCreatesThePackagesFolderOrSaysWhy)
{
    ASSERT_EQ(scan(), "");
    EXPECT_TRUE(fs::is_directory(mods / "packages"));
    EXPECT_EQ(mods_context().installed.size(), 1u) << "only the engine-owned package";
    fs::remove_all(mods);
    // A plain file at the path of the mods folder makes it impossible to create directories there.
    testutil::write_text(mods, "a file in the way");
    // A test for the start of the text; what follows the prefix is left open, as system error
    // texts differ between platforms.
    EXPECT_EQ(scan().rfind("cannot create mods directory: ", 0), 0u);
    // The first scan had left the engine-owned package in the list, so a failed scan must not keep
    // the earlier result.
    EXPECT_TRUE(mods_context().installed.empty());
}

TEST_F(Store, FileDigestLeavesOutACopierHeader)
{
    // The first 512 bytes are left out where the size divided by 32768 leaves exactly 512. Hence
    // 1536 is hashed whole, although it is a multiple of 512, and a file of just 512 bytes gives
    // the digest of no bytes at all.
    const struct {
        size_t size;
        size_t skipped;
    } cases[] = {{0, 0}, {511, 0}, {512, 512}, {1536, 0}, {32768, 0}, {32768 + 512, 512}, {3 * 32768 + 512, 512}};
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes(c.size);
        // The low byte of i * 7 repeats every 256 bytes; adding i >> 8 makes neighbouring blocks
        // differ. Bytes 0, 256 and 512 become 0, 1 and 2, so hashing from the wrong offset changes
        // the digest.
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = uint8_t(i * 7 + (i >> 8));
        fs::path file = dir / "rom.sfc";
        testutil::write_file(file, bytes.data(), bytes.size());
        std::string digest, error;
        ASSERT_TRUE(mods_file_sha256_hex(file, digest, &error)) << error;
        EXPECT_EQ(digest, testutil::sha256_hex(bytes.data() + c.skipped, bytes.size() - c.skipped)) << c.size;
    }
    std::string digest, error;
    EXPECT_FALSE(mods_file_sha256_hex(dir / "none.sfc", digest, &error));
    EXPECT_EQ(error, "cannot open " + (dir / "none.sfc").string());
    // The error string still holds the previous message, so the exact comparison below also shows
    // that it is replaced, not appended to.
    EXPECT_FALSE(mods_file_sha256_hex(dir.path(), digest, &error));
    EXPECT_EQ(error, "cannot open " + dir.path().string() + ": it is a folder") << "a folder is not read as a file";
}

} // namespace

namespace {

// Staging folders that a killed install left are swept at start-up once they
// have been still for ten minutes; nothing else is touched.
TEST_F(Store, StartUpSweepsTheStagingFoldersOfKilledInstallsOnly)
{
    // One hour is well past the ten minutes, so a slow test run cannot bring an aged folder near
    // the limit.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto folder = [&](const std::string &name, bool aged) {
        fs::create_directories(mods / name / "data");
        testutil::write_text(mods / name / "data" / "level.bin", "x");
        // The times are set after the contents are written, since creating entries would make the
        // folder's own time recent again.
        if (aged)
            testutil::set_tree_time(mods / name, old);
    };
    folder(".staging-1734000000123456789", true);
    folder(".staging-7", true);
    folder(".staging-42", false);     // an install running right now
    folder(".staging-12a", true);     // not digits
    folder(".staging-", true);        // no digits
    folder("staging-5", true);        // no dot
    folder(".Staging-5", true);       // another case
    testutil::write_text(mods / ".staging-9", "a file");
    fs::create_directories(dir / "elsewhere");
    testutil::write_text(dir / "elsewhere" / "keep.txt", "k");
    // The link has a staging name but leads out of the mods folder. Both the link and the file
    // behind it are checked afterwards.
    fs::create_directory_symlink(dir / "elsewhere", mods / ".staging-8");
    testutil::write_text(mods / "state.toml", "format_version = 1\n\n# end of mod state\n");

    StderrCapture err;
    std::string error;
    // The sweep happens inside mods_initialize, so the folders must be in place, and the capture
    // running, before this call.
    ASSERT_TRUE(mods_initialize(mods, kTarget, kStockSha, &error)) << error;
    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator(mods))
        left.insert(entry.path().filename().string());
    // Comparing the whole set shows both sides: the two aged folders with a dot and digits are
    // gone, and all the rest remains. "packages" is new, made during start-up.
    EXPECT_EQ(left, (std::set<std::string>{".staging-42", ".staging-12a", ".staging-", "staging-5", ".Staging-5",
                                           ".staging-9", ".staging-8", "state.toml", "packages"}));
    EXPECT_EQ(testutil::read_text(dir / "elsewhere" / "keep.txt"), "k");
    // One line each, in the folder's listing order.
    const std::string text = err.text();
    // Each line is searched for on its own because the order in which a directory is listed is not
    // specified.
    for (const char *gone : {".staging-1734000000123456789", ".staging-7"})
        EXPECT_NE(text.find("mods: removed the unfinished install " + (mods / gone).string() + "\n"), std::string::npos)
            << text;
    // Two line ends for two removed folders mean that nothing was reported about the entries that
    // stayed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

} // namespace
