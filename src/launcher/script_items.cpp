// Every item Dear ImGui adds while a test script runs, with its label and
// box, so the script can press a control by its label ("press:Create Lobby")
// instead of by window coordinates that move whenever a layout changes.
// ImGui reports items through its item hooks; they are switched on only while
// a script is active. Controls no ImGui item carries the label of are found
// among those the pages recorded. Beside every screenshot the script writes
// what of that frame a user could not read: labels cut off, covered or drawn
// with a missing glyph, and windows whose content is out of sight.
#include "launcher/script_items.h"

#include "launcher/pages/pages.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// The first character of a text that no font of the launcher draws (it
// would show as the missing-glyph mark); 0 when every one is drawn.
unsigned missing_glyph(const std::string &text)
{
    ImFontBaked *baked = ImGui::GetFontBaked();
    if (!baked)
        return 0;
    const char *p = text.c_str(), *end = p + text.size();
    while (p < end) {
        unsigned c = 0;
        int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0)
            break;
        p += n;
        if (c >= 0x20 && !baked->FindGlyphNoFallback(ImWchar(c)))
            return c;
    }
    return 0;
}

// A label whose characters are not all drawn: a key name shown as "?".
void check_glyphs(ImGuiContext *ctx, const std::string &text)
{
    if (unsigned c = missing_glyph(text)) {
        char why[64];
        std::snprintf(why, sizeof why, "no glyph for U+%04X", c);
        note_clipped(ctx, "\"" + text + "\": " + why);
    }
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
    check_glyphs(ctx, text);
    float text_width = ImGui::CalcTextSize(text.c_str()).x;
    const ImVec2 &pad = ctx->Style.FramePadding;
    bool framed = box.GetHeight() >= ctx->FontSize + 2.0f * pad.y - 0.5f;
    float lead = framed ? pad.x : 0.0f;
    // A tree node or collapsing header puts its text after its arrow.
    if (flags & ImGuiItemStatusFlags_Openable)
        lead = ctx->FontSize + (framed ? 3.0f : 2.0f) * pad.x;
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

void pvs_script_note_text(const char *text)
{
    ImGuiContext *ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->TestEngineHookItems || !ctx->CurrentWindow || !text)
        return;
    Item item;
    item.box = ctx->LastItemData.Rect;
    const ImRect &clip = ctx->CurrentWindow->ClipRect;
    std::string shown = visible_label(text);
    if (has_text(shown) && row_in_view(item.box, clip)) {
        check_glyphs(ctx, shown);
        if (item.box.Max.x > clip.Max.x + 1.0f) {
            char why[96];
            std::snprintf(why, sizeof why, "text ends %.0f past the window's edge", item.box.Max.x - clip.Max.x);
            note_clipped(ctx, "\"" + shown + "\": " + why);
        }
    }
    remember_label(ctx, 0, item, text);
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

namespace {

// A window's name as a user's page names it: the last part of a child
// window's path, without its identity suffix.
std::string window_words(const ImGuiWindow *w)
{
    std::string name(w->Name);
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t id = name.rfind('_');
    if (w->Flags & ImGuiWindowFlags_ChildWindow && id != std::string::npos)
        name = name.substr(0, id);
    return name;
}

// Whether the window was drawn in this frame, with its items laid out.
bool drawn(const ImGuiWindow *w)
{
    return w->Active && !w->Hidden && !w->SkipItems && !w->Collapsed;
}

// Windows of the frame whose content is out of sight with nothing to show
// it: content reaching past what the window shows (its clip rectangle, half
// the window padding inside its edge) where no scroll bar goes that way, or
// anywhere in the launcher's own window, which is never meant to scroll;
// and a window of its own (a tooltip, a popup) reaching past the launcher
// window's edge. An edge that its parent hides is passed over: a child
// scrolled partly out of view is cut there anyway, and one that sizes
// itself to its content measures it again once it is in view.
void check_windows(ImGuiContext *ctx, std::vector<std::string> &out)
{
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    const ImRect view(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y));
    for (ImGuiWindow *w : ctx->Windows) {
        if (!drawn(w))
            continue;
        char why[200];
        const bool launcher = std::strcmp(w->Name, "##launcher") == 0;
        const bool child = (w->Flags & ImGuiWindowFlags_ChildWindow) != 0;
        const bool own = (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) != 0;
        // Other windows of their own are a test's bench, not the launcher's.
        const bool checked = launcher || child || own;
        const ImRect &edge = w->InnerClipRect;
        const float over_x = w->DC.CursorMaxPos.x - edge.Max.x;
        const float over_y = w->DC.CursorMaxPos.y - edge.Max.y;
        // What its parents leave in view: an edge at theirs or beyond (a
        // child sized to the part of it in view) is not where it is cut.
        ImRect parents(ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(FLT_MAX, FLT_MAX));
        for (const ImGuiWindow *c = w; (c->Flags & ImGuiWindowFlags_ChildWindow) && c->ParentWindow;
             c = c->ParentWindow)
            parents.ClipWith(c->ParentWindow->InnerClipRect);
        const bool right_seen = edge.Max.x < parents.Max.x - 4.0f;
        const bool bottom_seen = edge.Max.y < parents.Max.y - 4.0f;
        if (checked && right_seen && over_x > 1.0f && (launcher || !w->ScrollbarX)) {
            std::snprintf(why, sizeof why, "window \"%s\": its content runs %.0f past its right edge",
                          window_words(w).c_str(), over_x);
            out.push_back(why);
        }
        if (checked && bottom_seen && over_y > 1.0f && (launcher || !w->ScrollbarY)) {
            std::snprintf(why, sizeof why, "window \"%s\": its content runs %.0f past its bottom edge%s",
                          window_words(w).c_str(), over_y, launcher ? "" : " with no scroll bar");
            out.push_back(why);
        }
        if (!own)
            continue;
        const ImRect box = w->Rect();
        const float past = std::max({box.Max.x - view.Max.x, box.Max.y - view.Max.y, view.Min.x - box.Min.x,
                                     view.Min.y - box.Min.y});
        if (past > 1.0f) {
            std::snprintf(why, sizeof why, "window \"%s\": reaches past the launcher window's edge by %.0f",
                          window_words(w).c_str(), past);
            out.push_back(why);
        }
    }
}

} // namespace

std::vector<std::string> pvs_script_clipped_labels()
{
    // Asked after the frame was drawn: the labels of that frame, then the
    // windows whose content is out of sight.
    ImGuiContext *ctx = ImGui::GetCurrentContext();
    if (!ctx)
        return {};
    std::vector<std::string> out = g_clipped.frame == ctx->FrameCount ? g_clipped.now : std::vector<std::string>{};
    check_windows(ctx, out);
    return out;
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
