// The updater's pieces in this process: version numbers, the JSON reader,
// the tag and archive checks of a release answer, the switch in update.ini,
// the install markers, and the release query against a server of the
// test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/updater.h"
#include "loopback_http.h"
#include "platform/posix/exe_paths.h"
#include "test_util.h"
#include "updater_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each version packs as major * 1,000,000 + minor * 1,000 + patch, so 10.20.30 becomes 10,020,030
// and v1.2, with no patch, becomes 1,002,000. The result 0 also stands for "not a version": a
// second v, a sign, a leading word or a lone number without a dot all give it, and so does
// 3000.0.0, whose 3,000,000,000 would not fit a 32-bit int.
TEST(UpdaterVersion, ReadsMajorMinorAndPatch)
{
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"0.1.1", 1001},       {"v0.2.0", 2000},    {"v1.2", 1002000},  {"V1.2.3", 1002003},
        {"10.20.30x", 10020030}, {"release-5", 0},  {"1", 0},           {"", 0},
        {"vv1.2", 0},          {"-1.2", 0},         {"3000.0.0", 0},    {"v0.0.7", 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updater_parse_version(c.text), c.value) << c.text;
    // A null pointer reads like an empty text, so a caller with no version at hand gets the same
    // 0.
    EXPECT_EQ(updater_parse_version(nullptr), 0);
    // Installed 0.1.1 is below v0.2.0 and not below v0.1.1.
    EXPECT_LT(updater_parse_version("0.1.1"), updater_parse_version("v0.2.0"));
    EXPECT_EQ(updater_parse_version("0.1.1"), updater_parse_version("v0.1.1"));
}

TEST(UpdaterJson, CopiesTheValueAfterTheKey)
{
    // The text ends without its closing brace, so the reader has to work by searching for the key
    // and not by parsing a whole object. The value of x is an empty string.
    const char *text = R"({"tag_name": "v0.2.0", "x": "")";
    char out[16];
    const char *end = nullptr;
    ASSERT_TRUE(updater_json_string_value(text, "tag_name", out, sizeof out, &end));
    EXPECT_STREQ(out, "v0.2.0");
    // The end pointer lands on the closing quote, 6 characters past the start of v0.2.0, so a
    // search for a later key can go on from there.
    EXPECT_EQ(end, std::strstr(text, "v0.2.0") + 6);
    // At most size - 1 characters; end stops after the copied text.
    char small[4];
    // Size 4 leaves room for three characters and the terminator. The call still succeeds when it
    // cuts, and a caller can tell by end, which then points at the next uncopied character instead
    // of the quote.
    ASSERT_TRUE(updater_json_string_value(text, "tag_name", small, sizeof small, &end));
    EXPECT_STREQ(small, "v0.");
    EXPECT_EQ(*end, '2');
    // An empty value is reported like an absent key.
    EXPECT_FALSE(updater_json_string_value(text, "x", out, sizeof out, &end));
    // The key has to match as a whole: "name" is also the tail of "tag_name" and must not be found
    // there. After the failure the buffer holds an empty text, not the v0.2.0 of the first call.
    EXPECT_FALSE(updater_json_string_value(text, "name", out, sizeof out, &end));
    EXPECT_STREQ(out, "");
}

TEST(UpdaterTag, OnlyPlainNamesUpTo63Characters)
{
    for (const char *ok : {"v0.2.0", "1.2", "v1.2.3-rc_1", "A"})
        EXPECT_TRUE(updater_tag_acceptable(ok)) << ok;
    // One character over the limit; the last check of this test shows that 63 still pass.
    std::string long_tag(64, 'a');
    // The list covers path steps, a double dot inside a name, a slash, a space, a quote, shell
    // characters and the empty tag. A single dot stays allowed, as version tags need it.
    for (const std::string &bad : {std::string("../../x"), std::string("v1..2"), std::string("a/b"),
                                  std::string("v1 2"), std::string("v1\"2"), std::string(""), long_tag,
                                  std::string("$(x)")})
        EXPECT_FALSE(updater_tag_acceptable(bad.c_str())) << bad;
    EXPECT_TRUE(updater_tag_acceptable(std::string(63, 'a').c_str()));
}

// Builds settings in memory, so the release tests need no update.ini. The download address is used
// as given and has to end in a slash, because the tests append the tag folder directly to it.
UpdaterSettings settings_for(const std::string &download)
{
    UpdaterSettings s{};
    // Nothing is requested from this address in the tests that use it: they hand the answer over
    // as text.
    std::snprintf(s.service, sizeof s.service, "http://127.0.0.1:1/");
    std::snprintf(s.repository, sizeof s.repository, "owner/game");
    std::snprintf(s.download, sizeof s.download, "%s", download.c_str());
    std::snprintf(s.asset_suffix, sizeof s.asset_suffix, "-linux-x64.zip");
    s.timeout_ms = 8000;
    return s;
}

TEST(UpdaterRelease, ChoosesTheArchiveAndItsDigest)
{
    const std::string dl = "http://127.0.0.1:1/owner/game/releases/download/";
    UpdaterSettings s = settings_for(dl);
    std::string digest(64, 'a');
    // The address is the download address, then the tag as a folder, then a file name ending in
    // the asset suffix.
    std::string answer = updatertest::release_json("v0.2.0", dl + "v0.2.0/quorvex-v0.2.0-linux-x64.zip", digest);
    char version[UPDATER_VERSION_MAX], url[UPDATER_URL_MAX], sha[UPDATER_SHA256_MAX];
    ASSERT_TRUE(updater_read_release(answer.c_str(), &s, version, url, sizeof url, sha));
    EXPECT_STREQ(version, "v0.2.0");
    EXPECT_EQ(std::string(url), dl + "v0.2.0/quorvex-v0.2.0-linux-x64.zip");
    EXPECT_EQ(std::string(sha), digest);

    // No digest published: the archive is still found, with an empty digest.
    answer = updatertest::release_json("v0.2.0", dl + "v0.2.0/q-linux-x64.zip", "");
    ASSERT_TRUE(updater_read_release(answer.c_str(), &s, version, url, sizeof url, sha));
    // sha still held the 64 letters of the first call, so this also shows that an old digest is
    // cleared and cannot be paired with the new archive.
    EXPECT_STREQ(sha, "");
    // An address that does not fit the buffer is passed over.
    EXPECT_FALSE(updater_read_release(answer.c_str(), &s, version, url, 20, sha));
}

TEST(UpdaterRelease, RefusedTagsAndAddressesCountAsNoRelease)
{
    const std::string dl = "http://127.0.0.1:1/owner/game/releases/download/";
    UpdaterSettings s = settings_for(dl);
    const std::string digest(64, 'b');
    // The rows fail for different reasons: a tag with path steps, another host name for the same
    // machine, a repository that merely begins with the configured name, an ending after the
    // suffix together with path steps, a bare suffix without the download address, and a tag of 64
    // characters.
    const struct {
        std::string tag, url;
    } cases[] = {
        {"../../x", dl + "v0.2.0/q-linux-x64.zip"},
        {"v0.2.0", "http://localhost:1/owner/game/releases/download/v0.2.0/q-linux-x64.zip"},
        {"v0.2.0", "http://127.0.0.1:1/owner/game-evil/releases/download/v0.2.0/q-linux-x64.zip"},
        {"v0.2.0", "http://127.0.0.1:1/owner/game/releases/download/../../x/q-linux-x64.zip.sig"},
        {"v0.2.0", "-linux-x64.zip"},
        {std::string(64, 'v'), dl + "v0.2.0/q-linux-x64.zip"},
    };
    for (const auto &c : cases) {
        std::string answer = updatertest::release_json(c.tag, c.url, digest);
        char version[UPDATER_VERSION_MAX], url[UPDATER_URL_MAX], sha[UPDATER_SHA256_MAX];
        EXPECT_FALSE(updater_read_release(answer.c_str(), &s, version, url, sizeof url, sha)) << c.tag << " " << c.url;
    }
}

// The program's own path points into a temporary folder for each test.
class UpdaterFiles : public ::testing::Test {
protected:
    // The three nested folders give room for the search for the install root: the program folder
    // c, the two above it, and tmp itself as one level too far. No file named game is created;
    // just its path is set.
    void SetUp() override
    {
        fs::create_directories(tmp / "a" / "b" / "c");
        set_exe(tmp / "a" / "b" / "c" / "game");
    }
    // Null removes the override, so the temporary path does not carry over into the next test of
    // this process.
    void TearDown() override { desktop_set_module_path_override(nullptr); }
    void set_exe(const fs::path &p) { desktop_set_module_path_override(p.c_str()); }
    // As a fixture member it outlives TearDown, so the override is gone before the folder is.
    testutil::TempDir tmp;
};

TEST_F(UpdaterFiles, SwitchCreatesTheFileAndKeepsOtherLines)
{
    fs::path ini = tmp / "a" / "b" / "c" / "update.ini";
    // There is no file yet, and the switch counts as on.
    EXPECT_EQ(updater_get_check_on_start(), 1);
    ASSERT_EQ(updater_set_check_on_start(0), 1);
    EXPECT_EQ(testutil::read_text(ini), "[Update]\nCheckOnStart = 0\n");
    EXPECT_EQ(updater_get_check_on_start(), 0);

    // Section and key match without regard to case, and the same key under [Other] belongs to
    // someone else. Setting the switch rewrites the one line in place, in the spelling the setter
    // uses, and leaves the comment, the blank line and Repository alone.
    testutil::write_text(ini, "; kept\n[Other]\nCheckOnStart=0\n\n[update]\nRepository=owner/game\ncheckonstart=0\n");
    EXPECT_EQ(updater_get_check_on_start(), 0);
    ASSERT_EQ(updater_set_check_on_start(1), 1);
    EXPECT_EQ(testutil::read_text(ini),
              "; kept\n[Other]\nCheckOnStart=0\n\n[update]\nRepository=owner/game\nCheckOnStart = 1\n");
    EXPECT_EQ(updater_get_check_on_start(), 1);

    // Read as the private-profile reader does: a leading number, 0 for text.
    for (const auto &c : std::vector<std::pair<std::string, int>>{{"0", 0}, {"1", 1}, {"2 ; x", 2}, {"off", 0}}) {
        testutil::write_text(ini, "[Update]\nCheckOnStart=" + c.first + "\n");
        EXPECT_EQ(updater_get_check_on_start(), c.second) << c.first;
    }
    // The section exists but lacks the key, which again means on.
    testutil::write_text(ini, "[Update]\nRepository=owner/game\n");
    EXPECT_EQ(updater_get_check_on_start(), 1);

    // A relative program path cannot be used: on, and nothing is written.
    desktop_set_module_path_override("game");
    EXPECT_EQ(updater_get_check_on_start(), 1);
    EXPECT_EQ(updater_set_check_on_start(0), 0);
}

TEST_F(UpdaterFiles, SettingsNeedTheThreeAddresses)
{
    fs::path ini = tmp / "a" / "b" / "c" / "update.ini";
    UpdaterSettings s;
    // Loading fails without a file, yet the suffix and the time limit are filled in. The struct
    // starts uninitialised, so both values can come only from the loader.
    EXPECT_FALSE(updater_settings_load(&s));
    EXPECT_STREQ(s.asset_suffix, "-linux-x64.zip");
    EXPECT_EQ(s.timeout_ms, 8000);
    const std::string full = "[Update]\nServiceAddress = http://127.0.0.1:9/api\nRepository = owner/game\n"
                             "DownloadAddress = http://127.0.0.1:9/owner/game/releases/download\n";
    testutil::write_text(ini, full + "QueryTimeoutMs = 250\nAssetSuffix = -x.zip\n");
    ASSERT_TRUE(updater_settings_load(&s));
    // Both addresses gain a trailing slash, so that paths can be appended to them directly.
    EXPECT_STREQ(s.service, "http://127.0.0.1:9/api/");
    EXPECT_STREQ(s.download, "http://127.0.0.1:9/owner/game/releases/download/");
    EXPECT_STREQ(s.repository, "owner/game");
    EXPECT_STREQ(s.asset_suffix, "-x.zip");
    EXPECT_EQ(s.timeout_ms, 250);
    testutil::write_text(ini, full + "QueryTimeoutMs = 5\n");
    ASSERT_TRUE(updater_settings_load(&s));
    // A limit of 5 ms is raised to the lowest accepted value, 100.
    EXPECT_EQ(s.timeout_ms, 100);
    for (const std::string &bad :
         {std::string("ServiceAddress = file:///etc/"), std::string("Repository = ../x"),
          std::string("DownloadAddress = ftp://127.0.0.1/"), std::string("Repository = owner")}) {
        // The key is the text before the first space. The line starting with it is swapped for the
        // bad one and the other two stay valid, so a refusal can be due to that single value.
        std::string key = bad.substr(0, bad.find(' '));
        std::string text;
        for (const std::string &line : {std::string("ServiceAddress = http://127.0.0.1:9/"),
                                        std::string("Repository = owner/game"),
                                        std::string("DownloadAddress = http://127.0.0.1:9/dl/")})
            text += (line.rfind(key, 0) == 0 ? bad : line) + "\n";
        testutil::write_text(ini, "[Update]\n" + text);
        EXPECT_FALSE(updater_settings_load(&s)) << bad;
    }
}

TEST_F(UpdaterFiles, InstallMarkersInTheProgramFolderOrTwoAbove)
{
    const fs::path c = tmp / "a" / "b" / "c";
    // An entry ending in a slash is created as a folder, any other as a file. The root counts only
    // where found is 1.
    struct Case {
        std::vector<std::string> entries;
        int found;
        fs::path root;
    };
    // Both markers must lie in the same folder, and orvane may be a file or a folder. Markers in
    // tmp are three levels up and are not found, while a .git beside the pair turns the result
    // into -1.
    const Case cases[] = {
        {{"a/b/c/rom_identity.txt", "a/b/c/orvane"}, 1, c},
        {{"a/b/rom_identity.txt", "a/b/orvane/"}, 1, tmp / "a" / "b"},
        {{"a/rom_identity.txt", "a/orvane"}, 1, tmp / "a"},
        {{"rom_identity.txt", "orvane"}, 0, {}},
        {{"a/b/rom_identity.txt"}, 0, {}},
        {{"a/b/orvane"}, 0, {}},
        {{"a/b/rom_identity.txt", "a/b/orvane", "a/b/.git/"}, -1, {}},
        // The nearest folder with both markers decides.
        {{"a/b/c/rom_identity.txt", "a/b/c/orvane", "a/b/rom_identity.txt", "a/b/orvane", "a/b/.git"}, 1, c},
    };
    for (const Case &k : cases) {
        // Clears the markers of the previous case from all four folders, so that no row depends on
        // the order of the table.
        for (const char *name : {"rom_identity.txt", "orvane", ".git"})
            for (const fs::path &dir : {tmp.path(), tmp / "a", tmp / "a" / "b", c})
                fs::remove_all(dir / name);
        std::string label;
        for (const std::string &e : k.entries) {
            label += e + " ";
            if (e.back() == '/')
                fs::create_directories(tmp / e);
            else
                testutil::write_text(tmp / e, "x");
        }
        char root[UPDATER_PATH_MAX];
        EXPECT_EQ(updater_find_install_root(root, sizeof root), k.found) << label;
        if (k.found == 1) {
            EXPECT_EQ(fs::path(root), k.root) << label;
        }
    }
}

TEST_F(UpdaterFiles, QueryReadsTheServerAndIsCutAtTheLimit)
{
    testutil::LoopbackHttp server;
    fs::path ini = tmp / "a" / "b" / "c" / "update.ini";
    const std::string dl = server.base() + "owner/game/releases/download/";
    testutil::write_text(ini, updatertest::update_ini(server.base(), 8000));
    const std::string digest(64, 'c');
    server.serve("/repos/owner/game/releases/latest",
                 updatertest::release_json("v0.2.0", dl + "v0.2.0/q-linux-x64.zip", digest));
    testutil::TempDir scratch;
    // Temporary files of the query land in scratch, where the test can see whether any remain.
    testutil::ScopedEnv tmpdir("TMPDIR", scratch.path().c_str());
    char version[UPDATER_VERSION_MAX], url[UPDATER_URL_MAX], sha[UPDATER_SHA256_MAX];
    ASSERT_TRUE(updater_fetch_latest_release(version, url, sizeof url, sha));
    EXPECT_STREQ(version, "v0.2.0");
    EXPECT_EQ(std::string(sha), digest);
    // One request is enough for a good answer.
    EXPECT_EQ(server.requests(), 1);
    // The answer's private folder is gone again.
    EXPECT_TRUE(fs::is_empty(scratch.path()));

    // A server that takes the connection and never answers.
    updatertest::SilentServer silent;
    // With a limit of 200 ms the query has to give up by itself, and its temporary folder must be
    // gone after that failure too.
    testutil::write_text(ini, updatertest::update_ini(silent.base(), 200));
    EXPECT_FALSE(updater_fetch_latest_release(version, url, sizeof url, sha));
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

} // namespace
