// Every item Dear ImGui adds while a test script runs, with its label and
// box, so the script can press a control by its label ("press:Create Lobby")
// instead of by window coordinates that move whenever a layout changes.
// ImGui reports items through its item hooks; they are switched on only while
// a script is active.
#include "launcher/script_items.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdarg>
#include <string>
#include <unordered_map>

namespace {

struct Item {
    ImRect box;
    std::string label;
    int frame = -1;
    int order = 0;
    bool disabled = false;
};

std::unordered_map<ImGuiID, Item> g_items;
int g_order = 0;

// The text a user reads: the label up to "##" (all of it when that is empty).
std::string visible(const std::string &label)
{
    size_t cut = label.find("##");
    if (cut == std::string::npos || cut == 0)
        return label;
    return label.substr(0, cut);
}

} // namespace

void ImGuiTestEngineHook_ItemAdd(ImGuiContext *ctx, ImGuiID id, const ImRect &bb, const ImGuiLastItemData *data)
{
    Item &item = g_items[id];
    if (item.frame != ctx->FrameCount)
        item.label.clear();
    item.box = bb;
    item.frame = ctx->FrameCount;
    item.order = g_order++;
    item.disabled = data && (data->ItemFlags & ImGuiItemFlags_Disabled);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext *ctx, ImGuiID id, const char *label, ImGuiItemStatusFlags)
{
    auto it = g_items.find(id);
    if (it == g_items.end() || it->second.frame != ctx->FrameCount || !label)
        return;
    it->second.label = label;
}

void ImGuiTestEngineHook_Log(ImGuiContext *, const char *, ...)
{
}

const char *ImGuiTestEngine_FindItemDebugLabel(ImGuiContext *, ImGuiID id)
{
    auto it = g_items.find(id);
    return it == g_items.end() ? nullptr : it->second.label.c_str();
}

void pvs_script_items_enable(bool on)
{
    if (ImGuiContext *ctx = ImGui::GetCurrentContext())
        ctx->TestEngineHookItems = on;
    if (!on)
        g_items.clear();
}

bool pvs_script_item_centre(const char *label, float *x, float *y)
{
    ImGuiContext *ctx = ImGui::GetCurrentContext();
    if (!ctx || !label)
        return false;
    std::string want(label);
    const Item *best = nullptr;
    for (const auto &[id, item] : g_items) {
        if (item.frame < ctx->FrameCount - 1 || item.label.empty() || item.disabled)
            continue;
        if (item.label != want && visible(item.label) != want)
            continue;
        // The latest frame wins; within it, the last item drawn (a popup
        // over the page is drawn after it).
        if (!best || item.frame > best->frame || (item.frame == best->frame && item.order > best->order))
            best = &item;
    }
    if (!best)
        return false;
    ImVec2 c = best->box.GetCenter();
    *x = c.x;
    *y = c.y;
    return true;
}
