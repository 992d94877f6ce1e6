// The toolchain pack against a release server of the test's own on
// 127.0.0.1: the checked download and install through the background job,
// the environment it sets, the refusals (digest, unsafe entries, no cache,
// no server), the update check and the JSON string reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/job.h"
#include "launcher/toolchain.h"
#include "loopback_http.h"
#include "model_accessors_fixture.h"
#include "sha256_hex.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ScopedEnv;
using testutil::sha256_hex;

namespace {

// The name has to match in two places: the release JSON written by publish() and the file the
// download leaves in the cache's dl folder.
const char *const kAsset = "cmake-clang-v1-linux-x64.zip";

// Writes a zip with the given entries (name, content) through Python's
// zipfile, which keeps names exactly as given.
// Python found on the test's own PATH, before a test narrows it.
std::string g_python3;

// Returns the bytes of the written zip, ready to be served and hashed. SetUp must have filled
// g_python3 before, since Python is no longer on PATH by the time a test body runs.
std::string make_zip(const fs::path &where, const std::vector<std::pair<std::string, std::string>> &entries)
{
    // The names and contents arrive as one flat list after the zip path, so the script steps
    // through it two at a time. The upper 16 bits of external_attr hold the Unix mode; 0o755 makes
    // the unpacked tools executable.
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                         "args = sys.argv[2:]\n"
                         "for i in range(0, len(args), 2):\n"
                         "    info = zipfile.ZipInfo(args[i])\n"
                         "    info.external_attr = 0o755 << 16\n"
                         "    z.writestr(info, args[i + 1])\n"
                         "z.close()\n";
    std::vector<std::string> argv = {g_python3, "-c", script, where.string()};
    for (const auto &e : entries) {
        argv.push_back(e.first);
        argv.push_back(e.second);
    }
    testutil::ProcResult r = testutil::run_process(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return testutil::read_text(where);
}

// The smallest set of files that passes for a pack. With the prefix "top/" everything sits one
// folder too deep, as in top/bin/cmake. The version file must stay last, because the update test
// rewrites it through entries.back().
std::vector<std::pair<std::string, std::string>> pack_entries(const std::string &prefix)
{
    // Each tool is a script that only reports success, so running one has no effect.
    const std::string script = "#!/bin/sh\nexit 0\n";
    return {
        {prefix + "bin/cmake", script},
        {prefix + "bin/clang", script},
        {prefix + "bin/clang++", script},
        {prefix + "python/bin/python3", script},
        {prefix + "deps/lib/cmake/SDL3/SDL3Config.cmake", "# SDL3\n"},
        {prefix + "deps/include/zlib.h", "/* zlib */\n"},
        {prefix + "env.sh", "#!/bin/sh\n"},
        {prefix + "falder-toolchain.json", "{\"version\":\"1.2\"}"},
    };
}


// Gives each test its own cache, home folder, PATH and release server, so nothing installed on the
// machine can satisfy the lookup. The member order matters at the end of a test: the variables are
// put back first, and the temporary folder, declared first, goes last.
class Toolchain : public ::testing::Test {
protected:
    // The order is fixed: Python, curl and unzip are looked up through the real PATH, and only
    // then is PATH narrowed to sysbin.
    void SetUp() override
    {
        cache = root.path() / "cache";
        sysbin = root.path() / "sysbin";
        // Only sysbin is created. The cache folder is left absent, so an install has to create it.
        fs::create_directories(sysbin);
        // Only the download and unpack tools are on PATH: no cmake, no
        // compiler, no Python.
        if (g_python3.empty()) {
            // sys.executable is a full path, so it still works once PATH is narrowed. The result
            // is kept in a global and looked up just once per run; print() ends it with a newline,
            // which is trimmed.
            g_python3 = testutil::run_process({"python3", "-c", "import sys; print(sys.executable)"}).out;
            while (!g_python3.empty() && g_python3.back() == '\n')
                g_python3.pop_back();
        }
        for (const char *tool : {"curl", "unzip"}) {
            // The shell's "command -v" prints where the tool was found, also with a newline at the
            // end.
            std::string found = testutil::run_process({"sh", "-c", std::string("command -v ") + tool}).out;
            while (!found.empty() && (found.back() == '\n'))
                found.pop_back();
            ASSERT_FALSE(found.empty()) << tool;
            // The link makes this one tool reachable without bringing in the rest of its folder,
            // which could hold a cmake or a compiler.
            fs::create_symlink(found, sysbin / tool);
        }
        path_env = std::make_unique<ScopedEnv>("PATH", sysbin.c_str());
        cache_env = std::make_unique<ScopedEnv>("FALDER_TOOLCHAIN_CACHE", cache.c_str());
        home_env = std::make_unique<ScopedEnv>("HOME", (root.path() / "home").c_str());
        source = {server.base().c_str(), "owner/pack", kAsset};
        base = server.base();
        // The source keeps a bare pointer, so the address is taken from the base member, which
        // lives as long as the fixture.
        source.api_address = base.c_str();
        codegen_toolchain_set_source(&source);
    }
    // Clears the test's source, so the next test does not reach for a server that is gone.
    void TearDown() override { codegen_toolchain_set_source(nullptr); }

    // Publishes zip bytes with the given digest (empty: none published).
    void publish(const std::string &zip, const std::string &digest, const std::string &tag = "v1.2.1")
    {
        server.serve("/dl/pack.zip", zip);
        // base ends in a slash, so paths are appended without one. With an empty digest the whole
        // field is left out, which is how a release without a published digest is imitated.
        std::string asset = std::string("{\"name\":\"") + kAsset + "\",\"browser_download_url\":\"" + base +
                            "dl/pack.zip\"" + (digest.empty() ? "" : ",\"digest\":\"sha256:" + digest + "\"") +
                            ",\"uploader\":{\"login\":\"someone\"}}";
        // A second asset with its own address and digest is listed ahead of the wanted one. Code
        // that took the first match in the text, not the fields of the asset named kAsset, would
        // download or check the wrong thing.
        std::string other = "{\"name\":\"other.zip\",\"browser_download_url\":\"" + base +
                            "dl/other.zip\",\"digest\":\"sha256:" + std::string(64, '0') + "\"}";
        server.serve("/repos/owner/pack/releases/latest",
                     "{\"tag_name\":\"" + tag + "\",\"assets\":[" + other + "," + asset + "]}");
    }

    // A launcher model whose host offers the toolchain through the real
    // check and install, with automatic download on.
    static LauncherModel &toolchain_model(launchertest::AccessorModel &fixture)
    {
        // The host fields are set before build() makes the model. The automatic download is a
        // setting of the model itself, so it can only follow afterwards.
        fixture.host.codegen_offered = 1;
        fixture.host.host_keeps_paths = 1;
        fixture.host.toolchain_offered = 1;
        fixture.host.toolchain_check_cb = codegen_toolchain_present;
        fixture.host.toolchain_install_cb = codegen_toolchain_install;
        LauncherModel &m = fixture.build();
        m.toolchain_auto_download = 1;
        return m;
    }

    static void finish(LauncherModel &m)
    {
        // Polls on the test's thread, with a sleep of one millisecond between polls, for at least
        // a minute if the job never ends. The bound keeps a stuck job from hanging the run, so
        // job_busy may still be set on return.
        for (int i = 0; i < 60000 && m.job_busy; i++) {
            pvs_job_poll(&m);
            if (m.job_busy)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Runs the install directly on the calling thread, without a job, and folds result and message
    // into one string: "ok" or the error text. In these tests mode 0 works without a download,
    // mode 1 downloads when no usable pack is present, and mode 2 replaces a pack that is already
    // there.
    std::string install(int mode, const char *zip = nullptr)
    {
        char message[256] = "";
        int ok = codegen_toolchain_install(mode, zip, message, (int)sizeof message, nullptr, nullptr);
        return ok ? "ok" : message;
    }

    testutil::TempDir root;
    fs::path cache, sysbin;
    testutil::LoopbackHttp server;
    std::string base;
    CodegenToolchainSource source{};
    // Every variable activation sets is put back after the test.
    ScopedEnv env_dir{"FALDER_TOOLCHAIN_DIR", nullptr};
    ScopedEnv env_cc{"CC", nullptr};
    ScopedEnv env_cxx{"CXX", nullptr};
    ScopedEnv env_sdl{"SDL3_DIR", nullptr};
    ScopedEnv env_zlib{"ZLIB_ROOT", nullptr};
    ScopedEnv env_nousersite{"PYTHONNOUSERSITE", nullptr};
    ScopedEnv env_cmake{"CMAKE", nullptr};
    ScopedEnv env_python{"PYTHON", nullptr};
    ScopedEnv env_data{"FALDER_DATA_HOME", nullptr};
    ScopedEnv env_local{"LOCALAPPDATA", nullptr};
    ScopedEnv env_xdg{"XDG_DATA_HOME", nullptr};
    // These are pointers because their values depend on folders made in SetUp, while the variables
    // above can be set up as plain members.
    std::unique_ptr<ScopedEnv> path_env, cache_env, home_env;
};

// Follows the whole path a user takes: the model starts a background job, polling completes it,
// and the process environment then points into the pack.
TEST_F(Toolchain, JobDownloadsChecksAndActivatesThePack)
{
    std::string zip = make_zip(root.path() / "pack.zip", pack_entries(""));
    publish(zip, sha256_hex(zip));
    EXPECT_FALSE(codegen_toolchain_present());

    launchertest::AccessorModel fixture;
    LauncherModel &m = toolchain_model(fixture);
    pvs_toolchain_install(&m);
    // Without a running job finish() would return at once, and the checks below would fail for a
    // misleading reason.
    ASSERT_TRUE(m.job_busy);
    finish(m);
    pvs_job_release_model(&m);
    EXPECT_STREQ(m.job_message, "");
    EXPECT_STREQ(m.job_title, "Build tools ready — continue with BIOS and disc.");
    EXPECT_TRUE(m.toolchain_present);

    std::string pack = (cache / "latest").string();
    std::string path = std::getenv("PATH");
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The
    // three folders must come in this order ahead of the earlier PATH.
    EXPECT_EQ(path.rfind(pack + "/python:" + pack + "/python/bin:" + pack + "/bin:", 0), 0u) << path;
    EXPECT_EQ(std::string(std::getenv("CC")), pack + "/bin/clang");
    EXPECT_EQ(std::string(std::getenv("CXX")), pack + "/bin/clang++");
    EXPECT_EQ(std::string(std::getenv("SDL3_DIR")), pack + "/deps/lib/cmake/SDL3");
    EXPECT_EQ(std::string(std::getenv("ZLIB_ROOT")), pack + "/deps");
    EXPECT_STREQ(std::getenv("PYTHONNOUSERSITE"), "1");
    EXPECT_EQ(std::string(std::getenv("FALDER_TOOLCHAIN_DIR")), pack);
    // The downloaded zip is removed once it is unpacked.
    EXPECT_FALSE(fs::exists(cache / "dl" / kAsset));

    // Activating a second time must leave PATH exactly as it was and not put the same folders in
    // front again.
    codegen_toolchain_activate();
    EXPECT_EQ(std::string(std::getenv("PATH")), path);
    EXPECT_TRUE(codegen_toolchain_present());
    // sysbin holds only curl and unzip, so cmake and Python can be found nowhere but in the pack.
    EXPECT_EQ(std::string(codegen_cmake_path()), pack + "/bin/cmake");
    EXPECT_EQ(std::string(codegen_python_path()), pack + "/python/bin/python3");
}

// A well-formed digest that does not match and a digest that is not published at all are both
// refused, and in either case no zip and no unpacked folder remain.
TEST_F(Toolchain, DigestMismatchOrMissingDeletesTheZip)
{
    std::string zip = make_zip(root.path() / "pack.zip", pack_entries(""));
    for (const std::string &digest : {std::string(64, 'a'), std::string()}) {
        publish(zip, digest);
        std::string message = install(1);
        EXPECT_NE(message, "ok");
        EXPECT_FALSE(fs::exists(cache / "dl" / kAsset));
        EXPECT_FALSE(fs::exists(cache / "latest"));
    }
    EXPECT_FALSE(codegen_toolchain_present());
}

TEST_F(Toolchain, UnsafeEntriesWriteNothingOutsideTheCache)
{
    auto entries = pack_entries("");
    // Seen from a folder directly inside the cache, "../x" would land in the cache and "../../y"
    // in the test's root, so both places are checked below.
    entries.push_back({"../x", "escaped"});
    entries.push_back({"../../y", "escaped"});
    std::string zip = make_zip(root.path() / "pack.zip", entries);
    // The digest is correct, so the refusal can only come from looking at the entry names.
    publish(zip, sha256_hex(zip));
    EXPECT_EQ(install(1), "The toolchain zip holds an unsafe entry: ../x");
    EXPECT_FALSE(fs::exists(cache / "x"));
    EXPECT_FALSE(fs::exists(root.path() / "y"));
    // The harmless bin/cmake comes before the bad entries in the zip, yet it must not be installed
    // either: one bad name refuses the whole pack.
    EXPECT_FALSE(fs::exists(cache / "latest" / "bin" / "cmake"));

    // An absolute name is refused as well.
    std::string absolute = make_zip(root.path() / "abs.zip", {{(root.path() / "z").string(), "escaped"}});
    char text[256];
    // Calls the unpack step directly, so this case needs no release and no digest.
    EXPECT_FALSE(codegen_unzip_pack((root.path() / "abs.zip").c_str(), (cache / "offline").c_str(), text,
                                    (int)sizeof text, nullptr));
    EXPECT_FALSE(fs::exists(root.path() / "z"));
}

// The cases build on each other: the server is still up for the first and stopped for the third,
// and each message tells the user what to do or what is missing, so the wording is compared.
TEST_F(Toolchain, InstallFailureMessages)
{
    // A pack one folder deeper passes the unpack check but is not found.
    std::string deeper = make_zip(root.path() / "deeper.zip", pack_entries("top/"));
    publish(deeper, sha256_hex(deeper));
    EXPECT_EQ(install(1), "Toolchain installed but unusable: cmake was not found (no toolchain pack, none on PATH).");

    // Mode 0 without a zip.
    EXPECT_EQ(install(0).rfind("No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
                               "FALDER_TOOLCHAIN_DIR. (cmake was not found",
                               0),
              0u);

    // A stopped server.
    server.stop();
    // Removes what the deeper pack left behind, so the failed download is tried with no earlier
    // install in the way.
    fs::remove_all(cache / "latest");
    // 7 is curl's exit code for a connection that could not be made.
    EXPECT_EQ(install(1), "Toolchain download failed (curl exit 7). Check your network, or pick a cmake-clang-v1 "
                          "zip you downloaded.");

    // An unwritable install cache, even when a later cache would work.
    testutil::write_text(root.path() / "file", "x");
    // The cache path runs through a regular file, so the folder cannot be created even when the
    // test runs as root, which file permissions would not ensure.
    ScopedEnv bad("FALDER_TOOLCHAIN_CACHE", (root.path() / "file" / "cache").c_str());
    ScopedEnv xdg("XDG_DATA_HOME", (root.path() / "xdg").c_str());
    EXPECT_EQ(install(1), "No writable toolchain cache (set FALDER_TOOLCHAIN_CACHE).");
}

// An update that fails or is cancelled leaves the installed pack as it was:
// the new one is unpacked beside it and takes its place only when whole.
TEST_F(Toolchain, FailedOrCancelledUpdateKeepsTheInstalledPack)
{
    std::string zip = make_zip(root.path() / "pack.zip", pack_entries(""));
    publish(zip, sha256_hex(zip));
    ASSERT_EQ(install(1), "ok");
    // Taken now, with version 1.2 in it. The newer pack says 1.3, so any replacement shows up as
    // changed text.
    const std::string installed = testutil::read_text(cache / "latest" / "falder-toolchain.json");

    auto entries = pack_entries("");
    // back() is the version file only until the next entry is added, so this line has to come
    // before the push_back.
    entries.back().second = "{\"version\":\"1.3\"}";
    // 65536 bytes give the download something to stall in the middle of; zipfile stores entries
    // uncompressed by default. The text also travels as a single command-line argument, which
    // Linux limits to 128 KiB.
    entries.push_back({"share/filler.bin", std::string(64 << 10, 'x')});
    std::string newer = make_zip(root.path() / "newer.zip", entries);
    // Shared by both failures: the installed version is the old one, and neither the half-unpacked
    // folder nor the zip is left.
    auto unchanged = [&] {
        EXPECT_EQ(testutil::read_text(cache / "latest" / "falder-toolchain.json"), installed);
        EXPECT_FALSE(fs::exists(cache / ".latest.partial"));
        EXPECT_FALSE(fs::exists(cache / "dl" / kAsset));
    };

    // A pack without cmake is refused after unpacking.
    std::string broken = make_zip(root.path() / "broken.zip", {{"readme.txt", "no tools"}});
    publish(broken, sha256_hex(broken));
    // Mode 2 is needed here, since mode 1 would return at once with the usable pack already
    // installed.
    EXPECT_EQ(install(2), "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
    unchanged();

    // The job is cancelled while the download stalls half way: curl is
    // stopped (the server sees the connection close) and nothing is left.
    publish(newer, sha256_hex(newer));
    // Atomic because it is set from the server's callback while the test's thread waits for it.
    std::atomic<bool> held{false};
    server.hold("/dl/pack.zip", [&] { held = true; });
    launchertest::AccessorModel fixture;
    LauncherModel &m = toolchain_model(fixture);
    // A pack is already present, so the model has to say that an update is waiting before the
    // install is started.
    m.toolchain_update_available = 1;
    pvs_toolchain_install(&m);
    ASSERT_TRUE(m.job_busy);
    // The cancel must hit a transfer that is under way, so the test first waits, for a bounded
    // time, until the server reports the stall.
    for (int i = 0; i < 20000 && !held; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(held);
    EXPECT_TRUE(pvs_job_cancellable(&m));
    pvs_job_cancel(&m);
    // The cancel ends the job at once; the held download would last a
    // minute, and the server sees its connection closed by the stopped curl.
    testutil::wait_until([&] {
        pvs_job_poll(&m);
        return !m.job_busy;
    });
    EXPECT_FALSE(m.job_busy) << "the download went on after the cancel";
    // The job ending does not prove that curl ended. Exactly one held connection closed from the
    // other side does.
    EXPECT_TRUE(testutil::wait_until([&] { return server.holds_closed_by_client() == 1; }))
        << "the download was not stopped";
    if (m.job_busy) {
        // Ends the stalled transfer so the job can be joined.
        server.stop();
        finish(m);
        return;
    }
    pvs_job_release_model(&m);
    EXPECT_STREQ(m.job_message, "Cancelled.");
    unchanged();
    // The stalled connection was closed by the stopped download, so the
    // server answers the next request at once.
    server.hold("/dl/pack.zip", nullptr);
    publish(zip, sha256_hex(zip));
    // A later update works, so the cancelled one left no lock or partial folder that blocks it.
    EXPECT_EQ(install(2), "ok");
}

TEST_F(Toolchain, UserZipInstallsIntoOffline)
{
    // The probe file of an earlier install stopped half-way does not make
    // the cache read-only.
    fs::create_directories(cache);
    testutil::write_text(cache / ".write-probe", "");
    std::string zip_path = (root.path() / "user.zip").string();
    make_zip(zip_path, pack_entries(""));
    // The user's own zip goes into "offline", apart from the "latest" folder that downloads use.
    EXPECT_EQ(install(0, zip_path.c_str()), "ok");
    EXPECT_TRUE(fs::exists(cache / "offline" / "bin" / "cmake"));
    // A usable toolchain makes modes 0 and 1 return at once.
    EXPECT_EQ(install(0, (root.path() / "missing.zip").c_str()), "ok");
    // No request at all reached the server during either install.
    EXPECT_EQ(server.requests(), 0);
}

// Versions compare part by part as numbers: 1.10 is newer than 1.9, which a text comparison would
// get wrong, and 1.2 is older than 1.2.1. A leading v or V is ignored, and a suffix such as -rc1
// does not count, so 1.0.0 and 1.0.0-rc1 are equal in both directions.
TEST_F(Toolchain, UpdateCheckComparesVersions)
{
    struct Case {
        const char *installed;
        const char *tag;
        int update;
    } cases[] = {
        {"1.2", "v1.2.1", 1},   {"1.10", "1.9", 0},       {"1.2.1", "V1.2.1", 0},
        {"v1.0.0-rc1", "v1.0.0", 0}, {"1.0.0", "v1.0.0-rc1", 0}, {"1.0", "v2.0-beta", 1},
    };
    fs::path pack = root.path() / "pack";
    fs::create_directories(pack / "bin");
    testutil::write_text(pack / "bin" / "cmake", "#!/bin/sh\n");
    // Points the lookup straight at this folder, so no install is needed before the check.
    ScopedEnv dir("FALDER_TOOLCHAIN_DIR", pack.c_str());
    for (const Case &c : cases) {
        testutil::write_text(pack / "falder-toolchain.json",
                             std::string("{\"name\":\"pack\",\"version\":\"") + c.installed + "\"}");
        // The zip is empty and has no digest, because the check reads only the release's tag.
        publish("", "", c.tag);
        char installed[64], latest[64];
        EXPECT_EQ(codegen_toolchain_update_check(installed, 64, latest, 64), c.update) << c.installed << c.tag;
        EXPECT_STREQ(installed, c.installed);
        EXPECT_STREQ(latest, c.tag);
    }
    // The release description fetched for the check does not stay in the cache.
    EXPECT_FALSE(fs::exists(cache / "dl" / "latest.json"));
    server.stop();
    char installed[64], latest[64];
    // With no server the answer is "no update" and not an error, and latest is still written, as
    // an empty string.
    EXPECT_EQ(codegen_toolchain_update_check(installed, 64, latest, 64), 0);
    EXPECT_STREQ(latest, "");
}

TEST(ToolchainText, PathEntriesCompareWhole)
{
    // "/opt/pack/bin" is the beginning of "/opt/pack/bin2", so a plain text search would wrongly
    // take it as already listed.
    ScopedEnv path("PATH", "/opt/pack/bin2:/usr/bin");
    codegen_path_prepend("/opt/pack/bin");
    EXPECT_STREQ(std::getenv("PATH"), "/opt/pack/bin:/opt/pack/bin2:/usr/bin");
    codegen_path_prepend("/opt/pack/bin");
    // An entry that is present further back stays in its place and is not moved to the front.
    codegen_path_prepend("/usr/bin");
    EXPECT_STREQ(std::getenv("PATH"), "/opt/pack/bin:/opt/pack/bin2:/usr/bin");
}

TEST(ToolchainText, JsonStringEscapes)
{
    struct Case {
        const char *json;
        const char *value;
        bool ok;
    } cases[] = {
        {R"({"v":"a\nb"})", "a\nb", true},
        {R"({"v":"say \"hi\""})", "say \"hi\"", true},
        {R"({"v":"\u0041\u00e9"})", "A?", true},
        {R"({"v":"\u41x"})", "?x", true},
        {R"({"v":"\t\/"})", "\t/", true},
        {R"({"v": "spaced"})", "", false},
        {R"({"v":""})", "", false},
        {R"({"w":"x"})", "", false},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(codegen_json_string(c.json, "v", out, (int)sizeof out), c.ok) << c.json;
        EXPECT_STREQ(out, c.value) << c.json;
    }
    char small[4];
    // A value that does not fit is cut and still counts as found: four bytes hold "abc" and the
    // closing zero.
    EXPECT_TRUE(codegen_json_string(R"({"v":"abcdef"})", "v", small, (int)sizeof small));
    EXPECT_STREQ(small, "abc");
}

// Joining adds a slash only where there is none. The cache list follows the order of the
// variables, leaving out those that are unset or empty.
TEST(ToolchainText, PathsJoinAndCacheOrder)
{
    char out[32];
    EXPECT_TRUE(codegen_path_join(out, sizeof out, "a/", "b"));
    EXPECT_STREQ(out, "a/b");
    EXPECT_TRUE(codegen_path_join(out, sizeof out, "a", "b"));
    EXPECT_STREQ(out, "a/b");
    // "abc/def" needs eight bytes with its closing zero, so a size of four is refused and not cut
    // short, unlike the JSON reader.
    EXPECT_FALSE(codegen_path_join(out, 4, "abc", "def"));

    ScopedEnv c1("FALDER_TOOLCHAIN_CACHE", "/c1");
    ScopedEnv c2("FALDER_DATA_HOME", "");
    // The closing slash must not be doubled in the result, and the variable is honoured on this
    // platform too.
    ScopedEnv c3("LOCALAPPDATA", "/c3/");
    ScopedEnv c4("XDG_DATA_HOME", nullptr);
    ScopedEnv c5("HOME", "/h");
    char list[CODEGEN_CACHE_MAX][CODEGEN_PATH_MAX];
    // Five variables are given and three folders result, since one is empty and one unset. The
    // first is taken as it stands; LOCALAPPDATA gets the falder subfolder appended, and HOME gets
    // .local/share before it.
    ASSERT_EQ(codegen_toolchain_cache_dir(list, CODEGEN_CACHE_MAX), 3);
    EXPECT_STREQ(list[0], "/c1");
    EXPECT_STREQ(list[1], "/c3/falder/toolchains/cmake-clang-v1");
    EXPECT_STREQ(list[2], "/h/.local/share/falder/toolchains/cmake-clang-v1");
}

} // namespace
