// What the netplay popups share: opening a popup on its flag, centred, the
// coloured texts, and cutting texts into the model's fixed fields without
// splitting a UTF-8 character.
#include "launcher/netplay/ui_popups.h"

#include "launcher/ui/theme.h"

#include <imgui.h>

#include <cfloat>
#include <cstring>

void pvs_netplay_copy_cut(char *dst, size_t size, const char *src)
{
    if (!dst || size == 0)
        return;
    size_t n = src ? std::strlen(src) : 0;
    if (n >= size) {
        n = size - 1;
        // The first byte left out continues a character: leave that whole
        // character out.
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            n--;
    }
    if (n)
        std::memmove(dst, src, n);
    dst[n] = '\0';
}

bool pvs_netplay_port_text_valid(const char *text)
{
    if (!text || !text[0])
        return false;
    long value = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        if (value > 65535)
            return false;
    }
    return value >= 1;
}

std::string pvs_netplay_lobby_name_for(const char *name)
{
    return std::string(name ? name : "") + "'s Lobby";
}

namespace pvs_popup {

namespace {

ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

} // namespace

bool begin(const char *title, uint8_t &flag, float width)
{
    if (flag && !ImGui::IsPopupOpen(title)) {
        // Another modal keeps the screen: this one waits for it to close.
        if (ImGui::IsPopupOpen(0, ImGuiPopupFlags_AnyPopupId))
            return false;
        ImGui::OpenPopup(title);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0.0f)
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return false;
    if (!flag) {
        // Closed from outside (its flag was cleared): close it here too.
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void close(uint8_t &flag)
{
    flag = 0;
    ImGui::CloseCurrentPopup();
}

void end()
{
    ImGui::EndPopup();
}

void text_in(const float colour[4], const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopStyleColor();
}

void wrapped_in(const float colour[4], const char *text, float wrap_width)
{
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

std::string plain_label(const char *text)
{
    std::string s = text ? text : "";
    for (size_t at = s.find("##"); at != std::string::npos; at = s.find("##", at + 2))
        s.replace(at, 2, "# #");
    return s;
}

} // namespace pvs_popup
