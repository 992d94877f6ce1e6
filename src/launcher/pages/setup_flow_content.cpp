// The first-run setup's content screen: heading, the BIOS block, the game
// file (or every disc of a set) with the disc checklist, the optional third
// step and the buttons that close the setup.
#include "launcher/pages/bios_popups.h"
#include "launcher/pages/setup_flow.h"
#include "launcher/pages/setup_flow_internal.h"

#include <cstring>

#include "launcher/bios_choice.h"
#include "launcher/disc_set.h"
#include "launcher/job.h"
#include "launcher/model_accessors.h"
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/pages.h"
#include "launcher/pending_entry_points.h"
#include "launcher/ui/widget_kit.h"

namespace pvs_setup {

namespace {

// Draws the content screen anew from the model each frame. content_screen works out the console
// family, whether the build is ready and whether a BIOS is wanted, then passes these to the blocks
// below it so that texts and step numbers agree. The blocks keep no state of their own: a pick
// goes through a file dialog or a model call, and the drawing reads the result back from the
// model. The third step and the button line report an Outcome, which tells the surrounding modal
// to stay, give way to a running job or close.
const char kDiscHint[] =
    "cindral games need a .cue + .bin dump, a .chd compressed dump, or an official re-release image (.car). The "
    "number of tracks matters: multitrack discs are usually Redump-formatted, and a single-track .bin or .iso "
    "cannot be converted to multitrack. You can make a dump of your own disc with the open dumping tool "
    "redumper.";

const char kDiscSetHelp[] =
    "cindral games need a .cue + .bin dump, a .chd compressed dump, or an official re-release image (.car).\n\n"
    "A single-track .bin or .iso cannot be converted to multitrack.\n\n"
    "Redump-style dumps are the usual source; redumper makes one from your own disc.\n\n"
    "Always point Generate at the .cue when one exists.";

const char *const kDiscSetPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

// The four texts of the BIOS block for one console family. They point at string literals, so a
// copy can be returned and kept without owning anything.
struct BiosTexts {
    const char *heading;
    const char *help;
    // Shown in place of a path while prefs.bios_path is empty. For family 1 this is "OpenBIOS",
    // because there an empty path is a valid choice and not a gap.
    const char *empty;
    const char *picker;
};

// Picks the texts by the number from pvs_page_console_family. Families 0 and 3 have no case of
// their own and get the general wording at the end.
BiosTexts bios_texts(int family)
{
    if (family == 2)
        return {"1. GBA BIOS (required)",
                "Select your own gba_bios.bin dump (16 KB), dumped from your Game Boy Advance (SHA-1 "
                "300c20df\xE2\x80\xA6). Setup packages do not ship a redistributable GBA BIOS.",
                "(none selected)", "Select GBA BIOS (gba_bios.bin)"};
    if (family == 1)
        return {"1. PlayStation BIOS (optional)",
                "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).",
                "OpenBIOS", "Select PlayStation BIOS (SCPH1001.BIN)"};
    return {"1. BIOS", "Browse for a BIOS image required by this console.", "(none selected)", "Select BIOS file"};
}

bool disc_media(const LauncherModel *m)
{
    return m->profile && m->profile->disc_based;
}

// The model holds "--" as the size text while there is no size to show, so a chosen file with that
// text still counts as not usable here.
bool size_known(const LauncherModel *m)
{
    return std::strcmp(m->file_size_text, "--") != 0;
}

// Step 1, drawn when pvs_setup_needs_bios holds. An empty prefs.bios_path means no file was
// picked, and that one test selects the text colour, the text shown and whether "Use OpenBIOS" can
// be pressed.
void bios_block(const Draw &d, int family)
{
    LauncherModel *m = d.m;
    BiosTexts texts = bios_texts(family);
    ImGui::TextUnformatted(texts.heading);
    wrapped(d, d.t->text_muted, texts.help);
    ok_needed(d, m->bios_ok != 0);
    bool set = m->prefs.bios_path[0] != '\0';
    // Scratch space for the shortened path. It has to live until the text call below has used the
    // result.
    char fitted[220];
    text(set ? d.t->text : d.t->text_muted,
         set ? pvs_widget_ellipsize_left(m->prefs.bios_path, 300.0f, fitted, sizeof fitted) : texts.empty);
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    if (pvs_page_button("Browse BIOS##setup", ImVec2(120.0f, 32.0f)))
        pvs_page_pick_bios_file(m, texts.picker, true);
    // Only family 1 offers a way back to the bundled BIOS. Selecting an empty path is how that
    // choice is made, so the button is enabled only while a path is set.
    if (family == 1) {
        ImGui::SameLine();
        if (pvs_page_button("Use OpenBIOS##setup", ImVec2(128.0f, 32.0f), set))
            pvs_bios_select(m, "");
        pvs_page_hover(set ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
    }
    ImGui::PopStyleVar();
    // The status takes the warning colour for a plain warning and also when the BIOS needs a
    // prepare run before it can be used.
    if (m->bios_status[0])
        wrapped(d, m->bios_warning || m->bios_needs_prepare ? d.t->warn : d.t->text_muted, m->bios_status);
    gap(12.0f);
}

const char *game_hint(int family)
{
    if (family == 2)
        return "Select your verified Game Boy Advance ROM (.gba).";
    if (family == 3)
        return "Select your Super Nintendo ROM (.sfc / .smc).";
    return "Select your game ROM file.";
}

// The extension from the last "." when it is .bin or .img in any case.
std::string track_image_extension(const char *path)
{
    // Looks at the last dot of the whole path, so "disc.v1.BIN" gives ".BIN". The comparison is on
    // a lower-case copy, while the returned text keeps the user's spelling for the message. An
    // empty result means there is nothing to warn about.
    const char *dot = std::strrchr(path, '.');
    if (!dot)
        return "";
    std::string ext = pvs_widget_lowercase(dot);
    return ext == ".bin" || ext == ".img" ? std::string(dot) : std::string();
}

// The single-file form of the game step, used when the set has fewer than two discs. The step
// number comes from the caller, since it depends on whether the BIOS block was drawn above.
void game_file_block(const Draw &d, int family, const char *step)
{
    LauncherModel *m = d.m;
    const char *media = media_word(m);
    ImGui::TextUnformatted(format("%s. %s image", step, media).c_str());
    if (family == 1) {
        wrapped(d, d.t->text_muted, kDiscHint);
        link("Open redumper", ORVANE_DUMPING_TOOL_PAGE);
    } else {
        wrapped(d, d.t->text_muted, game_hint(family));
    }
    // A file counts as needed until it is chosen, has a known size and is accepted. A disc-based
    // game also stays at "Needed" while the disc verdict is 0 or 3; other games skip that test.
    bool needed = !m->file_chosen || !size_known(m) || !pvs_rom_accepted(m) ||
                  (disc_media(m) && (m->disc_identity.verdict == 0 || m->disc_identity.verdict == 3));
    ok_needed(d, !needed);
    bool set = m->file_chosen && m->file_path[0];
    char fitted[220];
    text(d.t->text, set ? pvs_widget_ellipsize_left(m->file_path, 360.0f, fitted, sizeof fitted) : "(none selected)");
    ImGui::SameLine();
    // The cut comes before the suffix is added, so a long media word cannot cut into the "##setup"
    // part that ImGui uses for the widget's identity. With 7 bytes of suffix the visible part gets
    // 40 bytes, and the whole label stays within 47.
    std::string label = pvs_setup_cut(format("Browse %s", media), 47 - std::strlen("##setup")) + "##setup";
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    bool pressed = pvs_page_button(label.c_str(), ImVec2(128.0f, 32.0f));
    // The style is popped before the press is handled, so the padding applies to this button alone
    // and the push and pop stay paired on every path.
    ImGui::PopStyleVar();
    if (pressed) {
        std::string title = pvs_setup_cut(
            format(family == 1 ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", media), 95);
        const char *const *patterns = nullptr;
        int count = 0;
        const char *filter = nullptr;
        pvs_page_game_filter(m, &patterns, &count, &filter);
        pvs_page_pick_game_file_with(m, title.c_str(), patterns, count, filter, true);
    }
    if (disc_media(m))
        pvs_page_disc_checklist(m, d.t, ImGui::GetContentRegionAvail().x);
    // The warning does not block the pick. A .bin or .img can still be used, but the hint steers
    // the user to the .cue that describes the tracks.
    if (family == 1 && set) {
        std::string ext = track_image_extension(m->file_path);
        if (!ext.empty())
            wrapped(d, d.t->warn,
                    format("You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                           "discs are handled correctly.",
                           ext.c_str()));
    }
}

// Numbers the step after the blocks actually drawn: 3 when there is a BIOS block, otherwise 2. A
// heading supplied in the model wins over the built-in ones.
std::string third_step_heading(const LauncherModel *m, int family, bool bios)
{
    const char *number = bios ? "3" : "2";
    if (m->prepare_step_title && m->prepare_step_title[0]) {
        // A host heading that carries its own step number ("2. …") gets
        // this screen's number instead.
        const char *own = m->prepare_step_title;
        // Skips leading digits, and drops them only when a dot and a space follow. With a BIOS
        // block, "2. Extract" becomes "3. Extract", while "2024 data" keeps its digits and becomes
        // "3. 2024 data".
        const char *p = own;
        while (*p >= '0' && *p <= '9')
            p++;
        if (p != own && p[0] == '.' && p[1] == ' ')
            own = p + 2;
        return pvs_setup_cut(format("%s. %s", number, own), 127);
    }
    return format("%s. %s", number, family == 1 ? "Generate from disc" : "Convert raw dump (optional)");
}

// The first case that holds wins: the model's own label, then the rebuild wording when a build
// follows and a rebuild callback exists, then the wording for the family.
std::string third_step_label(const LauncherModel *m, int family)
{
    if (m->prepare_button_label && m->prepare_button_label[0])
        return m->prepare_button_label;
    if (m->build_after_prepare && m->rebuild_cb)
        return "Generate & rebuild\xE2\x80\xA6";
    return family == 1 ? "Prepare disc\xE2\x80\xA6" : "Convert raw dump\xE2\x80\xA6";
}

// Asks for a separate input file when the prepare step does not use the game file already chosen.
// The job starts from the completion and not from this call.
void request_prepare_file(LauncherModel *m, int family)
{
    FileDialogRequest r;
    r.mode = PVS_DIALOG_OPEN;
    if (family == 1) {
        r.title = "Select disc (.cue/.bin/.car)";
        r.patterns = {"*.cue", "*.bin", "*.car"};
        r.pattern_description = "PlayStation disc (.cue/.bin/.car)";
    } else {
        r.title = "Select raw disc dump to convert";
        r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
        r.pattern_description = "Disc dump";
    }
    r.inline_browser = 1;
    // The completion captures the model pointer, so the model must outlive the open dialog. A null
    // or empty path starts nothing.
    r.completion = [m](const char *path) {
        if (path && path[0])
            pvs_prepare_start(m, path);
    };
    pvs_widget_dialog_request(m, std::move(r));
}

// Draws the optional prepare step. It either runs on the file chosen in the game step or opens a
// dialog for another one, depending on prepare_uses_chosen_file.
Outcome third_step(const Draw &d, int family, bool bios)
{
    LauncherModel *m = d.m;
    gap(12.0f);
    ImGui::TextUnformatted(third_step_heading(m, family, bios).c_str());
    const char *help = m->prepare_help_text && m->prepare_help_text[0] ? m->prepare_help_text
                       : family == 1
                           ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with "
                             "the local SDK, then verifies digests against the game identity. Always point Generate "
                             "at the .cue when one exists."
                           : "If your disc image is a raw dump that this game cannot boot directly, convert it here. "
                             "Output is written next to the game.";
    wrapped(d, d.t->text_muted, help);
    std::string label = third_step_label(m, family);
    if (m->prepare_uses_chosen_file) {
        // The chosen file must pass the same basic tests as in the game step, but the disc verdict
        // is not consulted here.
        bool enabled = m->file_chosen && m->file_path[0] && size_known(m) && pvs_rom_accepted(m);
        if (pvs_page_button(label.c_str(), ImVec2(240.0f, 32.0f), enabled))
            pvs_prepare_start(m, m->file_path);
        if (!enabled)
            pvs_page_hover(format("Select a verified %s first", media_word(m)));
    } else if (pvs_page_button(label.c_str(), ImVec2(240.0f, 32.0f))) {
        request_prepare_file(m, family);
    }
    // Read after the button, so a job started by this press is seen in the same frame. It reports
    // any busy job, whoever started it.
    return m->job_busy ? Outcome::JobStarted : Outcome::Stay;
}

// The line of buttons under the status lines.
Outcome buttons(const Draw &d, bool ready, bool has_third_step)
{
    LauncherModel *m = d.m;
    bool bios = pvs_setup_needs_bios(m);
    Outcome outcome = Outcome::Stay;
    // Back exists only when there is a toolchain screen to return to. Clearing
    // toolchain_keep_current lets the update form appear there again, and the job texts are
    // emptied so old messages do not follow the user.
    if (m->toolchain_offered) {
        if (pvs_page_button("Back", ImVec2(100.0f, 34.0f))) {
            m->setup_step = 0;
            m->toolchain_keep_current = 0;
            m->job_message[0] = '\0';
            m->job_title[0] = '\0';
        }
        ImGui::SameLine();
    }
    // When the third step is on screen it already offers the prepare run, so this branch is left
    // to builds without one.
    if (pvs_bios_needs_preparation(m) && !has_third_step) {
        // A null reason means the button may be pressed; otherwise the same text disables it and
        // explains why.
        const char *reason = pvs_generate_blocked_reason(m);
        const char *label = pvs_bios_prepare_available(m) ? pvs_bios_prepare_button_label(m) : "Generate & rebuild";
        if (pvs_page_button(label, ImVec2(220.0f, 34.0f), !reason)) {
            pvs_bios_prepare_start(m);
            // Starting can fail, so the outcome changes only if a job is really busy afterwards.
            if (m->job_busy)
                outcome = Outcome::JobStarted;
        }
        if (reason)
            pvs_page_hover(reason);
        ImGui::SameLine();
        if (pvs_page_button("Use OpenBIOS", ImVec2(130.0f, 34.0f)))
            pvs_bios_select(m, "");
        pvs_page_hover("Play now with the bundled OpenBIOS (no rebuild).");
        ImGui::SameLine();
    } else if (m->setup_after_job) {
        if (pvs_setup_can_generate(m) && m->action != 3) {
            pvs_setup_generate(m);
            outcome = Outcome::Closed;
        }
    } else {
        std::string label = "Continue to launcher";
        if (ready)
            label = pvs_setup_cut(format(bios ? "Confirm BIOS and %s" : "Confirm %s", media_word(m)), 63);
        // Enabling follows pvs_setup_can_generate, while the tooltip comes from
        // pvs_setup_confirm_tooltip. The two are separate rules, so an empty reason has to be
        // handled.
        bool enabled = pvs_setup_can_generate(m) != 0;
        if (pvs_page_button(label.c_str(), ImVec2(220.0f, 34.0f), enabled)) {
            pvs_setup_generate(m);
            outcome = Outcome::Closed;
        }
        if (!enabled) {
            std::string why = pvs_setup_confirm_tooltip(m);
            if (!why.empty())
                pvs_page_hover(why);
        }
        ImGui::SameLine();
    }
    if (pvs_page_button("Quit", ImVec2(100.0f, 34.0f)))
        m->action = 2;
    return outcome;
}

} // namespace

Outcome content_screen(const Draw &d)
{
    LauncherModel *m = d.m;
    int family = pvs_page_console_family(m->platform_name);
    bool ready = pvs_setup_ready(m);
    bool bios = pvs_setup_needs_bios(m);
    // With a prepare or generate callback present, a build that is not ready gets the third step
    // and a ready one does not.
    bool has_third_step = !ready && (m->prepare_cb || m->generate_cb);
    PvsSetupHeading h = pvs_setup_content_heading(m);
    heading(d, h.heading);
    wrapped(d, d.t->text_muted, h.intro);
    gap(10.0f);
    if (bios)
        bios_block(d, family);
    // The game step is 2 after a BIOS block and 1 without it. third_step_heading counts on from
    // the same flag, so the two must change together.
    const char *step = bios ? "2" : "1";
    int discs = pvs_disc_count(m);
    if (discs < 2) {
        game_file_block(d, family, step);
    } else {
        ImGui::TextUnformatted(format("%s. Disc images (%d)", step, discs).c_str());
        // The 6 is the number of entries in kDiscSetPatterns and must be changed along with that
        // array.
        pvs_page_setup_find_discs(m, d.t, kDiscSetPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                                  kDiscSetHelp);
    }
    // Once a job is busy the rest of the screen is left out for this frame, so no confirm button
    // is drawn beside a running job.
    if (has_third_step && third_step(d, family, bios) == Outcome::JobStarted)
        return Outcome::JobStarted;
    status_lines(d);
    return buttons(d, ready, has_third_step);
}

} // namespace pvs_setup
