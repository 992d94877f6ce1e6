// The console profile table, the lookup of the host's console and the
// platform words of the host glue.
#include <gtest/gtest.h>

#include <string>

#include "launcher/console_profiles.h"
#include "launcher/host_config.h"

namespace {

// Walks the profile table for the row whose id equals the argument and returns a pointer into that
// table, or nullptr when no row matches. The tests below dereference the result directly, so pass
// an id from the case list in TableRows.
const ConsoleProfile *row(const char *id)
{
    int n = 0;
    const ConsoleProfile *t = pvs_profile_table(&n);
    for (int i = 0; i < n; i++)
        if (std::string(t[i].id) == id)
            return &t[i];
    return nullptr;
}

// Compares the table with the expected rows by position first, then looks up single rows by id for
// the fields that differ too much between consoles to fit the common columns.
TEST(ConsoleProfiles, TableRows)
{
    // The order of these rows matters: cases[i] is compared with row i of the table, so a console
    // inserted in the middle of the table must be inserted at the same place here.
    struct Case {
        const char *id, *name, *media;
        int buttons, players, multitap, hotkeys, save_kind, slots, key_columns;
    } cases[] = {
        {"snes", "SUPER NINTENDO", "ROM", 12, 2, 0, 0xC7FF, 1, 1, 1},
        {"psx", "PLAYSTATION", "Disc", 24, 8, 1, 0x2C391, 2, 2, 2},
        {"gba", "GAME BOY ADVANCE", "ROM", 10, 1, 0, 0x3F5, 1, 1, 0},
        {"n64", "NINTENDO 64", "ROM", 18, 4, 0, 0, 1, 1, 1},
        {"nes", "NINTENDO ENTERTAINMENT SYSTEM", "ROM", 8, 4, 0, 0, 1, 1, 0},
        {"genesis", "SEGA GENESIS", "ROM", 12, 4, 1, 0, 1, 1, 1},
        {"gb", "GAME BOY", "ROM", 8, 1, 0, 0, 1, 1, 2},
        {"gbc", "GAME BOY COLOR", "ROM", 8, 1, 0, 0, 1, 1, 2},
        {"nds", "NINTENDO DS", "ROM", 12, 1, 0, 0, 0, 0, 0},
        {"vb", "VIRTUAL BOY", "ROM", 14, 4, 0, 0x7FF, 1, 1, 1},
        {"smsgg", "MASTER SYSTEM", "ROM", 12, 2, 0, 0x7FF, 0, 0, 0},
    };
    int n = 0;
    const ConsoleProfile *t = pvs_profile_table(&n);
    // A fatal check, because the loop indexes cases by the table's count and this array has 11
    // entries; a longer table would read past its end. Adding a console means adding a case and
    // raising this number.
    ASSERT_EQ(n, 11);
    for (int i = 0; i < n; i++) {
        const Case &c = cases[i];
        // Adds the console's id to the failures of this round, since the checks themselves name
        // the field but not the row.
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(t[i].id, c.id);
        EXPECT_STREQ(t[i].display_name, c.name);
        EXPECT_STREQ(t[i].media_word, c.media);
        EXPECT_EQ(t[i].button_count, c.buttons);
        EXPECT_EQ(t[i].player_limit, c.players);
        EXPECT_EQ(t[i].multitap, c.multitap);
        EXPECT_EQ(t[i].hotkey_mask, c.hotkeys);
        EXPECT_EQ(t[i].save_kind, c.save_kind);
        EXPECT_EQ(t[i].save_slots, c.slots);
        EXPECT_EQ(t[i].key_columns, c.key_columns);
        // Row 1 is psx, the one disc console in the list; it is also the row whose media word is
        // "Disc".
        EXPECT_EQ(t[i].disc_based, i == 1);
        // Both hooks are null in each row of the static table, psx included, so code that uses a
        // row has to cope with their absence.
        EXPECT_EQ(t[i].memcard_probe, nullptr);
        EXPECT_EQ(t[i].disc_identity_op, nullptr);
        // A button's index must equal its position. The grid cells and capture targets are plain
        // button numbers, and the controller page tests use such a number directly as a subscript
        // into buttons.
        for (int b = 0; b < t[i].button_count; b++)
            EXPECT_EQ(t[i].buttons[b].index, b);
        // Stops before the subscripts below would follow a null list. The list ends with a null
        // pointer, so these two entries say that the controller page has exactly one section.
        ASSERT_NE(t[i].controller_sections, nullptr);
        EXPECT_STREQ(t[i].controller_sections[0], "controller_config");
        EXPECT_EQ(t[i].controller_sections[1], nullptr);
    }
    const ConsoleProfile *snes = row("snes");
    EXPECT_EQ(snes->bind_key, nullptr);
    EXPECT_STREQ(snes->buttons[4].name, "A");
    EXPECT_STREQ(snes->buttons[11].name, "Select");
    EXPECT_STREQ(snes->file_patterns[3], "*.swc");
    EXPECT_STREQ(snes->filter_label, "SNES ROM (.sfc .smc .fig .swc)");
    EXPECT_STREQ(snes->dashboard_sections[1], "controller");
    EXPECT_STREQ(snes->settings_sections[2], "hotkeys");
    // The grid is held by pointer, so it is checked before its fields are read. Its 3 rows by 4
    // columns give 12 cells, which matches the 12 buttons of this console.
    ASSERT_NE(snes->binding_grid, nullptr);
    EXPECT_EQ(snes->binding_grid->rows, 3);
    EXPECT_EQ(snes->binding_grid->columns, 4);
    EXPECT_TRUE(snes->has_pad_bindings);
    EXPECT_STREQ(row("psx")->buttons[23].name, "R-Stick Right");
    EXPECT_STREQ(row("psx")->pad_image_alt2, "pad_digital.tga");
    // Cells hold button numbers and are stored column by column. With 3 rows, cell 4 is column 1,
    // row 1 and cell 11 is column 3, row 2, counted from 0; the controller grid test sees the same
    // buttons, 0 and 17, at on-screen places 7 and 15 of its 6 columns.
    EXPECT_EQ(row("n64")->binding_grid->cells[4], 0);
    EXPECT_EQ(row("n64")->binding_grid->cells[11], 17);
    EXPECT_TRUE(row("n64")->tpak_per_player);
    EXPECT_STREQ(row("n64")->wordmark_image, "wordmark_n64.tga");
    EXPECT_STREQ(row("n64")->dashboard_sections[2], "tpak");
    const ConsoleProfile *gen = row("genesis");
    // The type list is subscripted up to 1 below, so its length is checked first. A type has its
    // own button count: type 0 has 8 buttons although the row as a whole has 12.
    ASSERT_EQ(gen->controller_type_count, 2);
    EXPECT_STREQ(gen->controller_types[1].name, "6-Button");
    EXPECT_EQ(gen->controller_types[0].button_count, 8);
    EXPECT_TRUE(gen->profile_level_flag);
    EXPECT_EQ(row("gba")->screen_model_count, 5);
    EXPECT_STREQ(row("gbc")->screen_models[6], "Super Game Boy (No Border)");
    EXPECT_STREQ(row("nes")->renderer_names[1], "Software");
    EXPECT_TRUE(row("nds")->sample_rate_hidden);
    EXPECT_FALSE(row("gb")->sample_rate_hidden);
    // A console without file patterns has a null list and a count of 0, so the count has to be
    // looked at before the list.
    EXPECT_EQ(row("smsgg")->file_patterns, nullptr);
    EXPECT_EQ(row("smsgg")->file_pattern_count, 0);
    EXPECT_STREQ(row("vb")->buttons[13].name, "Select");
}

// Covers the three ways to a profile: no host at all gives snes, a known name gives its own
// console, and an unmatched name is decided by what the host offers. Names match without regard to
// case, and shorter or older names such as "Genesis" or "famicom disk system" are accepted.
TEST(ConsoleProfiles, FindByNameThenByOffers)
{
    EXPECT_STREQ(pvs_profile_find(nullptr)->id, "snes");
    struct Case {
        const char *name;
        const char *want;
    } cases[] = {
        {"super nintendo", "snes"}, {"PLAYSTATION", "psx"},   {"Genesis", "genesis"},
        {"famicom disk system", "nes"}, {"NINTENDO", "nes"},  {"game boy", "gb"},
        {"GAME BOY COLOR", "gbc"},  {"Master System", "smsgg"}, {"virtual boy", "vb"},
        {"NINTENDO DS", "nds"},     {"nintendo 64", "n64"},   {"GAME BOY ADVANCE", "gba"},
        {"snes", "snes"},           {"", "snes"},
    };
    for (const Case &c : cases) {
        // Zero-filled for each case, so no offer is set and the name alone decides. An empty name
        // then ends at snes.
        LauncherHostConfig h{};
        h.platform_name = c.name;
        EXPECT_STREQ(pvs_profile_find(&h)->id, c.want) << c.name;
    }
    // The same name "snes" that gave snes above gives psx once a renderer is offered. The earlier
    // result was therefore the fallback, not a match on the name.
    LauncherHostConfig h{};
    h.platform_name = "snes";
    h.renderer_offered = 1;
    EXPECT_STREQ(pvs_profile_find(&h)->id, "psx");
    // One offer is enough: an unknown name with just the internal resolution offered also leads to
    // psx.
    LauncherHostConfig u{};
    u.platform_name = "Atari";
    u.internal_resolution_offered = 1;
    EXPECT_STREQ(pvs_profile_find(&u)->id, "psx");
}

// Labels run from 0 to 17. A number just past either end, 18 or -1, yields the text "?" instead of
// a null pointer, so a caller can print the result unchecked.
TEST(ConsoleProfiles, HotkeyLabels)
{
    EXPECT_STREQ(pvs_hotkey_action_label(0), "Fullscreen");
    EXPECT_STREQ(pvs_hotkey_action_label(3), "Pause (dimmed)");
    EXPECT_STREQ(pvs_hotkey_action_label(17), "Fast-forward toggle");
    EXPECT_STREQ(pvs_hotkey_action_label(18), "?");
    EXPECT_STREQ(pvs_hotkey_action_label(-1), "?");
}

// Runs each platform word through the host glue and then feeds the resulting name to the profile
// lookup. This ties the two tables together: renaming a console in one of them alone makes the
// round trip fail.
TEST(PlatformWords, EveryAliasSetsItsRow)
{
    struct Case {
        const char *word, *name, *key, *media;
    } cases[] = {
        {"psx", "PLAYSTATION", "psx", "Disc"},   {"PS1", "PLAYSTATION", "psx", "Disc"},
        {"PlayStation", "PLAYSTATION", "psx", "Disc"},
        {"snes", "SUPER NINTENDO", nullptr, "ROM"}, {"SFC", "SUPER NINTENDO", nullptr, "ROM"},
        {"supernintendo", "SUPER NINTENDO", nullptr, "ROM"},
        {"gba", "GAME BOY ADVANCE", "gba", "ROM"}, {"GameBoyAdvance", "GAME BOY ADVANCE", "gba", "ROM"},
        {"n64", "NINTENDO 64", "n64", "ROM"},     {"nintendo64", "NINTENDO 64", "n64", "ROM"},
        {"nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"},
        {"famicom", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"},
        {"NintendoEntertainmentSystem", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"},
        {"genesis", "SEGA GENESIS", "genesis", "ROM"}, {"megadrive", "SEGA GENESIS", "genesis", "ROM"},
        {"MD", "SEGA GENESIS", "genesis", "ROM"},   {"segagenesis", "SEGA GENESIS", "genesis", "ROM"},
        {"gbc", "GAME BOY COLOR", "gbc", "ROM"},    {"cgb", "GAME BOY COLOR", "gbc", "ROM"},
        {"gameboycolor", "GAME BOY COLOR", "gbc", "ROM"},
        {"gb", "GAME BOY", "gb", "ROM"},            {"DMG", "GAME BOY", "gb", "ROM"},
        {"gameboy", "GAME BOY", "gb", "ROM"},
        {"nds", "NINTENDO DS", "nds", "ROM"},       {"ds", "NINTENDO DS", "nds", "ROM"},
        {"nintendods", "NINTENDO DS", "nds", "ROM"},
        {"smsgg", "MASTER SYSTEM", nullptr, "ROM"}, {"sms", "MASTER SYSTEM", nullptr, "ROM"},
        {"gg", "MASTER SYSTEM", nullptr, "ROM"},
        {"vb", "VIRTUAL BOY", nullptr, "ROM"},      {"VirtualBoy", "VIRTUAL BOY", nullptr, "ROM"},
    };
    for (const Case &c : cases) {
        LauncherHostConfig h{};
        // Returns 1 for a known word. The check is fatal because the fields read afterwards would
        // be unset if the word had not been found.
        ASSERT_EQ(pvs_host_config_set_platform(c.word, &h), 1) << c.word;
        EXPECT_STREQ(h.platform_name, c.name) << c.word;
        // The SNES, Master System and Virtual Boy rows carry no key, and there the field must be a
        // null pointer, not an empty string.
        if (c.key)
            EXPECT_STREQ(h.platform_key, c.key) << c.word;
        else
            EXPECT_EQ(h.platform_key, nullptr) << c.word;
        EXPECT_STREQ(h.media_word, c.media) << c.word;
        // The display name the table sets finds the same console's profile.
        EXPECT_STREQ(pvs_profile_find(&h)->display_name, c.name) << c.word;
    }
    // An unknown word returns 0 and keeps the platform name the host already had. The media word
    // started out null here, so the "ROM" below shows that the call fills it in even when it finds
    // no row.
    LauncherHostConfig h{};
    h.platform_name = "KEEP";
    EXPECT_EQ(pvs_host_config_set_platform("atari", &h), 0);
    EXPECT_STREQ(h.platform_name, "KEEP");
    EXPECT_STREQ(h.media_word, "ROM");
    // Either argument may be null; both cases report 0 like an unknown word.
    EXPECT_EQ(pvs_host_config_set_platform(nullptr, &h), 0);
    EXPECT_EQ(pvs_host_config_set_platform("snes", nullptr), 0);
    // The word must match as a whole: a trailing space is not trimmed, and "gbc" does not count as
    // "gb" although it begins with it.
    EXPECT_EQ(pvs_platform_is_snes(nullptr), 0);
    EXPECT_EQ(pvs_platform_is_snes("snes "), 0);
    EXPECT_EQ(pvs_platform_is_gb("gbc"), 0);
}

// Checks the extra host fields that a platform row sets beyond name, key and media word.
TEST(PlatformWords, RowFields)
{
    LauncherHostConfig psx{};
    // Both offers are switched on beforehand so that the zeros expected below prove the psx row
    // clears them; starting from a zeroed struct would prove nothing.
    psx.rewind_offered = 1;
    psx.scanlines_offered = 1;
    pvs_host_config_set_platform("psx", &psx);
    EXPECT_EQ(psx.bios_offered, 1);
    EXPECT_EQ(psx.deadzone_steps, 1);
    EXPECT_EQ(psx.linear_filter_hidden, 1);
    EXPECT_EQ(psx.rewind_offered, 0);
    EXPECT_EQ(psx.scanlines_offered, 0);
    LauncherHostConfig nds{};
    pvs_host_config_set_platform("nds", &nds);
    EXPECT_EQ(nds.max_players, 1);
    // The count is checked first, as the shortcut arrays are read at 0 and 1 and both entries must
    // be filled.
    ASSERT_EQ(nds.shortcut_count, 2);
    EXPECT_STREQ(nds.shortcut_names[1], "Virtual Stylus Tap");
    EXPECT_EQ(nds.shortcut_key_defaults[0], 43);
    EXPECT_EQ(nds.shortcut_pad_defaults[0], 109);
    EXPECT_EQ(nds.shortcut_pad_defaults[1], 1);
    EXPECT_EQ(nds.host_input_bindings, 1);
    LauncherHostConfig gba{};
    pvs_host_config_set_platform("gba", &gba);
    EXPECT_EQ(gba.max_players, 1);
    EXPECT_EQ(gba.screen_model_offered, 1);
    LauncherHostConfig snes{};
    pvs_host_config_set_platform("snes", &snes);
    EXPECT_EQ(snes.rom_header_ok, 1);
    LauncherHostConfig gen{};
    pvs_host_config_set_platform("genesis", &gen);
    EXPECT_EQ(gen.rom_header_ok, 1);
    EXPECT_EQ(gen.controller_types_listed, 1);
}

} // namespace
