// The credit line of a mod package or feature: "by: " and the author text,
// where every author the provider lists with a web address is a link.
#include "launcher/pages/mods_page.h"

#include "launcher/ui/theme.h"

#include <imgui.h>

#include <cstring>
#include <string>

namespace {

// Turns an author string and a list of named web addresses into a line of muted text and links,
// and supplies text helpers that other mods pages use. The string is first split into plain and
// link segments without drawing, then the segments are drawn end to end. An address is checked
// when its link is drawn, so a segment marked as a link can still come out as plain text. The
// scheme comparison here lowers the case of s alone, so prefix has to be lower case; a shorter s
// fails at its terminator.
bool starts_no_case(const char *s, const char *prefix)
{
    for (; *prefix; s++, prefix++) {
        char c = *s;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *prefix)
            return false;
    }
    return true;
}

const LauncherTheme &theme_or_current(const LauncherTheme *theme)
{
    if (theme)
        return *theme;
    const LauncherTheme *current = pvs_theme_current();
    // Static, because the function returns a reference that has to outlive the call.
    static const LauncherTheme fallback = pvs_theme_default();
    return current ? *current : fallback;
}

// A link for a web address; any other address is shown as plain text.
void link(const PvsAuthorSegment &s, const LauncherTheme &t)
{
    if (pvs_page_mods_link_allowed(s.url.c_str())) {
        // The address in the ID keeps two links with the same text apart.
        ImGui::PushID(s.url.c_str());
        ImGui::TextLinkOpenURL(s.text.c_str(), s.url.c_str());
        ImGui::PopID();
    } else {
        pvs_mods_text(t.text_muted, s.text);
    }
}

} // namespace

ImVec4 pvs_mods_colour(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

void pvs_mods_text(const float colour[4], const std::string &text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, pvs_mods_colour(colour));
    const float width = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x;
    // Wrapping is switched on just for text wider than the rest of the line; shorter text is drawn
    // as a plain single line that others can follow.
    const bool wide = width > ImGui::GetContentRegionAvail().x;
    if (wide)
        ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    if (wide)
        ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void pvs_mods_same_line_if_fits(const std::string &text)
{
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Tests whether an item of this text's width would still fit after the last one. An item
    // ending at 300, a spacing of 8 and a width of 90 reach 398, which fits a right edge of 400.
    if (ImGui::GetItemRectMax().x + spacing + ImGui::CalcTextSize(text.c_str()).x <= right)
        ImGui::SameLine();
}

void pvs_mods_wrapped(const float colour[4], const std::string &text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, pvs_mods_colour(colour));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

bool pvs_page_mods_link_allowed(const char *url)
{
    if (!url)
        return false;
    const char *rest = nullptr;
    if (starts_no_case(url, "https://"))
        rest = url + 8;
    else if (starts_no_case(url, "http://"))
        rest = url + 7;
    if (!rest || !*rest)
        return false;
    // Refuses spaces, control characters and DEL. The unsigned cast keeps bytes from 0x80 up, as
    // in UTF-8 text, from counting as negative and being refused.
    for (const char *c = url; *c; c++)
        if (static_cast<unsigned char>(*c) <= 0x20 || *c == 0x7F)
            return false;
    return true;
}

std::vector<PvsAuthorSegment> pvs_page_mods_author_segments(const char *author, const ModAuthorLink *links, int count)
{
    std::vector<PvsAuthorSegment> out;
    if (!author || !author[0])
        return out;
    std::string text = author;
    if (!links || count < 0)
        count = 0;
    if (count > MOD_AUTHOR_LINK_MAX)
        count = MOD_AUTHOR_LINK_MAX;
    size_t p = 0;
    // Each pass takes the earliest name found from p on; at the same position the lower index
    // wins. For "Ann, Bob and Cy" with links for Bob and Ann, the segments are the link Ann, ", ",
    // the link Bob and " and Cy".
    while (p < text.size()) {
        size_t best = std::string::npos;
        int which = -1;
        for (int i = 0; i < count; i++) {
            // The length is bounded by the field's size, so a name that fills the field without a
            // terminator is not read past its end.
            std::string name(links[i].text, strnlen(links[i].text, sizeof links[i].text));
            // An empty name would match at p without moving it forward, and the loop would not
            // end.
            if (name.empty() || !links[i].url[0])
                continue;
            size_t at = text.find(name, p);
            if (at != std::string::npos && (best == std::string::npos || at < best)) {
                best = at;
                which = i;
            }
        }
        if (which < 0)
            break;
        if (best > p)
            out.push_back({false, text.substr(p, best - p), ""});
        std::string name(links[which].text, strnlen(links[which].text, sizeof links[which].text));
        out.push_back({true, name, std::string(links[which].url, strnlen(links[which].url, sizeof links[which].url))});
        p = best + name.size();
    }
    if (p < text.size())
        out.push_back({false, text.substr(p), ""});
    return out;
}

void pvs_page_mods_author_links(const char *author, const ModAuthorLink *links, int count,
                                const LauncherTheme *theme)
{
    if (!author || !author[0])
        return;
    const LauncherTheme &t = theme_or_current(theme);
    pvs_mods_text(t.text_muted, "by: ");
    ImGui::SameLine(0.0f, 0.0f);
    std::vector<PvsAuthorSegment> segments = pvs_page_mods_author_segments(author, links, count);
    for (size_t i = 0; i < segments.size(); i++) {
        // The first segment already follows "by: " on the same line, so the joining starts with
        // the second.
        if (i > 0)
            ImGui::SameLine(0.0f, 0.0f);
        if (segments[i].link)
            link(segments[i], t);
        else
            pvs_mods_text(t.text_muted, segments[i].text);
    }
}

void pvs_page_mods_source_link(const char *label, const char *url, const LauncherTheme *theme)
{
    if (!url || !url[0])
        return;
    const LauncherTheme &t = theme_or_current(theme);
    pvs_mods_text(t.text_muted, "Source: ");
    ImGui::SameLine(0.0f, 0.0f);
    // An empty or null label becomes "Project page"; the address still has to pass the check in
    // link to be clickable.
    PvsAuthorSegment s{true, label && label[0] ? label : "Project page", url};
    link(s, t);
}
