// Helpers of the mode, sign-in and lobby browser pages and their
// process-wide state.
#include "launcher/netplay/ui_browser_internal.h"
#include "launcher/netplay/ui_browser_testing.h"

#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/netplay/netplay_call.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/widget_kit.h"

#include <vector>

using NP = NetplayProvider;

namespace pvs_browser {

// Gives the netplay pages their shared drawing, provider and status helpers, along with one state
// object for the whole process. The text helpers draw through ImGui and also record each string as
// a page control. The sign-in helpers build on each other, with state 2 standing for signed in.
const char kConnecting[] = "Connecting to lobby server\xE2\x80\xA6";

const LauncherTheme &theme_of(const LauncherTheme *theme)
{
    if (theme)
        return *theme;
    if (const LauncherTheme *current = pvs_theme_current())
        return *current;
    // Built once, on first need, and static so that the returned reference stays valid.
    static const LauncherTheme fallback = pvs_theme_default();
    return fallback;
}

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

void text(const float colour[4], const std::string &s)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::TextUnformatted(s.c_str());
    ImGui::PopStyleColor();
    pvs_page_record_control(s.c_str(), true);
}

void text_wrapped(const float colour[4], const std::string &s, float wrap_width)
{
    // ImGui takes the wrap position in window coordinates, so the cursor's x is added to the
    // width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    text(colour, s);
    ImGui::PopTextWrapPos();
}

std::string emoji(const std::string &s)
{
    // A glyph takes four bytes; the shortest cluster it replaces takes three.
    std::vector<char> out(s.size() * 2 + 8);
    // A three-byte cluster gets 3 * 2 + 8 = 14 bytes, enough for a four-byte glyph and the
    // terminator.
    pvs_emoji_substitute(s.c_str(), out.data(), out.size());
    return std::string(out.data());
}

const NetplayProvider *provider(const LauncherModel *m)
{
    return m && m->netplay_available ? m->netplay_provider : nullptr;
}

bool sign_in_offered(const NetplayProvider *np)
{
    return pvs_np::has(np, &NP::sign_in_state) && pvs_np::has(np, &NP::sign_in_start) &&
           pvs_np::call(np, &NP::sign_in_offered, 0) != 0;
}

int sign_in_state(const NetplayProvider *np)
{
    return pvs_np::call(np, &NP::sign_in_state, 0);
}

std::string signed_in_name(const LauncherModel *m)
{
    const NetplayProvider *np = provider(m);
    if (sign_in_state(np) != 2)
        return std::string();
    return pvs_np::text(np, &NP::account_name);
}

void set_status(LauncherModel *m, const std::string &s)
{
    pvs_copy_text(m->netplay_status, sizeof m->netplay_status, s.c_str());
}

void enter_online(LauncherModel *m)
{
    m->list_mode = 2;
    pvs_set_page(m, PVS_PAGE_LOBBY_BROWSER);
    // Cleared so that the browser's next draw refreshes, which in mode 2 means connecting.
    m->list_refresh_requested = 0;
    set_status(m, kConnecting);
}

ProcessState &process_state()
{
    static ProcessState state;
    return state;
}

} // namespace pvs_browser

extern "C" void pvs_netplay_browser_reset_process_state(void)
{
    // Assigns into the same object, so references handed out earlier see the reset values.
    pvs_browser::process_state() = pvs_browser::ProcessState{};
}
