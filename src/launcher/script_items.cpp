// Every item Dear ImGui adds while a test script runs, with its label and
// box, so the script can press a control by its label ("press:Create Lobby")
// instead of by window coordinates that move whenever a layout changes.
// ImGui reports items through its item hooks; they are switched on only while
// a script is active. Controls no ImGui item carries the label of are found
// among those the pages recorded.
#include "launcher/script_items.h"

#include "launcher/pages/pages.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Item {
    ImRect box;
    std::string label;
    int frame = -1;
    int order = 0;
    bool disabled = false;
    bool overlap_allowed = false;
};

std::unordered_map<ImGuiID, Item> g_items;
int g_order = 0;

// Labels drawn cut off in the frame being drawn (or the last one that had
// labels).
struct ClippedLabels {
    int frame = -1;
    std::vector<std::string> now;
};
ClippedLabels g_clipped;

// The labelled items of the frame being drawn, for the items added after
// them: an item drawn over a label hides it as surely as the window's edge.
struct ShownLabel {
    ImGuiID id = 0, window = 0;
    ImRect box;
    std::string text;
    bool overlap_allowed = false, covered = false;
};
struct FrameLabels {
    int frame = -1;
    std::vector<ShownLabel> labels;
};
FrameLabels g_labels;

void note_clipped(ImGuiContext *ctx, const std::string &line)
{
    if (g_clipped.frame != ctx->FrameCount) {
        g_clipped.now.clear();
        g_clipped.frame = ctx->FrameCount;
    }
    g_clipped.now.push_back(line);
}

// The text of a label a user reads: up to "##" (a "###" identity too).
std::string visible_label(const char *label)
{
    std::string text(label);
    size_t cut = text.find("##");
    return cut == std::string::npos ? text : text.substr(0, cut);
}

// Whether a label has anything a user reads.
bool has_text(const std::string &text)
{
    return text.find_first_not_of(' ') != std::string::npos;
}

// Whether a box lies on the rows the clip rectangle shows.
bool row_in_view(const ImRect &box, const ImRect &clip)
{
    return box.Max.y > clip.Min.y && box.Min.y < clip.Max.y;
}

// A label is cut when the window's clip rectangle ends inside its item, or
// when its text runs past the item's own edge: a framed item (a button) puts
// a text wider than its inside at the left padding and cuts it at the
// frame's right edge; an item without a frame (a text link, a selectable)
// cuts it at its own edge. Items that draw their label beside a frame or a
// box are that much wider than the text and never count; text fields put
// theirs beside the field and are left out.
void check_clipped(ImGuiContext *ctx, const Item &item, const char *label, ImGuiItemStatusFlags flags)
{
    std::string text = visible_label(label);
    if (!has_text(text) || !ctx->CurrentWindow)
        return;
    const ImRect &clip = ctx->CurrentWindow->ClipRect;
    const ImRect &box = item.box;
    if (box.Min.x >= clip.Max.x || !row_in_view(box, clip))
        return;
    float text_width = ImGui::CalcTextSize(text.c_str()).x;
    const ImVec2 &pad = ctx->Style.FramePadding;
    bool framed = box.GetHeight() >= ctx->FontSize + 2.0f * pad.y - 0.5f;
    float lead = framed ? pad.x : 0.0f;
    char why[160];
    if (box.Max.x > clip.Max.x + 1.0f)
        std::snprintf(why, sizeof why, "item ends %.0f past the window's edge", box.Max.x - clip.Max.x);
    else if (!(flags & ImGuiItemStatusFlags_Inputable) && lead + text_width > box.GetWidth() + 1.0f)
        std::snprintf(why, sizeof why, "text %.0f wide from %.0f, item %.0f wide", text_width, lead, box.GetWidth());
    else
        return;
    note_clipped(ctx, "\"" + text + "\": " + why);
}

FrameLabels &frame_labels(ImGuiContext *ctx)
{
    if (g_labels.frame != ctx->FrameCount) {
        g_labels.labels.clear();
        g_labels.frame = ctx->FrameCount;
    }
    return g_labels;
}

// An item added over a label drawn before it in the same window covers that
// label (items that say they may overlap others, and the title bar's, are
// left out).
void check_covered(ImGuiContext *ctx, ImGuiID id, const ImRect &bb, ImGuiItemFlags flags)
{
    if (!ctx->CurrentWindow || (flags & ImGuiItemFlags_AllowOverlap) ||
        ctx->CurrentWindow->DC.NavLayerCurrent != ImGuiNavLayer_Main)
        return;
    for (ShownLabel &label : frame_labels(ctx).labels) {
        if (label.covered || label.overlap_allowed || label.id == id || label.window != ctx->CurrentWindow->ID)
            continue;
        float w = std::min(bb.Max.x, label.box.Max.x) - std::max(bb.Min.x, label.box.Min.x);
        float h = std::min(bb.Max.y, label.box.Max.y) - std::max(bb.Min.y, label.box.Min.y);
        if (w <= 1.0f || h <= 1.0f)
            continue;
        label.covered = true;
        char why[96];
        std::snprintf(why, sizeof why, "an item drawn after it covers %.0f x %.0f of it", w, h);
        note_clipped(ctx, "\"" + label.text + "\": " + why);
    }
}

void remember_label(ImGuiContext *ctx, ImGuiID id, const Item &item, const char *label)
{
    std::string text = visible_label(label);
    if (!has_text(text) || !ctx->CurrentWindow || ctx->CurrentWindow->DC.NavLayerCurrent != ImGuiNavLayer_Main)
        return;
    ShownLabel shown;
    shown.id = id;
    shown.window = ctx->CurrentWindow->ID;
    shown.box = item.box;
    shown.text = text;
    shown.overlap_allowed = item.overlap_allowed;
    frame_labels(ctx).labels.push_back(shown);
}

// Whether a control's label answers to `want`: the whole label or the text a
// user reads, the label up to "##" (all of it when that part is empty).
bool label_matches(const std::string &label, const std::string &want)
{
    if (label == want)
        return true;
    size_t cut = label.find("##");
    return cut != std::string::npos && cut != 0 && label.compare(0, cut, want) == 0;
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
    item.overlap_allowed = data && (data->ItemFlags & ImGuiItemFlags_AllowOverlap);
    check_covered(ctx, id, bb, data ? data->ItemFlags : 0);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext *ctx, ImGuiID id, const char *label, ImGuiItemStatusFlags flags)
{
    auto it = g_items.find(id);
    if (it == g_items.end() || it->second.frame != ctx->FrameCount || !label)
        return;
    it->second.label = label;
    check_clipped(ctx, it->second, label, flags);
    remember_label(ctx, id, it->second, label);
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
    if (!on) {
        g_items.clear();
        g_clipped = ClippedLabels{};
        g_labels = FrameLabels{};
    }
}

void pvs_script_check_recorded(const char *label)
{
    ImGuiContext *ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->TestEngineHookItems || !ctx->CurrentWindow || !label)
        return;
    std::string text = visible_label(label);
    const ImRect &clip = ctx->CurrentWindow->ClipRect;
    const ImRect &box = ctx->LastItemData.Rect;
    if (!has_text(text) || !row_in_view(box, clip) || box.Min.x < clip.Max.x)
        return;
    char why[96];
    std::snprintf(why, sizeof why, "item begins %.0f past the window's edge", box.Min.x - clip.Max.x);
    note_clipped(ctx, "\"" + text + "\": " + why);
}

std::vector<std::string> pvs_script_clipped_labels()
{
    // Asked after the frame was drawn: the labels of that frame.
    ImGuiContext *ctx = ImGui::GetCurrentContext();
    return ctx && g_clipped.frame == ctx->FrameCount ? g_clipped.now : std::vector<std::string>{};
}

namespace {

// The ImGui item: the latest frame wins; within it, the last item drawn (a
// popup over the page is drawn after it).
bool item_centre(const ImGuiContext &ctx, const std::string &want, ImVec2 *centre)
{
    const Item *best = nullptr;
    for (const auto &[id, item] : g_items) {
        if (item.frame < ctx.FrameCount - 1 || item.label.empty() || item.disabled)
            continue;
        if (!label_matches(item.label, want))
            continue;
        if (!best || item.frame > best->frame || (item.frame == best->frame && item.order > best->order))
            best = &item;
    }
    if (!best)
        return false;
    *centre = best->box.GetCenter();
    return true;
}

// The control the pages recorded in the last frame, the last one drawn.
bool recorded_centre(const std::string &want, ImVec2 *centre)
{
    const std::vector<PvsDrawnControl> &all = pvs_page_drawn_controls();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!it->enabled || !label_matches(it->label, want))
            continue;
        *centre = ImVec2((it->min.x + it->max.x) * 0.5f, (it->min.y + it->max.y) * 0.5f);
        return true;
    }
    return false;
}

} // namespace

bool pvs_script_control_centre(const char *label, float *x, float *y)
{
    if (!label)
        return false;
    ImGuiContext *ctx = ImGui::GetCurrentContext();
    std::string want(label);
    ImVec2 centre;
    bool found = (ctx && item_centre(*ctx, want, &centre)) || recorded_centre(want, &centre);
    if (!found)
        return false;
    *x = centre.x;
    *y = centre.y;
    return true;
}
