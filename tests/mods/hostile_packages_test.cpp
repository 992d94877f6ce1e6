// Packages from strangers, each a fixture archive made here by python's
// zipfile and installed through the provider table as the launcher does:
// the engine's own id is refused with nothing left on disk, a manifest that
// inflates to hundreds of megabytes is refused at once in little memory (a
// child process, measured), every count and text a manifest declares is
// bounded with a clear message that quotes a cut piece, a cut central
// directory is named as such, and a bad package placed by hand is left out
// and reported while the runtime stays available.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "mods/archive/inflate.h"
#include "mods/archive/zip_reader.h"
#include "mods/manifest/manifest_limits.h"
#include "mods/provider/provider.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// The text is exactly seven lines long. The messages expected further down count from there, so a
// line added here shifts all of them.
std::string head(const std::string &id, const std::string &version = "1.0.0")
{
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Pack\"\n"
           "[[target]]\ngame_id = \"" + kTarget + "\"\nrom_sha256 = \"" + kStockSha + "\"\n";
}

std::string manifest_text(const std::string &id, const std::string &extra = "")
{
    return head(id) + "[[feature]]\nid = \"core\"\nname = \"Core\"\n" + extra;
}

std::string repeat(const std::string &text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; i++)
        out += text;
    return out;
}

// Every file name in the folder, recursively, relative to it.
std::vector<std::string> tree(const fs::path &folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto &e : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(e.path(), folder).generic_string());
    // Directory iteration has no fixed order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

struct ChildRun {
    int exit_code = -1;
    std::string out;
    long max_rss_kib = 0;
    double cpu_seconds = 0;
};

// Runs argv as a child with its output in out_file and reads its own
// resource use back (peak resident memory, processor time). A child still
// running after a minute is killed.
ChildRun run_child(const std::vector<std::string> &argv, const fs::path &out_file)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Standard output and standard error go to the same file, so run.out also holds the
        // message of a child that fails.
        int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. It does not search PATH
        // either, so argv[0] must be a full path.
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers or
        // flushing the buffered output that the child copied from the test process.
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    struct rusage usage {};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // With WNOHANG, wait4 returns 0 while the child is still running. Once the child has ended, it
    // fills in status and the usage of that child alone, so the python runs made by the same test
    // are not mixed in.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Waits again without WNOHANG, so the killed child is reaped and status and usage are
            // filled in before they are read.
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal is reported the way a shell does it: SIGKILL is 9, so the timeout
    // gives 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = testutil::read_text(out_file);
    // Linux gives this value in KiB, which is the unit the field name states.
    run.max_rss_kib = usage.ru_maxrss;
    // User and system time together: 1 s and 250000 µs in all give 1.25.
    run.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// Processor seconds this thread spends inflating the archive's first entry
// with the runtime's own inflater: the least that unpacking it costs.
double inflate_seconds(const fs::path &archive)
{
    std::vector<uint8_t> bytes = testutil::read_file(archive);
    std::vector<ZipEntry> entries;
    std::string error;
    if (!zip_read_central_directory(bytes, entries, &error) || entries.empty()) {
        ADD_FAILURE() << error;
        return 0;
    }
    const ZipEntry &e = entries[0];
    size_t at = e.local_header_offset;
    // The data begins after the 30 fixed bytes of the local header, the name and the extra field.
    // Their lengths are little-endian pairs at offsets 26 and 28. For "manifest.toml", 13 bytes
    // long with no extra field, that is 43 bytes after the start of the header. The lengths are
    // read here because the extra field can differ from the one in the central directory.
    at += 30 + (bytes[at + 26] | bytes[at + 27] << 8) + (bytes[at + 28] | bytes[at + 29] << 8);
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    std::vector<uint8_t> out;
    EXPECT_TRUE(inflate_raw(bytes.data() + at, e.compressed_size, e.uncompressed_size, out));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond part may be negative and the sum still comes out right: from 1.9 s to 2.1 s
    // it is 1 - 0.8 = 0.2.
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

class Hostile : public ModsTest {
protected:
    fs::path mods = dir / "mods";

    void SetUp() override
    {
        ModsTest::SetUp();
        std::string error;
        // Initialised with the same target and digest that head() writes, so a refusal in these
        // tests is not caused by a package made for another title.
        ASSERT_TRUE(mods_initialize(mods, kTarget, kStockSha, &error)) << error;
    }

    // Archives of the given files (name -> bytes), deflated by python's
    // zipfile; one python run for all of them.
    std::vector<fs::path> archives(const std::vector<std::map<std::string, std::string>> &contents)
    {
        // With -c, sys.argv[0] is "-c" itself, so the two slices pair up the rest: src-0 with
        // fixture-0, src-1 with fixture-1. The names are sorted, which puts manifest.toml ahead of
        // readme.txt in the archive.
        std::vector<std::string> argv = {"python3", "-c",
                                         "import os, sys, zipfile\n"
                                         "for src, out in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                                         "    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                         "        for name in sorted(os.listdir(src)):\n"
                                         "            z.write(os.path.join(src, name), name)\n"};
        std::vector<fs::path> outs;
        for (const auto &files : contents) {
            fs::path src = dir / ("src-" + std::to_string(counter_));
            // The counter goes up only here, after the source folder has used it, so both names
            // share a number. It keeps counting over later calls, so no archive replaces an
            // earlier one.
            fs::path out = dir / ("fixture-" + std::to_string(counter_++) + ".snesmod");
            fs::create_directories(src);
            for (const auto &[name, bytes] : files)
                testutil::write_text(src / name, bytes);
            argv.push_back(src.string());
            argv.push_back(out.string());
            outs.push_back(out);
        }
        auto r = testutil::run_process(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return outs;
    }

    // The readme gives the archive a second entry, whose directory record comes last.
    // ACutCentralDirectoryIsNamedAsSuch cuts into that record.
    fs::path archive(const std::string &manifest)
    {
        return archives({{{"manifest.toml", manifest}, {"readme.txt", "hello"}}})[0];
    }

    // The provider's install: "" on success, else its message.
    std::string install(const fs::path &file)
    {
        if (T().install(T().context, file.c_str()))
            return "";
        std::string e = provider_error();
        // An empty text stands for success, so a failure that left no message would pass for one.
        // This check catches it.
        EXPECT_NE(e, "");
        return e;
    }

    // The name needs its namespace: without it the call would find this member function, which
    // takes no argument.
    bool staging_left() { return modtest::staging_left(mods); }

private:
    int counter_ = 0;
};

TEST_F(Hostile, TheEnginesOwnIdIsRefusedWithNothingLeftAndTheNextStartWorks)
{
    // A package installed and committed before, whose folder and choices
    // must survive the refused install untouched.
    ASSERT_EQ(install(archive(manifest_text("good.pack", "default_enabled = true\n"))), "");
    // The commit creates state.toml, which gives the comparison after the refused install
    // something to compare with.
    ASSERT_EQ(T().commit(T().context, nullptr), 1) << provider_error();
    const std::string state = testutil::read_text(mods / "state.toml");
    const std::vector<std::string> before = tree(mods / "packages");

    EXPECT_EQ(install(archive(manifest_text(kEnginePackageId))),
              "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");
    EXPECT_EQ(tree(mods / "packages"), before);
    EXPECT_FALSE(staging_left());
    EXPECT_EQ(testutil::read_text(mods / "state.toml"), state);

    // The next start finds the runtime whole, with the other package.
    mods_test_reset();
    // After the reset, whatever the runtime knows about good.pack must come from the disk.
    ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), kTarget.c_str(), kStockSha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(t, nullptr);
    // The engine's own package exists too, but is not part of this count, so good.pack is at index
    // 0.
    ASSERT_EQ(t->package_count(t->context), 1);
    ModPackageInfo p;
    ASSERT_EQ(t->package_get(t->context, 0, &p), 1);
    EXPECT_STREQ(p.id, "good.pack");
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(t->load_failure_count(t->context), 0);
}

TEST_F(Hostile, AnAmplifiedManifestIsRefusedAtOnceInLittleMemory)
{
    // A 480 KB archive whose manifest inflates to 19 million [[resource]]
    // lines (247 MB).
    const fs::path amplified = dir / "amplified.snesmod";
    // Each [[resource]] line is 13 bytes and is written 190 times 100000 times. Writing in chunks
    // means python never holds the whole text. The total fits the 32-bit size fields of a plain
    // ZIP, hence force_zip64=False.
    auto made = testutil::run_process({"python3", "-c",
                                       "import sys, zipfile\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
                                       "    with z.open('manifest.toml', 'w', force_zip64=False) as f:\n"
                                       "        f.write(sys.argv[2].encode())\n"
                                       "        chunk = b'[[resource]]\\n' * 100000\n"
                                       "        for _ in range(190):\n"
                                       "            f.write(chunk)\n",
                                       amplified.string(), manifest_text("amp.pack")});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // Keeps the archive itself small, so the refusal has to come from the size of the manifest and
    // not from that of the file.
    ASSERT_LT(fs::file_size(amplified), 1000000u);

    // A process of its own, because peak memory never goes down again and the test process may
    // already have used more than the limit checked below.
    ChildRun run = run_child({std::string(ORVANE_BINARY_DIR) + "/mods_install_probe", mods.string(), amplified.string()},
                             dir / "probe.out");
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_EQ(run.out, "refused: manifest.toml is larger than 1048576 bytes\n");
    // Refused before unpacking: the whole install costs a small part of what
    // inflating the manifest alone does, in this build, on this machine.
    const double inflating = inflate_seconds(amplified);
    // A ratio instead of a fixed time, so a slow build or machine moves both sides. If inflating
    // takes 0.5 s, the whole install may use less than 0.1 s, including starting the process.
    EXPECT_LT(run.cpu_seconds, inflating / 5) << "inflating the manifest takes " << inflating << " s";
    // The limit is 102400 KiB, while the inflated text alone would take about 241000, so holding
    // all of it even once would fail here.
    EXPECT_LT(run.max_rss_kib, 100 * 1024) << "peak resident memory of the install, KiB";
    EXPECT_FALSE(staging_left()) << "nothing was unpacked";
    EXPECT_EQ(tree(mods / "packages"), std::vector<std::string>{});
}

TEST_F(Hostile, EveryCountAndTextIsBoundedWithAClearMessage)
{
    const std::string feature = "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    // Each feature has an id of its own, so that the count is what gets refused and not a repeated
    // id. One feature takes three lines: the header of number 1025 is at 7 + 3 * 1024 + 1 = 3080.
    auto features = [](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; i++)
            out += "[[feature]]\nid = \"f" + std::to_string(i) + "\"\nname = \"F\"\n";
        return out;
    };
    // Four lines per option. After the head and one feature, ten lines in all, the header of
    // option 4097 is at 10 + 4 * 4096 + 1 = 16395.
    const std::string option = "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"O\"\n";
    const std::string long_key(100000, 'k');
    // Most rows go one past a limit. The head already holds one target, so 256 more make 257, and
    // the last is at 7 + 256 = 263. Resources and external ROMs share one count: 1024 of the first
    // leave no room for one of the second. A quoted text is cut after control bytes are written
    // out: each 0x02 becomes four characters, so 128 characters hold 32 of them.
    const struct {
        const char *name;
        std::string manifest;
        std::string message;
    } cases[] = {
        // Line numbers: the head takes 7 lines, each section as written.
        {"targets", head("x.pack") + repeat("[[target]]\n", 256) + feature,
         "manifest has more than 256 [[target]] sections (line 263)"},
        {"features", head("x.pack") + features(1025), "manifest has more than 1024 [[feature]] sections (line 3080)"},
        {"options", head("x.pack") + feature + repeat(option, 4097),
         "manifest has more than 4096 [[option]] sections (line 16395)"},
        {"choices", head("x.pack") + feature + option + repeat("[[option.choice]]\n", 257),
         "manifest has more than 256 [[option.choice]] sections (line 271)"},
        {"resources", head("x.pack") + feature + repeat("[[resource]]\n", 1024) + "[[external_rom]]\n",
         "manifest has more than 1024 [[external_rom]] sections (line 1035)"},
        {"variants", head("x.pack") + feature + repeat("[[variant]]\n", 1025),
         "manifest has more than 1024 [[variant]] sections (line 1035)"},
        {"patches", head("x.pack") + feature + repeat("[[patch]]\n", 1025),
         "manifest has more than 1024 [[patch]] sections (line 1035)"},
        {"plug-in claims", head("x.pack") + feature + repeat("[[plugin]]\nfeature = \"f\"\nid = \"p\"\n", 65),
         "feature 'f' claims more than 64 plugins"},
        {"requirements", head("x.pack") + feature + "requires = \"" + repeat("a/b,", 64) + "a/b\"\n",
         "manifest field 'requires' on line 11 names more than 64 features"},
        {"a long name", head("x.pack") + "description = \"" + std::string(16385, 'd') + "\"\n" + feature,
         "manifest field 'description' on line 8 is longer than 16384 bytes"},
        {"a long key", head("x.pack") + long_key + " = 1\n" + feature,
         "invalid or unsupported manifest field '" + std::string(64, 'k') + "...' on line 8"},
        {"a long section", head("x.pack") + "[[" + long_key + "]]\n" + feature,
         "unsupported manifest section [[" + std::string(64, 'k') + "...]]"},
        {"a control byte in a key", head("x.pack") + "na\x01me = \"x\"\n" + feature,
         "invalid or unsupported manifest field 'na\\x01me' on line 8"},
        {"a long label", head("x.pack") + feature + "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"" +
                             std::string(200, 'L') + "\"\ndefault = \"maybe\"\n",
         std::string(128, 'L') + "... must be true or false"},
        {"a label of control bytes", head("x.pack") + feature + "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"" +
                                         std::string(100, '\x02') + "\"\ndefault = \"maybe\"\n",
         repeat("\\x02", 32) + "... must be true or false"},
        {"a name of 2 MiB", head("x.pack") + "name = \"" + std::string(2097152, 'n') + "\"\n" + feature,
         "manifest.toml is larger than 1048576 bytes"},
    };
    std::vector<std::map<std::string, std::string>> contents;
    for (const auto &c : cases)
        contents.push_back({{"manifest.toml", c.manifest}});
    std::vector<fs::path> files = archives(contents);
    // The archives come back in the order their contents were given, so files[i] belongs to
    // cases[i].
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(install(files[i]), cases[i].message) << cases[i].name;
        EXPECT_FALSE(staging_left()) << cases[i].name;
    }
    EXPECT_EQ(tree(mods / "packages"), std::vector<std::string>{});

    // At the limits a manifest installs, and the provider finds each
    // option by its feature.
    std::string full = head("full.pack");
    // Reaches the limit for features, with one option in each. A round adds at most about 90
    // bytes, so the text stays near 92 KB, far below the limit of 1048576 bytes for a manifest.
    for (size_t i = 0; i < 1024; i++)
        full += "[[feature]]\nid = \"f" + std::to_string(i) + "\"\nname = \"F\"\n"
                "[[option]]\nfeature = \"f" + std::to_string(i) + "\"\nid = \"o\"\nlabel = \"O" +
                std::to_string(i) + "\"\n";
    ASSERT_EQ(install(archive(full)), "");
    ModOptionInfo o;
    // The index counts within the feature, not over the whole package: 0 is the one option of
    // f1000, and 1 is already past the end.
    ASSERT_EQ(T().feature_option_get(T().context, "full.pack", "f1000", 0, &o), 1);
    EXPECT_STREQ(o.label, "O1000");
    EXPECT_EQ(T().feature_option_get(T().context, "full.pack", "f1000", 1, &o), 0);
}

TEST_F(Hostile, ACutCentralDirectoryIsNamedAsSuch)
{
    // Five bytes cut from the end of the directory: the last record's name
    // would run into the end record.
    fs::path file = archive(manifest_text("cut.pack"));
    std::vector<uint8_t> bytes = testutil::read_file(file);
    // The end record takes 22 bytes and the cut five more, so a smaller file would make the erase
    // below start before the beginning.
    ASSERT_GT(bytes.size(), 27u);
    // The end record is exactly 22 bytes only when the archive has no comment, as here. The check
    // for 'P', the first letter of its signature, confirms the position.
    const size_t end_record = bytes.size() - 22;
    ASSERT_EQ(bytes[end_record], 'P');
    // The last record still declares the ten bytes of "readme.txt", but only five are left before
    // the end record.
    bytes.erase(bytes.begin() + long(end_record) - 5, bytes.begin() + long(end_record));
    testutil::write_text(file, std::string(bytes.begin(), bytes.end()));
    std::string message = install(file);
    EXPECT_EQ(message, "ZIP entry name is truncated");
    // Reading the name past the cut would take in the end record's signature, which contains the
    // bytes 5 and 6. Neither may turn up in a text shown to the user.
    for (unsigned char c : message)
        EXPECT_GE(c, 0x20) << "no control byte reaches the message";
}

TEST_F(Hostile, ABadPackagePlacedByHandIsLeftOutAndReported)
{
    // The bad package sorts between two good ones, so the test shows both that loading got that
    // far and that it went on afterwards.
    for (const char *id : {"a.pack", "m.pack", "z.pack"}) {
        fs::path folder = mods / "packages" / id / "1.0.0";
        fs::create_directories(folder);
        std::string text = manifest_text(id, "default_enabled = true\n");
        // The text before it is eleven lines: seven from the head, three for the feature and one
        // for the default. The bad line is therefore number 12, as the messages below say.
        if (std::string(id) == "m.pack")
            text += "one bad line\n";
        testutil::write_text(folder / "manifest.toml", text);
    }
    mods_test_reset();
    // Must exist before the initialise call, which is when skipped packages are reported.
    StderrCapture err;
    ASSERT_EQ(snes_mod_runtime_initialize_c(mods.c_str(), kTarget.c_str(), kStockSha.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    const fs::path bad = mods / "packages" / "m.pack" / "1.0.0" / "manifest.toml";
    EXPECT_EQ(err.text(), "mods: skipped package " + bad.string() + ": invalid manifest line 12\n");
    const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(t, nullptr) << "the Mods page stays available";
    ASSERT_EQ(t->package_count(t->context), 2);
    ModPackageInfo p;
    // The packages are listed by id and the bad one takes no place, so index 1 is z.pack.
    ASSERT_EQ(t->package_get(t->context, 1, &p), 1);
    EXPECT_STREQ(p.id, "z.pack") << "packages after the bad one stay";
    ASSERT_EQ(t->load_failure_count(t->context), 1);
    ModDiagnosticInfo d;
    ASSERT_EQ(t->load_failure_get(t->context, 0, &d), 1);
    EXPECT_EQ(d.severity, 2);
    // The launcher gets the package's id and version, while the line on stderr gives the full
    // path. For a load failure that path is found in the code field.
    EXPECT_STREQ(d.message, "m.pack 1.0.0: invalid manifest line 12");
    EXPECT_EQ(std::string(d.code), bad.string());
    EXPECT_EQ(t->load_failure_get(t->context, 1, &d), 0);

    // PLAY commits the plan with the features of both good packages.
    ASSERT_EQ(t->commit(t->context, nullptr), 1) << t->error(t->context);
    std::string state = testutil::read_text(mods / "state.toml");
    EXPECT_NE(state.find("package_id = \"a.pack\"\nid = \"core\"\nenabled = true\n"), std::string::npos) << state;
    EXPECT_NE(state.find("package_id = \"z.pack\"\nid = \"core\"\nenabled = true\n"), std::string::npos) << state;
}

} // namespace
