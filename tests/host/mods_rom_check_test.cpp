// The ROM check of a feature resource explained by the host's verification:
// the hook the host installs at start gives the mismatch its catalogue text.
#include <gtest/gtest.h>

#include "host/rom/rom.h"
#include "mods/mods.h"
#include "mods_test_seam.h"
#include "test_util.h"

namespace {

// Hashes two test cartridges, lists both digests in a ROM catalogue, then checks each cartridge
// against a resource that accepts only the first.
class ModsRomCheck : public ::testing::Test {
protected:
    void SetUp() override { mods_test_reset(); }
    void TearDown() override { mods_test_reset(); }
};

TEST_F(ModsRomCheck, MismatchTextComesFromTheHostVerification)
{
    std::string tone, other, error;
    ASSERT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_apu_tone"), tone, &error)) << error;
    ASSERT_TRUE(mods_file_sha256_hex(testutil::rom_path("lorom_nmicount"), other, &error)) << error;
    // The entries point into tone and other, so both strings must stay alive and unchanged as long
    // as the entries are used.
    RomCatalogEntry catalog[2] = {{"Tone Test (USA)", tone.c_str(), nullptr, nullptr, nullptr},
                                  {"Counter Test (USA)", other.c_str(), nullptr, nullptr, nullptr}};
    snes_mod_runtime_set_rom_catalog_c(catalog, 2);
    mods_set_rom_verifier(rom_verify_file);

    ManifestResource r;
    r.feature = "main";
    r.id = "rom";
    r.label = "Source ROM";
    r.normalized_sha256 = tone;
    std::string status;
    // The file's digest equals other, the second entry, which supplies the "this is" title; the
    // wanted title and the printed digest belong to tone.
    EXPECT_FALSE(mods_resource_status(r, testutil::rom_path("lorom_nmicount").string(), &status));
    EXPECT_EQ(status, "Wrong ROM: this is Counter Test (USA). Select Tone Test (USA) (SHA-256 " + tone + ").");
    // Reusing status shows that a match replaces the earlier mismatch text.
    EXPECT_TRUE(mods_resource_status(r, testutil::rom_path("lorom_apu_tone").string(), &status));
    EXPECT_EQ(status, "ROM verified");
}

} // namespace
