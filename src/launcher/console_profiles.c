/* The console profile table and the lookup of the host's console. */
#include "launcher/console_profiles.h"

#include <stddef.h>
#include <strings.h>

/* Holds one constant table with a row for each console and hands out pointers into it. The small
   arrays ahead of the table are its building blocks, and several rows share the same one, so an
   edit to an array can change more than one console. pvs_profile_find turns the host's platform
   name into a row number through the enum below the table, and falls back on the host's offered
   options when the name gives no match. Nothing is allocated or modified, so a returned pointer
   stays valid for the whole run and must not be freed. */
#define COUNT(a) ((int32_t)(sizeof(a) / sizeof((a)[0])))

/* Shared by the SNES, Nintendo DS and Master System rows. Each index equals the entry's position,
   so a button inserted in the middle would renumber the ones after it for all three and shift what
   the cells of kGridSnes refer to. */
static const ConsoleButton kButtonsSnes[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};

/* The stick directions come last, at 16 to 23, so the digital buttons keep the unbroken range 0 to
   15. */
static const ConsoleButton kButtonsPsx[] = {
    {"Up", 0},           {"Down", 1},           {"Left", 2},           {"Right", 3},
    {"Triangle", 4},     {"Circle", 5},         {"Cross", 6},          {"Square", 7},
    {"L1", 8},           {"L2", 9},             {"R1", 10},            {"R2", 11},
    {"L3", 12},          {"R3", 13},            {"Start", 14},         {"Select", 15},
    {"L-Stick Up", 16},  {"L-Stick Down", 17},  {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21},  {"R-Stick Left", 22},  {"R-Stick Right", 23},
};

/* Indices have a meaning only within their own console: L is 6 here but 8 in the SNES list,
   because there is no X or Y before it. */
static const ConsoleButton kButtonsGba[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};

/* This order starts with A rather than the D-pad, which begins at 4. kGridN64 therefore has to
   rearrange the indices instead of counting straight up. */
static const ConsoleButton kButtonsN64[] = {
    {"A", 0},           {"B", 1},             {"Z", 2},             {"Start", 3},
    {"D-Pad Up", 4},    {"D-Pad Down", 5},    {"D-Pad Left", 6},    {"D-Pad Right", 7},
    {"L", 8},           {"R", 9},             {"C-Up", 10},         {"C-Down", 11},
    {"C-Left", 12},     {"C-Right", 13},      {"Stick Up", 14},     {"Stick Down", 15},
    {"Stick Left", 16}, {"Stick Right", 17},
};

/* Shared by the NES, Game Boy and Game Boy Color rows. */
static const ConsoleButton kButtonsNes[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};

/* Start sits at 7, ahead of X, Y, Z and Mode, so that the first eight entries are exactly the
   smaller pad's buttons and the full twelve are the larger one's. The counts in kGenesisTypes
   depend on this order. */
static const ConsoleButton kButtonsGenesis[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11},
};

static const ConsoleButton kButtonsVb[] = {
    {"Left Up", 0},     {"Left Down", 1},  {"Left Left", 2},  {"Left Right", 3},  {"Right Up", 4},
    {"Right Down", 5},  {"Right Left", 6}, {"Right Right", 7}, {"A", 8},          {"B", 9},
    {"L", 10},          {"R", 11},         {"Start", 12},      {"Select", 13},
};

/* The last value is a button count that matches a leading part of kButtonsGenesis: 8 runs from Up
   to Start, 12 goes on to Mode. */
static const ConsoleControllerType kGenesisTypes[] = {
    {0, "3-Button", 8},
    {1, "6-Button", 12},
};

/* The grid stores no cell count, so the array must hold rows times columns entries, here 3 * 4 =
   12. The cells count straight up, which lets the SNES, Genesis and Virtual Boy rows share the
   grid despite their different button names. */
static const int32_t kGridSnesCells[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
static const ConsoleBindingGrid kGridSnes = {kGridSnesCells, 3, 4};
/* The N64 picture: D-pad, then A, B, Z, Start, then the stick, then the
 * shoulders and C buttons. */
static const int32_t kGridN64Cells[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 8, 9, 10, 11, 12, 13};
/* 3 * 6 = 18 cells, one for each entry of kButtonsN64. Cell 0 holds 4, which is D-Pad Up there,
   and cell 4 holds 0, which is A. */
static const ConsoleBindingGrid kGridN64 = {kGridN64Cells, 3, 6};

/* The section lists from here to kControllerPage have no count in the profile. The closing NULL is
   the only end mark, so it must stay last when a section is added. */
static const char *const kDashGameController[] = {"game", "controller", NULL};
static const char *const kDashPsx[] = {"game", "controller", "save", NULL};
static const char *const kDashN64[] = {"game", "controller", "tpak", NULL};
static const char *const kDashNds[] = {"game", "controller", "identity", NULL};
static const char *const kSetVideoAudioHotkeys[] = {"video", "audio", "hotkeys", NULL};
static const char *const kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", NULL};
static const char *const kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", NULL};
static const char *const kSetVideoAudio[] = {"video", "audio", NULL};
static const char *const kSetVideoAudioSystem[] = {"video", "audio", "system", NULL};
static const char *const kSetVideoAudioInput[] = {"video", "audio", "input", NULL};
static const char *const kControllerPage[] = {"controller_config", NULL};

/* The screen model lists end without a NULL, because the rows pass their length along in
   screen_model_count. */
static const char *const kScreenGba[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
/* Both the Game Boy and the Game Boy Color rows point here, so a model added for one appears for
   the other too. */
static const char *const kScreenGb[] = {"DMG",          "Game Boy Pocket",  "Game Boy Light",
                                        "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                        "Super Game Boy (No Border)"};

/* The pattern lists are counted through file_pattern_count and have no NULL at the end. A pattern
   can occur under several consoles, as "*.bin" does, so an extension alone does not identify the
   console. */
static const char *const kPatSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
static const char *const kPatPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
static const char *const kPatGba[] = {"*.gba", "*.agb", "*.bin"};
static const char *const kPatN64[] = {"*.z64", "*.n64", "*.v64"};
static const char *const kPatNes[] = {"*.nes"};
static const char *const kPatGenesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
static const char *const kPatGb[] = {"*.gb", "*.gbc", "*.sgb"};
static const char *const kPatNds[] = {"*.nds", "*.srl"};
static const char *const kPatVb[] = {"*.vb", "*.vboy", "*.bin"};

/* The profile has no count for renderer_names and this list has no NULL, so whoever reads it has
   to know its length of two. */
static const char *const kNesRenderers[] = {"Accelerated", "Software"};

/* Fields a row leaves out are zero or NULL by the rules of C initialisers. The SNES row, for
   instance, has a NULL bind_key, and memcard_probe and disc_identity_op are NULL in every row, so
   readers must check before use. Counts come from COUNT, which needs a real array: given a pointer
   it would compile and yield a wrong number. The row order is fixed by the enum that follows the
   table. */
static const ConsoleProfile kProfiles[] = {
    {
        .id = "snes", .display_name = "SUPER NINTENDO", .media_word = "ROM",
        .buttons = kButtonsSnes, .button_count = COUNT(kButtonsSnes), .pad_image = "pad.tga",
        .player_limit = 2, .key_columns = 1, .has_pad_bindings = 1, .binding_grid = &kGridSnes,
        .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1, .hotkey_mask = 0xC7FF,
        .dashboard_sections = kDashGameController, .settings_sections = kSetVideoAudioHotkeys,
        .controller_sections = kControllerPage,
        .file_patterns = kPatSnes, .file_pattern_count = COUNT(kPatSnes),
        .filter_label = "SNES ROM (.sfc .smc .fig .swc)",
    },
    {
        .id = "psx", .display_name = "PLAYSTATION", .bind_key = "psx", .media_word = "Disc",
        .buttons = kButtonsPsx, .button_count = COUNT(kButtonsPsx), .pad_image = "pad.tga",
        .pad_image_alt = "pad_analog.tga", .pad_image_alt2 = "pad_digital.tga",
        .player_limit = 8, .multitap = 1, .key_columns = 2,
        .save_kind = CONSOLE_SAVE_MEMCARDS, .save_slots = 2, .disc_based = 1, .hotkey_mask = 0x2C391,
        .dashboard_sections = kDashPsx, .settings_sections = kSetPsx, .controller_sections = kControllerPage,
        .file_patterns = kPatPsx, .file_pattern_count = COUNT(kPatPsx),
        .filter_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)",
        .sample_rate_hidden = 1, .brand_image = "brand_psx.tga",
    },
    {
        .id = "gba", .display_name = "GAME BOY ADVANCE", .bind_key = "gba", .media_word = "ROM",
        .buttons = kButtonsGba, .button_count = COUNT(kButtonsGba), .pad_image = "pad_gba.tga",
        .player_limit = 1, .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1, .hotkey_mask = 0x3F5,
        .dashboard_sections = kDashGameController, .settings_sections = kSetGba,
        .controller_sections = kControllerPage,
        .screen_models = kScreenGba, .screen_model_count = COUNT(kScreenGba),
        .file_patterns = kPatGba, .file_pattern_count = COUNT(kPatGba),
        .filter_label = "Game Boy Advance ROM (.gba)",
    },
    {
        .id = "n64", .display_name = "NINTENDO 64", .bind_key = "n64", .media_word = "ROM",
        .buttons = kButtonsN64, .button_count = COUNT(kButtonsN64), .pad_image = "pad_n64.tga",
        .player_limit = 4, .key_columns = 1, .has_pad_bindings = 1, .binding_grid = &kGridN64,
        .tpak_per_player = 1, .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1,
        .dashboard_sections = kDashN64, .settings_sections = kSetVideoAudio,
        .controller_sections = kControllerPage,
        .file_patterns = kPatN64, .file_pattern_count = COUNT(kPatN64),
        .filter_label = "N64 ROM (.z64 .n64 .v64)", .brand_image = "", .wordmark_image = "wordmark_n64.tga",
    },
    {
        .id = "nes", .display_name = "NINTENDO ENTERTAINMENT SYSTEM", .bind_key = "nes", .media_word = "ROM",
        .buttons = kButtonsNes, .button_count = COUNT(kButtonsNes), .pad_image = "pad_nes.tga",
        .player_limit = 4, .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1,
        .dashboard_sections = kDashGameController, .settings_sections = kSetVideoAudioSystem,
        .controller_sections = kControllerPage,
        .file_patterns = kPatNes, .file_pattern_count = COUNT(kPatNes), .filter_label = "NES ROM (.nes)",
        .renderer_names = kNesRenderers, .sample_rate_hidden = 1, .brand_image = "brand_nes.tga",
    },
    {
        .id = "genesis", .display_name = "SEGA GENESIS", .bind_key = "genesis", .media_word = "ROM",
        .buttons = kButtonsGenesis, .button_count = COUNT(kButtonsGenesis), .pad_image = "pad_genesis.tga",
        .player_limit = 4, .multitap = 1, .key_columns = 1,
        .controller_types = kGenesisTypes, .controller_type_count = COUNT(kGenesisTypes),
        .has_pad_bindings = 1, .binding_grid = &kGridSnes, .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1,
        .profile_level_flag = 1,
        .dashboard_sections = kDashGameController, .settings_sections = kSetVideoAudio,
        .controller_sections = kControllerPage,
        .file_patterns = kPatGenesis, .file_pattern_count = COUNT(kPatGenesis),
        .filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)", .brand_image = "brand_genesis.tga",
    },
    {
        .id = "gb", .display_name = "GAME BOY", .bind_key = "gb", .media_word = "ROM",
        .buttons = kButtonsNes, .button_count = COUNT(kButtonsNes), .pad_image = "pad_gb.tga",
        .player_limit = 1, .key_columns = 2, .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1,
        .dashboard_sections = kDashGameController, .settings_sections = kSetVideoAudioSystem,
        .controller_sections = kControllerPage,
        .screen_models = kScreenGb, .screen_model_count = COUNT(kScreenGb),
        .file_patterns = kPatGb, .file_pattern_count = COUNT(kPatGb),
        .filter_label = "Game Boy ROM (.gb/.gbc)", .brand_image = "brand_gb.tga",
    },
    {
        .id = "gbc", .display_name = "GAME BOY COLOR", .bind_key = "gbc", .media_word = "ROM",
        .buttons = kButtonsNes, .button_count = COUNT(kButtonsNes), .pad_image = "pad_gbc.tga",
        .player_limit = 1, .key_columns = 2, .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1,
        .dashboard_sections = kDashGameController, .settings_sections = kSetVideoAudioSystem,
        .controller_sections = kControllerPage,
        .screen_models = kScreenGb, .screen_model_count = COUNT(kScreenGb),
        .file_patterns = kPatGb, .file_pattern_count = COUNT(kPatGb),
        .filter_label = "Game Boy Color ROM (.gbc/.gb)", .brand_image = "brand_gbc.tga",
    },
    {
        .id = "nds", .display_name = "NINTENDO DS", .bind_key = "nds", .media_word = "ROM",
        .buttons = kButtonsSnes, .button_count = COUNT(kButtonsSnes), .pad_image = "pad_nds.tga",
        .player_limit = 1, .save_kind = CONSOLE_SAVE_NONE,
        .dashboard_sections = kDashNds, .settings_sections = kSetVideoAudioInput,
        .controller_sections = kControllerPage,
        .file_patterns = kPatNds, .file_pattern_count = COUNT(kPatNds),
        .filter_label = "Nintendo DS ROM (.nds .srl)", .sample_rate_hidden = 1, .brand_image = "brand_nds.tga",
    },
    {
        .id = "vb", .display_name = "VIRTUAL BOY", .media_word = "ROM",
        .buttons = kButtonsVb, .button_count = COUNT(kButtonsVb), .pad_image = "pad.tga",
        .player_limit = 4, .key_columns = 1, .has_pad_bindings = 1, .binding_grid = &kGridSnes,
        .save_kind = CONSOLE_SAVE_BATTERY, .save_slots = 1, .hotkey_mask = 0x7FF,
        .dashboard_sections = kDashGameController, .settings_sections = kSetVideoAudioHotkeys,
        .controller_sections = kControllerPage,
        .file_patterns = kPatVb, .file_pattern_count = COUNT(kPatVb),
        .filter_label = "Virtual Boy ROM (.vb .vboy .bin)",
    },
    {
        .id = "smsgg", .display_name = "MASTER SYSTEM", .media_word = "ROM",
        .buttons = kButtonsSnes, .button_count = COUNT(kButtonsSnes), .pad_image = "pad.tga",
        .player_limit = 2, .save_kind = CONSOLE_SAVE_NONE, .hotkey_mask = 0x7FF,
        .dashboard_sections = kDashGameController, .settings_sections = kSetVideoAudioHotkeys,
        .controller_sections = kControllerPage,
    },
};

/* Row numbers of kProfiles, from 0 for SNES to 10 for the Master System. The compiler does not
   check that the two agree, so a console must be inserted at the same position in both, or the
   name lookup returns a neighbouring row. */
enum { kSnes = 0, kPsx, kGba, kN64, kNes, kGenesis, kGb, kGbc, kNds, kVb, kSmsgg };

/* Returns the first of the rows, which the caller walks by index up to the count. */
const ConsoleProfile *pvs_profile_table(int *count)
{
    /* The count is optional, so a caller that only wants the rows may pass NULL. */
    if (count)
        *count = COUNT(kProfiles);
    return kProfiles;
}

/* Tries the platform name first, then the options the host offers, and finally settles on SNES, so
   each path ends in a valid row. For example, "genesis" gives the Genesis row, while an unknown
   name gives PlayStation if bios_offered is set and SNES if it is not. */
const ConsoleProfile *pvs_profile_find(const LauncherHostConfig *c)
{
    /* Several names may lead to one row, as "NINTENDO" and "FAMICOM" both do to NES. Whole names
       are compared, so "GAME BOY" cannot catch "GAME BOY COLOR" and the order of the entries does
       not matter. */
    static const struct {
        const char *name;
        int row;
    } kNames[] = {
        {"PLAYSTATION", kPsx},
        {"SUPER NINTENDO", kSnes},
        {"NINTENDO 64", kN64},
        {"SEGA GENESIS", kGenesis},
        {"GENESIS", kGenesis},
        {"GAME BOY ADVANCE", kGba},
        {"NINTENDO ENTERTAINMENT SYSTEM", kNes},
        {"NINTENDO", kNes},
        {"FAMICOM", kNes},
        {"FAMICOM DISK SYSTEM", kNes},
        {"GAME BOY COLOR", kGbc},
        {"GAME BOY", kGb},
        {"NINTENDO DS", kNds},
        {"MASTER SYSTEM", kSmsgg},
        {"VIRTUAL BOY", kVb},
    };
    if (!c)
        return &kProfiles[kSnes];
    /* strcasecmp must not be given a null pointer, and an empty name could match no entry, so both
       cases go straight to the checks on the offered options. */
    if (c->platform_name && c->platform_name[0]) {
        /* The comparison ignores case but not blanks or extra words: "Game Boy" matches, "Game Boy
           " with a trailing blank does not and falls through. */
        for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; i++)
            if (strcasecmp(c->platform_name, kNames[i].name) == 0)
                return &kProfiles[kNames[i].row];
    }
    /* Any one of these options is enough for PlayStation. They are looked at only after the name
       has failed, so a host named "NINTENDO 64" that offers a renderer still gets its own row. */
    if (c->controller_types_offered || c->window_width_offered || c->renderer_offered || c->bios_offered ||
        c->internal_resolution_offered)
        return &kProfiles[kPsx];
    return &kProfiles[kSnes];
}

const char *pvs_hotkey_action_label(int index)
{
    /* The position in this list is the hotkey's number. With the size given explicitly, a surplus
       label is a compile error, but a missing one would leave a NULL that passes the range check
       below and reaches the caller. */
    static const char *const kLabels[PVS_HOTKEY_COUNT] = {
        "Fullscreen",    "Reset",          "Pause",          "Pause (dimmed)", "Fast-forward",
        "Window bigger", "Window smaller", "Volume up",      "Volume down",    "FPS readout",
        "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
        "Save states menu", "Open launcher", "Fast-forward toggle",
    };
    /* Keeps the array access within 0 to 17; both -1 and 18 give "?". */
    if (index < 0 || index >= PVS_HOTKEY_COUNT)
        return "?";
    return kLabels[index];
}
