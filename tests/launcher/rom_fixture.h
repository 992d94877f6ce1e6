// Shared set-up of the file-selection tests: a temporary working folder that
// is also the executable's folder, generated ROM files and a model builder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "launcher/rom_select.h"
#include "platform/posix/exe_paths.h"

namespace romtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds the throwaway surroundings in which a launcher model can be run against real files on
// disk. The byte generator is a fixed recurrence taking the top eight bits of its state, so one
// size and seed give the same ROM, and so the same hashes, in every run. SetUp moves the process
// into the work folder and overrides the module path, both process-wide, and TearDown undoes them.
// Between the two, a test writes files, may call expect_rom, and gets its model from build.
inline Bytes seeded_rom(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = (uint8_t)(seed >> 24);
    }
    return b;
}

inline void write_file(const fs::path &p, const Bytes &b)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

inline void write_text(const fs::path &p, const std::string &s)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << s;
}

inline Bytes read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The buffer holds two digits for each of the 20 digest bytes plus the terminator, 41 in all, and
// the string is built up to that terminator.
inline std::string sha1_of(const Bytes &b)
{
    uint8_t d[20];
    sha1_digest(b.data(), b.size(), d);
    char hex[41];
    pvs_hex_lower(d, hex);
    return hex;
}

// Works in a fresh folder: the current folder is "<tmp>/work", the
// executable is "<tmp>/exe/orvane_game".
class RomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/orvane_rom_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        work_ = root_ / "work";
        exe_ = root_ / "exe";
        fs::create_directories(work_);
        fs::create_directories(exe_);
        // Saved before the move, since TearDown has to return here.
        old_cwd_ = fs::current_path();
        fs::current_path(work_);
        module_ = (exe_ / "orvane_game").string();
        desktop_set_module_path_override(module_.c_str());
        rom_ = seeded_rom(512 * 1024, 7);
        host_.title = "Test Game";
        host_.platform_name = "SUPER NINTENDO";
    }
    void TearDown() override
    {
        desktop_set_module_path_override(nullptr);
        // Leave the work folder before the tree that holds it is removed.
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Host expectations: the CRC-32 and SHA-256 of rom_.
    void expect_rom()
    {
        host_.expected_crc32 = crc32_update(rom_.data(), rom_.size());
        host_.crc32_known = 1;
        sha256_digest(rom_.data(), rom_.size(), digest_);
        // Points into the fixture's own array, which lives as long as host_ does.
        host_.sha256_digests = digest_;
        host_.sha256_count = 1;
    }
    // A second call destroys the earlier model, so references returned before it must not be used
    // again.
    LauncherModel &build(const char *start = nullptr)
    {
        m_ = std::make_unique<LauncherModel>();
        pvs_model_init(m_.get(), &prefs_, &host_, start);
        return *m_;
    }
    std::string path(const char *name) const { return (work_ / name).string(); }

    fs::path root_, work_, exe_, old_cwd_;
    std::string module_;
    Bytes rom_;
    uint8_t digest_[32]{};
    LauncherHostConfig host_{};
    LauncherPrefs prefs_{};
    // Declared last, so it is destroyed before the host and prefs it was initialised with.
    std::unique_ptr<LauncherModel> m_;
};

} // namespace romtest
