// Page 4, the Mods page: the ROM PATCH block, load failures, the Features
// and Installed packages tabs over the mod provider, the option editors of
// mod features and packages, and the author credit line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"
#include "mods/mod_runtime.h"

extern "C" {
// The page body, drawn inside the main frame's body child window.
void pvs_page_mods(LauncherModel *m, const LauncherTheme *theme);
// The ROM PATCH block; nothing unless patch_offered.
void pvs_section_rom_patches(LauncherModel *m, const LauncherTheme *theme);
// Turns one feature on or off (also used by the Quick Mods card); false
// with the reason in mods_status.
bool pvs_page_mods_feature_toggle(LauncherModel *m, const ModFeatureInfo *feature, bool on);
// Turns every enabled feature off, turning them back on when one refuses.
bool pvs_page_mods_disable_all(LauncherModel *m);
}

// The two tabs.
void pvs_page_mods_feature_panel(LauncherModel *m, const LauncherTheme *theme);
void pvs_page_mods_package_panel(LauncherModel *m, const LauncherTheme *theme);
// The confirmation of a Remove button: open it with
// ImGui::OpenPopup(kPvsModsRemoveTitle) in the same ID scope. Asks "Remove
// <name> <version> from this installation?"; its Remove calls slot 8 with
// (id, version). True when the provider removed it; a failure goes to the
// status line.
inline constexpr const char kPvsModsRemoveTitle[] = "Remove mod package?";
bool pvs_page_mods_remove_modal(LauncherModel *m, const char *name, const char *id, const char *version);
// The selected feature's state text and the plan's diagnostics for it.
void pvs_page_mods_validation_list(LauncherModel *m, const LauncherTheme *theme, const ModFeatureInfo &feature);
// The Files section of a feature.
void pvs_page_mods_files_section(LauncherModel *m, const LauncherTheme *theme, const ModFeatureInfo &feature);

// ---- Option editors ----
// One feature option; a change goes to the provider at once (slot 19).
void pvs_page_mods_option_widget(LauncherModel *m, const ModFeatureInfo &feature, const ModOptionInfo &option);
// The editors on the option's value text; true when the user changed it.
bool pvs_page_mods_int_option(const ModOptionInfo &option, char *value, size_t size);
bool pvs_page_mods_text_option(const ModOptionInfo &option, char *value, size_t size);
bool pvs_page_mods_bool_option(const ModOptionInfo &option, char *value, size_t size);
// The choice combo; read(i, out) reads choice i.
using PvsChoiceReader = std::function<bool(int index, ModChoiceInfo *out)>;
bool pvs_page_mods_choice_option(const ModOptionInfo &option, char *value, size_t size, const PvsChoiceReader &read);
// The value the integer editor sends for v: clamped to the option's range,
// then moved down onto the step grid counted from the minimum.
int64_t pvs_page_mods_int_snap(const ModOptionInfo &option, int64_t v);
// The option's value text as the integer editor reads it.
int64_t pvs_page_mods_int_parse(const ModOptionInfo &option, const char *value);
// The description tooltip of the last item.
void pvs_page_mods_option_tooltip(const ModOptionInfo &option);

// ---- Author credit line ----
void pvs_page_mods_author_links(const char *author, const ModAuthorLink *links, int count,
                                const LauncherTheme *theme);
// The pieces of the line: plain text runs and links, in order.
struct PvsAuthorSegment {
    bool link = false;
    std::string text;
    std::string url;
};
std::vector<PvsAuthorSegment> pvs_page_mods_author_segments(const char *author, const ModAuthorLink *links,
                                                            int count);
// Only http:// and https:// addresses are offered as links.
bool pvs_page_mods_link_allowed(const char *url);
// "Source: " and the project link.
void pvs_page_mods_source_link(const char *label, const char *url, const LauncherTheme *theme);

// ---- Rows of the lists ----
// The lists of the page are read from the provider once per change, not
// every frame (pvs_mods_rows_changed marks them stale); each frame draws
// only the rows in view.
struct PvsFeatureRow {
    int index = 0; // provider index
    std::string feature_id, package_id, feature_name, group, description, state_text;
    std::string label;    // the list entry's two lines
    std::string haystack; // the search text, lower-cased
    bool enabled = false, needs_attention = false;
    int maturity = 0;
};
struct PvsPackageRow {
    int index = 0; // provider index
    std::string id, name, version, state_text, haystack;
    bool enabled = false, needs_attention = false;
    bool allowed = true; // not a package of developer features only, hidden
};
struct PvsModRows {
    int feature_count = 0;               // the provider's counts when read
    int package_count = 0;
    int load_failure_count = 0;
    std::vector<PvsFeatureRow> features; // the visible features, in list order
    std::vector<int> position;           // provider index -> place in features, or -1 when not visible
    int first_visible = -1;              // provider index of the first visible feature
    std::vector<PvsPackageRow> packages; // the readable packages, in provider order
    std::vector<ModDiagnosticInfo> load_failures;
    // Where each load failure's entry begins below the first (one more: the
    // end of the last), for the wrap width and font size they were measured
    // at; measured again when either changes.
    std::vector<float> failure_tops;
    float failure_width = -1.0f, failure_font = 0.0f;
    std::string feature_search, package_search;
    std::vector<int> feature_matches, package_matches; // places matching the last search
};
// The rows, read again first when they are stale.
PvsModRows &pvs_mods_rows(const ModProviderTable *provider);
// Places in rows.features (rows.packages: allowed ones only) that match the
// search text; kept until the text or the rows change.
const std::vector<int> &pvs_mods_feature_matches(PvsModRows &rows, const char *search);
const std::vector<int> &pvs_mods_package_matches(PvsModRows &rows, const char *search);

// Small drawing helpers shared by the page's files.
ImVec4 pvs_mods_colour(const float c[4]);
// The search field of the tabs' top rows: 300 wide beside the buttons
// before it when it fits there, else on a line of its own.
void pvs_page_mods_search_field(LauncherModel *m, const char *hint);
// A text of one line, wrapped at the window's edge when it is wider than
// the room left (never cut off); a wrapped one.
void pvs_mods_text(const float colour[4], const std::string &text);
void pvs_mods_wrapped(const float colour[4], const std::string &text);
// Puts the next item on the line of the last one when a text this wide
// still fits there, else leaves it for the next line.
void pvs_mods_same_line_if_fits(const std::string &text);
// A label's lines cut to width, each with an ellipsis where it was cut;
// *cut tells whether any was.
std::string pvs_mods_fit_label(const std::string &label, float width, bool *cut);
