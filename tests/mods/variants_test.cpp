// The variant registry: a full registry, publishing twice to the same
// bytes, built-in records that survive publishing and refuse a package
// variant of their id, defaults, digests, patch paths and boot pokes.
#include <cstring>

#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// Sets the feature, the id and a module name derived from the id ("full" gives "mod_full"); the
// other fields keep the defaults of ManifestVariant, so a test sets what it checks.
ManifestVariant variant(const std::string &feature, const std::string &id)
{
    ManifestVariant v;
    v.feature = feature;
    v.id = id;
    v.module = "mod_" + id;
    return v;
}

// A raw byte copy, so a later memcmp covers unused slots and the current pointer as well as the
// published records. The copied pointer still refers to the live registry, not to the copy.
PackageVariantRegistry snapshot()
{
    PackageVariantRegistry copy;
    std::memcpy(&copy, &package_variant_registry, sizeof copy);
    return copy;
}

// Lists the ids in slot order and stops at count, so leftovers in the slots behind it would not
// show here.
std::vector<std::string> ids()
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < package_variant_registry.count; i++)
        out.push_back(package_variant_registry.slots[i].id);
    return out;
}

// A built-in record the way a title would add one.
PackageVariant *builtin(const char *id)
{
    PackageVariant *v = package_variant_acquire(id);
    EXPECT_NE(v, nullptr);
    std::snprintf(v->id, sizeof v->id, "%s", id);
    std::snprintf(v->module, sizeof v->module, "title");
    // This flag is what makes package_variant_drop_packaged() keep the record; one with 0 here
    // counts as a package's and is removed.
    v->builtin = 1;
    return v;
}

// Gives these tests a suite name of their own. They index slots from 0 and compare whole id lists,
// so each must begin with an empty registry.
class Variants : public ModsTest {};

TEST_F(Variants, ThirtyThreeGiveThirtyTwoAndTheLastIsDropped)
{
    InstalledPackages store;
    PackageManifest a = package("a.pack", {{"f", "F"}});
    PackageManifest b = package("b.pack", {{"g", "G"}});
    // 20 variants here and 13 below make 33, one more than the registry holds. Numbering from 100
    // keeps the ids equally long: b100 to b119 and a100 to a112.
    for (int i = 0; i < 20; i++)
        b.variants.push_back(variant("g", "b" + std::to_string(100 + i)));
    for (int i = 0; i < 13; i++)
        a.variants.push_back(variant("f", "a" + std::to_string(100 + i)));
    // b.pack goes in first on purpose: a.pack's variants must still come first, which shows that
    // insertion order does not matter.
    add(store, b);
    add(store, a);
    // The capture has to exist before start(), because publishing prints the message during that
    // call.
    StderrCapture err;
    start(store);
    EXPECT_EQ(err.text(), "[variant] registry full (32); 'b119' dropped\n");
    ASSERT_EQ(package_variant_registry.count, 32u);
    EXPECT_EQ(ids().front(), "a100") << "package id order, then manifest order";
    // a.pack fills slots 0 to 12, so b.pack begins at 13; its b118 takes slot 31, the last, and
    // b119 finds no room.
    EXPECT_EQ(ids()[13], "b100");
    EXPECT_EQ(ids().back(), "b118");
}

TEST_F(Variants, PublishingTwiceGivesTheSameRegistry)
{
    builtin("title.base");
    // With a selection set, the byte comparisons below also prove that publishing again leaves
    // current on the same slot.
    package_variant_registry.current = &package_variant_registry.slots[0];
    InstalledPackages store;
    PackageManifest a = package("a.pack", {{"f", "F"}});
    a.variants = {variant("f", "alpha"), variant("f", "beta")};
    add(store, a);
    start(store);
    ASSERT_EQ(ids(), (std::vector<std::string>{"title.base", "alpha", "beta"}));
    PackageVariantRegistry first = snapshot();
    mods_publish_variants(mods_context());
    EXPECT_EQ(std::memcmp(&first, &package_variant_registry, sizeof first), 0);
    // This round starts from a registry that publishing itself rebuilt, so a change that builds up
    // with each call would show.
    mods_publish_variants(mods_context());
    EXPECT_EQ(std::memcmp(&first, &package_variant_registry, sizeof first), 0);
}

TEST_F(Variants, BuiltinCollisionIsRefusedAndTheBuiltinRecordUnchanged)
{
    PackageVariant *base = builtin("hard");
    base->selector_order = 7;
    PackageVariant before;
    // Copied before start(), while the title's record is still untouched. It sits in slot 0, which
    // is where the comparison after publishing looks for it.
    std::memcpy(&before, base, sizeof before);
    InstalledPackages store;
    PackageManifest a = package("a.pack", {{"f", "F"}});
    // The second variant shows that a refusal skips just the colliding one: "easy" is still
    // published behind the built-in record.
    a.variants = {variant("f", "hard"), variant("f", "easy")};
    add(store, a);
    StderrCapture err;
    start(store);
    EXPECT_EQ(err.text(),
              "[variant] package variant 'hard' collides with the title's builtin variant; ignored\n");
    ASSERT_EQ(ids(), (std::vector<std::string>{"hard", "easy"}));
    EXPECT_EQ(std::memcmp(&before, &package_variant_registry.slots[0], sizeof before), 0);
}

TEST_F(Variants, DropKeepsBuiltinsInOrderAndTheSelectionFollows)
{
    builtin("one");
    PackageVariant t{};
    std::snprintf(t.id, sizeof t.id, "pkg");
    ASSERT_NE(package_variant_register(&t), nullptr);
    builtin("two");
    // The slots now hold one, pkg, two. Dropping pkg moves "two" from slot 2 to slot 1, and
    // current must move with it or it would point at a cleared slot.
    package_variant_registry.current = &package_variant_registry.slots[2];
    package_variant_drop_packaged();
    ASSERT_EQ(ids(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(package_variant_registry.current, &package_variant_registry.slots[1]);
    const PackageVariant zero{};
    EXPECT_EQ(std::memcmp(&package_variant_registry.slots[2], &zero, sizeof zero), 0) << "freed slot cleared";

    ASSERT_NE(package_variant_register(&t), nullptr);
    // Here the selected record is itself the one dropped, so there is nothing to follow and the
    // selection falls back to slot 0.
    package_variant_registry.current = &package_variant_registry.slots[2];
    package_variant_drop_packaged();
    EXPECT_EQ(package_variant_registry.current, &package_variant_registry.slots[0]) << "a package selection";

    // Clears the built-in records too. The drop then leaves no record at all, and current must be
    // null instead of pointing at an empty slot.
    mods_test_reset_variants();
    ASSERT_NE(package_variant_register(&t), nullptr);
    package_variant_drop_packaged();
    EXPECT_EQ(package_variant_registry.count, 0u);
    EXPECT_EQ(package_variant_registry.current, nullptr);
}

TEST_F(Variants, FieldsDefaultsDigestsAndPatchPath)
{
    InstalledPackages store;
    PackageManifest p = package("a.pack", {{"f", "F"}, {"off", "Off"}});
    // The test creates no such folder; the expected patch_path is this text joined with the
    // patch's file name.
    p.root_folder = "/mods/packages/a.pack/1.0.0";
    ManifestResource rom;
    rom.feature = "f";
    rom.id = "source";
    rom.label = "Source";
    // The first 16 bytes use upper-case letters and the last 16 lower-case ones: byte 10 is read
    // from "AA" and byte 31 from "ff".
    rom.sha256 = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
    ManifestResource bad = rom;
    bad.id = "bad";
    // The length is right at 64 characters, and the last one alone is not a hex digit, so the
    // conversion fails at the final byte.
    bad.sha256 = std::string(63, '0') + "g";
    p.resources = {rom, bad};
    ManifestPatch patch;
    patch.feature = "f";
    patch.id = "fix";
    patch.file = "patches/fix.bps";
    patch.target_sha256 = std::string(64, 'f');
    p.patches = {patch};

    ManifestVariant full = variant("f", "full");
    full.display_name = "Full Game";
    full.save_namespace = "fullsave";
    full.selector_group = "difficulty";
    // This is 2^32 + 5, too large for 32 bits, so the published record holds 5.
    full.selector_order = 0x100000005LL;
    full.has_selector = true;
    full.selector_wram = 0x1FFFF;
    full.selector_value = 0xAB;
    full.source_rom = "source";
    full.patch = "fix";
    full.boot_entry = 0x808000;
    for (uint32_t i = 0; i < 8; i++)
        full.boot_pokes.push_back({0x7E0000 + i, uint8_t(i + 1)});
    ManifestVariant plain = variant("off", std::string(70, 'v'));
    // Names no resource of this manifest. The variant is still published, but without a digest.
    plain.source_rom = "nothing";
    ManifestVariant bad_digest = variant("f", "bad");
    bad_digest.source_rom = "bad";
    p.variants = {full, plain, bad_digest};
    add(store, p);
    start(store);
    ASSERT_EQ(package_variant_registry.count, 3u);

    // Slots follow manifest order: full, plain, bad_digest.
    const PackageVariant &v = package_variant_registry.slots[0];
    EXPECT_STREQ(v.id, "full");
    EXPECT_STREQ(v.display_name, "Full Game");
    EXPECT_STREQ(v.module, "mod_full");
    EXPECT_STREQ(v.save_namespace, "fullsave");
    EXPECT_STREQ(v.selector_group, "difficulty");
    EXPECT_EQ(v.selector_order, 5) << "low 32 bits";
    EXPECT_EQ(v.has_selector, 1);
    EXPECT_EQ(v.selector_wram, 0x1FFFFu);
    EXPECT_EQ(v.selector_value, 0xAB);
    EXPECT_STREQ(v.package_id, "a.pack");
    EXPECT_STREQ(v.feature_id, "f");
    EXPECT_STREQ(v.source_rom, "source");
    EXPECT_EQ(v.has_source_rom_sha256, 1);
    const uint8_t expect_rom[4] = {0x00, 0x11, 0x22, 0x33};
    EXPECT_EQ(std::memcmp(v.source_rom_sha256, expect_rom, 4), 0);
    EXPECT_EQ(v.source_rom_sha256[10], 0xAA) << "either letter case";
    EXPECT_EQ(v.source_rom_sha256[31], 0xFF);
    EXPECT_EQ(std::string(v.patch_path), (fs::path(p.root_folder) / "patches/fix.bps").string());
    EXPECT_EQ(v.has_patch_target_sha256, 1);
    EXPECT_EQ(v.patch_target_sha256[0], 0xFF);
    EXPECT_EQ(v.boot_poke_count, 8u);
    EXPECT_EQ(v.boot_pokes[7].address, 0x7E0007u);
    EXPECT_EQ(v.boot_pokes[7].value, 8);
    EXPECT_EQ(v.boot_entry, 0x808000u);
    EXPECT_EQ(v.builtin, 0);
    // Publishing fills in the record without checking the ROM or the patch, so the status starts
    // out as unchecked.
    EXPECT_STREQ(v.status, "not yet checked");
    EXPECT_EQ(v.check_result, 0u);

    // A disabled feature's variant with no names of its own, id cut to 63.
    const PackageVariant &d = package_variant_registry.slots[1];
    EXPECT_EQ(std::string(d.id), std::string(63, 'v'));
    // The fallback names equal the id as stored, cut to 63 characters, not the 70-character id of
    // the manifest.
    EXPECT_STREQ(d.display_name, d.id);
    EXPECT_STREQ(d.save_namespace, d.id);
    EXPECT_STREQ(d.selector_group, "default");
    EXPECT_EQ(d.has_source_rom_sha256, 0) << "no such resource";
    EXPECT_EQ(d.has_selector, 0);
    EXPECT_STREQ(d.patch_path, "");

    const PackageVariant &b = package_variant_registry.slots[2];
    EXPECT_EQ(b.has_source_rom_sha256, 0) << "a non-hex digit stops the conversion";
    const uint8_t zero[32] = {};
    EXPECT_EQ(std::memcmp(b.source_rom_sha256, zero, 32), 0);
}

TEST_F(Variants, RegisterCapsPokesAndEndsTexts)
{
    PackageVariant t;
    // Leaves no terminator in any text field, so registering has to end each one itself. The poke
    // count is set afterwards because this fill overwrites it too.
    std::memset(&t, 'x', sizeof t);
    t.boot_poke_count = 20;
    PackageVariant *slot = package_variant_register(&t);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->boot_poke_count, 8u);
    EXPECT_EQ(std::strlen(slot->id), 63u);
    EXPECT_EQ(std::strlen(slot->selector_group), 63u);
    EXPECT_EQ(std::strlen(slot->patch_path), 1023u);
    // The status is set afresh, not taken from the caller's record.
    EXPECT_STREQ(slot->status, "not yet checked");
    // A record with an empty id is refused with null, as is a null pointer.
    PackageVariant empty{};
    EXPECT_EQ(package_variant_register(&empty), nullptr);
    EXPECT_EQ(package_variant_register(nullptr), nullptr);
}

TEST_F(Variants, SameIdAcrossPackagesIsReportedAndTheLaterKept)
{
    InstalledPackages store;
    PackageManifest a = package("a.pack", {{"f", "F"}});
    PackageManifest b = package("b.pack", {{"f", "F"}});
    // With a digit added these ids have 64 characters and differ in the last one, so after the cut
    // to 63 both packages claim the same id.
    const std::string long_id = std::string(63, 'k');
    a.variants = {variant("f", "same"), variant("f", long_id + "1")};
    b.variants = {variant("f", "same"), variant("f", long_id + "2")};
    add(store, a);
    add(store, b);
    StderrCapture err;
    start(store);
    EXPECT_EQ(err.text(),
              "[variant] variant 'same' of package 'b.pack' replaces the one of package 'a.pack'\n"
              "[variant] variant '" + long_id + "2' of package 'b.pack' replaces the one of package 'a.pack'"
              " (variant ids are cut to 63 characters)\n");
    // A replacement reuses the slot of the earlier record: four variants leave two records, both
    // now owned by b.pack.
    ASSERT_EQ(package_variant_registry.count, 2u);
    EXPECT_STREQ(package_variant_registry.slots[0].package_id, "b.pack");
    EXPECT_STREQ(package_variant_registry.slots[1].package_id, "b.pack");
}

} // namespace
