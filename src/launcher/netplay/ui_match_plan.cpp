// The guest's side of "Lobby Mods": one row per mod of the host's plan with
// its state and a download button, Download All with its progress, the
// transfer error and the warnings that keep the match from starting.
// Downloading a mod from the host runs the host's code here: the first
// download of a lobby waits for the player's answer naming the host and
// the packages.
#include "launcher/netplay/match_mods.h"
#include "launcher/netplay/match_settings.h"
#include "launcher/netplay/netplay_call.h"

#include "launcher/mod_files.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/widget_kit.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each frame pvs_netplay_lobby_plan reads the counts and plan items from the provider, draws the
// rows, then the notes on missing mods, and last the question popup. A download button ends in
// request_download, which either starts the download through run_download or parks it in the
// model's mod_download_ask fields (0 nothing, 1 all, 2 one item) until trust_question gets an
// answer. Agreement is kept in the model as a key made of the host's account id, name and the room
// address, so a different host or room brings the question back.
const char kTrustTitle[] = "Download mods from the host?";
const char kNotStarted[] =
    "The download did not start. Leave and re-join to be offered these mods, or install them yourself.";

// A wrapped line that the frame record keeps as well (tests and the test
// script read which notes a frame showed).
void note(const float colour[4], const std::string &text)
{
    pvs_netplay_mods_wrapped(colour, text);
    pvs_page_record_control(text.c_str(), true);
}

std::string format(const char *pattern, const std::string &a, const std::string &b = std::string())
{
    // Pattern length plus both texts plus the terminator is enough, because each "%s" gives up two
    // characters to the text that replaces it. "get %s." with "Foo" takes 8 characters plus the
    // terminator, and the buffer has 7 + 3 + 0 + 1 = 11. This holds for patterns with at most two
    // "%s" and no other conversions; with a single "%s", b is ignored.
    std::vector<char> out(std::strlen(pattern) + a.size() + b.size() + 1);
    std::snprintf(out.data(), out.size(), pattern, a.c_str(), b.c_str());
    return out.data();
}

struct PlanItem {
    // Position in the provider's plan, not in the filtered row list. Downloads, progress queries
    // and widget ids all use it, so it must survive the filtering in plan_items.
    int index = 0;
    LobbyPlanItem info{};
    // 0 to 99 means a transfer is running and the row shows a bar; -2 means it failed. Other
    // values, including the -1 default and 100, show the download button.
    int progress = -1; // slot 63's answer
};

bool read_item(const NetplayProvider *np, int index, LobbyPlanItem *out)
{
    *out = LobbyPlanItem{};
    if (!pvs_np::has(np, &NetplayProvider::lobby_plan_get) || !np->lobby_plan_get(np->context, index, out))
        return false;
    // Peer texts end inside their fields whatever the provider wrote.
    out->package_id[sizeof out->package_id - 1] = '\0';
    out->version[sizeof out->version - 1] = '\0';
    out->package_name[sizeof out->package_name - 1] = '\0';
    out->state_text[sizeof out->state_text - 1] = '\0';
    out->host_runs[sizeof out->host_runs - 1] = '\0';
    out->feature_ids[sizeof out->feature_ids - 1] = '\0';
    return true;
}

std::string item_name(const LobbyPlanItem &it)
{
    // An empty name would leave blanks in the rows, the question and the status messages, so the
    // package id stands in for it.
    return it.package_name[0] ? it.package_name : it.package_id;
}

// The items the guest sees: installed packages that are not allowed here
// are left out.
std::vector<PlanItem> plan_items(const LauncherModel *m, const NetplayProvider *np, int count)
{
    std::vector<PlanItem> items;
    for (int i = 0; i < count; i++) {
        PlanItem it;
        // Left-out items make the vector shorter than the plan: if item 1 of 0..2 is skipped,
        // items[1] carries index 2.
        it.index = i;
        // An item that cannot be read is dropped from the list, while count and missing in
        // pvs_netplay_lobby_plan still come straight from the provider.
        if (!read_item(np, i, &it.info))
            continue;
        // Only installed packages are filtered; a missing one stays listed whether allowed or not,
        // since it is what holds the match up.
        if (it.info.installed && !pvs_page_mods_package_allowed(m->mod_provider, it.info.package_id))
            continue;
        it.progress = pvs_np::call(np, &NetplayProvider::item_download_progress, -1, i);
        items.push_back(it);
    }
    return items;
}

// ---- Starting downloads ----

void start_item(LauncherModel *m, const NetplayProvider *np, int index)
{
    LobbyPlanItem it{};
    // Read again by index because the caller passes no item. If the read fails the download is
    // still attempted, and only the message loses the name.
    std::string name = read_item(np, index, &it) ? item_name(it) : std::string("the mod");
    // 0 means started and clears an older message; -2 means another transfer is running. Any other
    // value, including the -1 fallback given here, is reported as a failed start.
    int r = pvs_np::call(np, &NetplayProvider::download_item, -1, index);
    if (r == 0)
        pvs_mods_set_status(m, "");
    else if (r == -2)
        pvs_mods_set_status(m, format("Already downloading \xE2\x80\x94 let it finish, then get %s.", name));
    else
        pvs_mods_set_status(m, format("Could not start the download for %s.", name));
}

void start_all(LauncherModel *m, const NetplayProvider *np)
{
    int r = pvs_np::call(np, &NetplayProvider::download_all, -1);
    pvs_mods_set_status(m, r == 0 ? "" : kNotStarted);
}

void run_download(LauncherModel *m, const NetplayProvider *np, int kind, int index)
{
    // Kinds are those of mod_download_ask: 1 ignores the index, 2 needs it, and any other value
    // starts nothing.
    if (kind == 1)
        start_all(m, np);
    else if (kind == 2)
        start_item(m, np, index);
}

// A download goes through at once when the player already agreed to take
// mods from this lobby's host; otherwise it waits for the question.
void request_download(LauncherModel *m, const NetplayProvider *np, int kind, int index)
{
    if (pvs_netplay_mod_downloads_trusted(m, np)) {
        run_download(m, np, kind, index);
        return;
    }
    // Only the request is stored here, because rows call this from inside the list's child window
    // and their own id scopes. ImGui popup ids depend on that scope, so trust_question opens the
    // popup later, at the same level where it begins it. A later request overwrites an unanswered
    // one.
    m->mod_download_ask = kind;
    m->mod_download_ask_index = index;
}

// ---- The question before the first download of a lobby ----

void trust_question(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                    const std::vector<PlanItem> &items)
{
    // The pending request drives the popup: while it is nonzero the popup is opened again whenever
    // it is found closed. Both buttons must therefore clear the request as well as close the
    // popup.
    if (m->mod_download_ask != 0 && !ImGui::IsPopupOpen(kTrustTitle))
        ImGui::OpenPopup(kTrustTitle);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kTrustTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // Covers a request that was cleared elsewhere while the popup was still up. Closing has to
    // happen between begin and end, as ImGui closes the popup being drawn.
    if (m->mod_download_ask == 0) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    pvs_netplay_mods_wrapped(t->warn, "A mod from the host is code that runs on your machine with your rights. Download only from a "
                     "host you trust.");
    ImGui::Spacing();
    pvs_mods_text(t->text_muted, "Host:");
    ImGui::SameLine();
    std::string host = pvs_netplay_lobby_host_name(np);
    ImGui::TextUnformatted(host.c_str());
    pvs_page_record_control(("host:" + host).c_str(), true);
    pvs_mods_text(t->text_muted, m->mod_download_ask == 1 ? "Packages:" : "Package:");
    ImGui::Indent(24.0f);
    for (const PlanItem &it : items) {
        // For "all" the list names what is not installed; for a single item it names that item
        // even when installed, since a row can fetch a fresh copy.
        bool wanted = m->mod_download_ask == 1 ? !it.info.installed : it.index == m->mod_download_ask_index;
        if (!wanted)
            continue;
        std::string line = item_name(it.info) + " " + it.info.version;
        ImGui::TextUnformatted(line.c_str());
        pvs_page_record_control(("package:" + line).c_str(), true);
    }
    ImGui::Unindent(24.0f);
    ImGui::Spacing();
    pvs_netplay_mods_wrapped(t->text_muted, "You are asked once for this lobby.");
    ImGui::Spacing();
    if (ImGui::Button("Trust host and download", ImVec2(220.0f, 0.0f))) {
        // The key is stored before the download runs, so later requests in this lobby skip the
        // question. When the host has neither name nor account id the key is empty, nothing is
        // remembered, and the next request asks again.
        std::string key = pvs_netplay_lobby_trust_key(m, np);
        std::snprintf(m->mod_download_trusted, sizeof m->mod_download_trusted, "%s", key.c_str());
        // Kind and index are copied out first because the request is cleared before run_download
        // uses them.
        int kind = m->mod_download_ask, index = m->mod_download_ask_index;
        m->mod_download_ask = 0;
        run_download(m, np, kind, index);
        ImGui::CloseCurrentPopup();
    }
    pvs_page_record_control("Trust host and download", true);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        m->mod_download_ask = 0;
        ImGui::CloseCurrentPopup();
    }
    pvs_page_record_control("Cancel##trust", true);
    ImGui::EndPopup();
}

// ---- Rows ----

std::string state_text(const PlanItem &it)
{
    // Failure comes first so that it is not hidden by the provider's own state text. An installed
    // item without state text gives an empty string, and plan_row then leaves out the dash.
    if (it.progress == -2)
        return "download failed";
    if (it.info.state_text[0])
        return it.info.state_text;
    return it.info.installed ? "" : "not installed";
}

void row_action(LauncherModel *m, const NetplayProvider *np, const PlanItem &it, bool supported, float right)
{
    // The button is a square of one frame height, placed so that its right edge meets the edge
    // plan_row measured.
    float size = ImGui::GetFrameHeight();
    ImGui::SameLine(right - size);
    std::string id = "download:" + std::to_string(it.index);
    // A running transfer replaces the button, so the same item cannot be requested again from its
    // row meanwhile.
    if (it.progress >= 0 && it.progress <= 99) {
        ImGui::ProgressBar(float(it.progress) / 100.0f, ImVec2(size, size), "");
        pvs_page_record_control(("progress:" + std::to_string(it.index)).c_str(), true);
        pvs_page_hover("Downloading\xE2\x80\xA6 " + std::to_string(it.progress) + "%",
                       {.record = PvsTipRecord::when_shown});
        return;
    }
    std::string name = item_name(it.info), version = it.info.version;
    std::string tip = !supported      ? format("%s %s cannot be downloaded from the host in this build", name, version)
                      : it.info.installed
                          ? format("Get %s %s from the host again (replaces your copy \xE2\x80\x94 use this if the mod "
                                   "is not working)",
                                   name, version)
                          : format("Download %s %s from the host", name, version);
    // The widget label is the same in each row; the pushed index is what keeps the buttons' ids
    // apart.
    ImGui::PushID(it.index);
    bool pressed = pvs_widget_download_button("##download", size, supported, nullptr, tip.c_str());
    ImGui::PopID();
    pvs_page_record_control(id.c_str(), supported);
    if (supported)
        pvs_page_record_tooltip(tip.c_str()); // the download button shows it itself
    else
        pvs_page_hover(tip);
    if (pressed)
        request_download(m, np, 2, it.index);
}

void host_runs(const LauncherTheme *t, const char *text)
{
    ImGui::Indent(24.0f);
    const char *s = text;
    while (*s) {
        // Splits at newlines without copying the whole text: "a\nb\n" gives the two lines "host
        // runs: a" and "host runs: b", and the trailing newline adds no empty third line.
        const char *end = std::strchr(s, '\n');
        size_t n = end ? size_t(end - s) : std::strlen(s);
        pvs_mods_text(t->text_muted, "host runs: " + std::string(s, n));
        s += n;
        if (*s == '\n')
            s++;
    }
    ImGui::Unindent(24.0f);
}

void plan_row(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np, const PlanItem &it,
              bool supported)
{
    ImGui::PushID(it.index);
    // Measured before anything is drawn on the row, while the remaining width still spans the
    // whole line; after the texts the cursor would have moved.
    float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    pvs_mods_text(it.info.installed ? t->ok : t->warn, it.info.installed ? "OK" : "--");
    ImGui::SameLine();
    ImGui::TextUnformatted(item_name(it.info).c_str());
    ImGui::SameLine();
    std::string state = state_text(it);
    pvs_mods_text(t->text_muted, std::string(it.info.version) + (state.empty() ? "" : "  \xE2\x80\x94 ") + state +
                                     (it.info.built_in ? "  [built-in]" : ""));
    row_action(m, np, it, supported, right);
    if (it.info.host_runs[0])
        host_runs(t, it.info.host_runs);
    ImGui::PopID();
}

// ---- Below the list ----

bool different_dump(const std::vector<PlanItem> &items)
{
    // Decided by wording: a missing item counts when its state text contains "image", case
    // sensitive. Changing that word in the provider's texts would silently drop the warning in
    // missing_notes.
    for (const PlanItem &it : items)
        if (!it.info.installed && std::strstr(it.info.state_text, "image"))
            return true;
    return false;
}

void download_all_row(LauncherModel *m, const NetplayProvider *np, int missing, int progress)
{
    // Outside 0..99 no full download is running, so the button is offered. Both labels request
    // kind 1; only the wording depends on whether more than one mod is missing.
    if (progress < 0 || progress > 99) {
        const char *label = missing > 1 ? "Download All" : "Download";
        if (ImGui::Button(label, ImVec2(200.0f, 0.0f)))
            request_download(m, np, 1, 0);
        pvs_page_record_control(label, true);
        return;
    }
    ImGui::ProgressBar(float(progress) / 100.0f, ImVec2(320.0f, 0.0f));
    ImGui::SameLine();
    // Cancelling needs no local state: the next frame's progress value decides whether the bar or
    // the button is drawn.
    if (ImGui::Button("Cancel", ImVec2(100.0f, 0.0f)))
        pvs_np::run(np, &NetplayProvider::download_cancel);
    pvs_page_record_control("Cancel", true);
}

void missing_notes(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np,
                   const std::vector<PlanItem> &items, int missing, bool supported, int progress)
{
    char line[320];
    std::snprintf(line, sizeof line, "%d mod(s) unavailable. The match cannot start until they are.", missing);
    note(t->warn, line);
    if (different_dump(items))
        note(t->warn, "One or more mods target a different dump of this game than yours. Downloading will not "
                         "help \xE2\x80\x94 the host and you need the same disc image.");
    // Without download support the explanation replaces the button and its progress, while the
    // warnings above are still shown.
    if (!supported) {
        pvs_netplay_mods_wrapped(t->text_muted, "This build cannot download mods from the host yet. Install them yourself to play. "
                               "You can stay in the lobby \xE2\x80\x94 the match simply will not start until every "
                               "player has them.");
        return;
    }
    std::snprintf(line, sizeof line,
                  "Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches just "
                  "that one. Downloading runs the host's code on your machine \xE2\x80\x94 only accept mods from a "
                  "host you trust.",
                  missing);
    pvs_netplay_mods_wrapped(t->text_muted, line);
    download_all_row(m, np, missing, progress);
}

} // namespace

std::string pvs_netplay_lobby_host_name(const NetplayProvider *np)
{
    int n = pvs_np::call(np, &NetplayProvider::member_count, 0);
    // Takes the first member flagged as host that has a name; a nameless host is passed over, and
    // "the host" is returned when none fits.
    for (int i = 0; i < n && pvs_np::has(np, &NetplayProvider::member_get); i++) {
        RoomMember r{};
        if (np->member_get(np->context, i, &r) && r.host) {
            r.name[sizeof r.name - 1] = '\0';
            if (r.name[0])
                return r.name;
        }
    }
    return "the host";
}

std::string pvs_netplay_lobby_trust_key(const LauncherModel *m, const NetplayProvider *np)
{
    int n = pvs_np::call(np, &NetplayProvider::member_count, 0);
    for (int i = 0; i < n && pvs_np::has(np, &NetplayProvider::member_get); i++) {
        RoomMember r{};
        if (!np->member_get(np->context, i, &r) || !r.host)
            continue;
        r.name[sizeof r.name - 1] = '\0';
        r.account_id[sizeof r.account_id - 1] = '\0';
        // A host that cannot be identified yields the empty key, which
        // pvs_netplay_mod_downloads_trusted treats as no agreement.
        if (!r.name[0] && !r.account_id[0])
            break;
        // The newlines keep the parts apart, so account "ab" with name "c" does not give the same
        // key as "a" with "bc". Without a model the room part is left empty.
        return std::string(r.account_id) + "\n" + r.name + "\n" + (m ? m->room_address : "");
    }
    return "";
}

extern "C" bool pvs_netplay_mod_downloads_trusted(const LauncherModel *m, const NetplayProvider *np)
{
    if (!m || !m->mod_download_trusted[0])
        return false;
    std::string key = pvs_netplay_lobby_trust_key(m, np);
    // The stored key was cut to the field's size by snprintf, so the current key is cut to the
    // same length before comparing. With a 16-byte field, the first 15 characters of a longer key
    // would have to match. An uncut comparison would fail on each long key and ask every time.
    return !key.empty() && key.compare(0, sizeof m->mod_download_trusted - 1, m->mod_download_trusted) == 0;
}

void pvs_netplay_lobby_plan(LauncherModel *m, const LauncherTheme *t, const NetplayProvider *np)
{
    pvs_netplay_mods_wrapped(t->text_muted, "The host picks this lobby's mods. You will run this set when the match starts.");
    int count = pvs_np::call(np, &NetplayProvider::lobby_plan_count, 0);
    int missing = pvs_np::call(np, &NetplayProvider::lobby_mods_missing, 0);
    int progress = pvs_np::call(np, &NetplayProvider::download_all_progress, -1);
    bool supported = pvs_np::call(np, &NetplayProvider::downloads_supported, 1) != 0;
    std::vector<PlanItem> items = plan_items(m, np, count);
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520.0f, 260.0f), ImGuiChildFlags_Borders);
    for (const PlanItem &it : items)
        plan_row(m, t, np, it, supported);
    // Tests the provider's count rather than the item list, so a plan whose items were all
    // filtered out is not called a vanilla match.
    if (count <= 0)
        pvs_mods_text(t->text_muted, "The host has not enabled any mods \xE2\x80\x94 vanilla match.");
    ImGui::EndChild();
    if (missing > 0)
        missing_notes(m, t, np, items, missing, supported, progress);
    // Starts empty and is ended by hand after the call, so it can be read as text however much the
    // provider wrote.
    char error[256] = "";
    if (pvs_np::has(np, &NetplayProvider::transfer_error) && np->transfer_error(np->context, error, sizeof error)) {
        error[sizeof error - 1] = '\0';
        if (error[0])
            note(t->warn, std::string("Transfer failed: ") + error);
    }
    // Needs a plan with at least one mod; an empty plan already has its own line in the list.
    if (missing <= 0 && count > 0)
        note(t->ok, "You have every mod this lobby needs.");
    // Drawn outside the missing branch because fetching an installed mod again can raise the
    // question too, and after the rows so that a press from this frame is seen at once.
    trust_question(m, t, np, items);
}
