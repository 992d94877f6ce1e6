// The editors of mod options: a check box for booleans, a combo for
// choices, an integer field with step buttons and a text field, each on the
// option's value text as the provider stores it.
#include "launcher/pages/mods_page.h"

#include "launcher/mod_files.h"
#include "launcher/pages/pages.h"
#include "launcher/script_items.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

const float kEditorX = 260.0f;
const float kEditorWidth = 230.0f;
const float kTooltipWrap = 420.0f;

// The integer field's state, kept for the whole run.
struct IntEntry {
    int64_t value = 0;
    std::string seen;        // the value text last taken over
    bool editing = false;    // the text field was active last frame
    int64_t edit_start = 0;  // the integer when editing began
};
std::unordered_map<ImGuiID, IntEntry> g_ints;

// The one text field being edited and its buffer.
char g_text_edit[128];
ImGuiID g_text_editing = 0;

void copy(char *dst, size_t size, const char *src)
{
    if (!dst || size == 0)
        return;
    std::snprintf(dst, size, "%s", src ? src : "");
}

// The label, then the editor at x = 260 on the same line, 230 wide or as
// much of that as the panel leaves. When the label reaches x = 260, or the
// panel leaves the editor less than half its width there, the label is
// wrapped at the panel's edge and the editor goes under it, as wide as the
// panel allows.
void label_then_editor(const ModOptionInfo &o)
{
    const float start = ImGui::GetCursorPosX();
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float label = ImGui::CalcTextSize(o.label).x;
    const bool beside = start + label + ImGui::GetStyle().ItemSpacing.x <= kEditorX &&
                        right - kEditorX >= kEditorWidth / 2.0f;
    ImGui::AlignTextToFramePadding();
    if (!beside)
        ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(o.label);
    if (!beside)
        ImGui::PopTextWrapPos();
    pvs_script_note_text(o.label);
    if (beside)
        ImGui::SameLine(kEditorX);
    ImGui::SetNextItemWidth(std::min(kEditorWidth, right - ImGui::GetCursorPosX()));
}

int64_t clamp(const ModOptionInfo &o, int64_t v)
{
    int64_t lo = o.min, hi = o.max < o.min ? o.min : o.max;
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

int64_t pvs_page_mods_int_parse(const ModOptionInfo &o, const char *value)
{
    const char *s = value ? value : "";
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || (end && *end != '\0'))
        return o.min;
    return v;
}

int64_t pvs_page_mods_int_snap(const ModOptionInfo &o, int64_t v)
{
    v = clamp(o, v);
    uint64_t step = o.step < 1 ? 1u : uint64_t(o.step);
    uint64_t offset = uint64_t(v) - uint64_t(o.min);  // v >= min: no overflow in unsigned arithmetic
    return int64_t(uint64_t(v) - offset % step);
}

bool pvs_page_mods_bool_option(const ModOptionInfo &o, char *value, size_t size)
{
    bool on = std::strcmp(value, "true") == 0;
    if (!ImGui::Checkbox(o.label, &on))
        return false;
    copy(value, size, on ? "true" : "false");
    return true;
}

bool pvs_page_mods_choice_option(const ModOptionInfo &o, char *value, size_t size, const PvsChoiceReader &read)
{
    label_then_editor(o);
    std::string preview = value;
    ModChoiceInfo c;
    for (int i = 0; i < o.choice_count; i++) {
        if (read(i, &c) && std::strcmp(c.value, value) == 0) {
            if (c.label[0])
                preview = c.label;
            break;
        }
    }
    bool changed = false;
    if (ImGui::BeginCombo("##choice", preview.c_str())) {
        for (int i = 0; i < o.choice_count; i++) {
            if (!read(i, &c))
                continue;
            ImGui::PushID(i);
            bool selected = std::strcmp(c.value, value) == 0;
            if (ImGui::Selectable(c.label, selected)) {
                copy(value, size, c.value);
                changed = true;
            }
            pvs_page_record_control((std::string("choice:") + c.value).c_str(), true);
            if (selected)
                ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

bool pvs_page_mods_text_option(const ModOptionInfo &o, char *value, size_t size)
{
    label_then_editor(o);
    ImGuiID id = ImGui::GetID("##text");
    // Only the field being edited works on the shared buffer; the others
    // show their value afresh every frame.
    char shown[sizeof g_text_edit];
    char *buffer = g_text_editing == id ? g_text_edit : shown;
    if (buffer == shown)
        copy(shown, sizeof shown, value);
    ImGui::InputText("##text", buffer, sizeof g_text_edit);
    if (ImGui::IsItemActivated()) {
        if (buffer == shown)
            copy(g_text_edit, sizeof g_text_edit, shown);
        g_text_editing = id;
    }
    bool changed = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        copy(value, size, buffer);
        changed = true;
    }
    if (ImGui::IsItemDeactivated() && g_text_editing == id)
        g_text_editing = 0;
    return changed;
}

bool pvs_page_mods_int_option(const ModOptionInfo &o, char *value, size_t size)
{
    label_then_editor(o);
    ImGuiID id = ImGui::GetID("##integer");
    ImGui::PushID("##integer");
    ImGuiID text_id = ImGui::GetID("");
    ImGui::PopID();
    IntEntry &e = g_ints[id];
    if (e.seen != value) {
        e.value = clamp(o, pvs_page_mods_int_parse(o, value));
        e.seen = value;
    }
    int64_t before = e.value;
    int64_t step = o.step < 1 ? 1 : o.step;
    ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.value, &step, nullptr, "%" PRId64);
    bool editing = ImGui::GetActiveID() == text_id;
    bool changed = false;
    if (editing && !e.editing) {
        e.edit_start = before;
    } else if (!editing && e.editing) {
        changed = e.value != e.edit_start;
    } else if (!editing && e.value != before) {
        changed = true;  // a step button
    }
    e.editing = editing;
    if (!changed)
        return false;
    e.value = pvs_page_mods_int_snap(o, e.value);
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(e.value));
    copy(value, size, text);
    e.seen = text;
    return true;
}

void pvs_page_mods_option_tooltip(const ModOptionInfo &o)
{
    pvs_page_hover(o.description, {.record = PvsTipRecord::when_shown, .wrap = kTooltipWrap});
}

void pvs_page_mods_option_widget(LauncherModel *m, const ModFeatureInfo &f, const ModOptionInfo &o)
{
    if (!m)
        return;
    const ModProviderTable *p = m->mod_provider;
    ImGui::PushID(o.option_id);
    char value[128];
    copy(value, sizeof value, o.current_value);
    bool locked = o.read_only != 0;
    if (locked)
        ImGui::BeginDisabled();
    bool changed = false;
    switch (o.type) {
    case 0:
        changed = pvs_page_mods_bool_option(o, value, sizeof value);
        break;
    case 1:
        changed = pvs_page_mods_choice_option(o, value, sizeof value, [&](int i, ModChoiceInfo *c) {
            return pvs_mods_read_feature_choice(p, f.package_id, f.feature_id, o.option_id, i, c);
        });
        break;
    case 3:
        changed = pvs_page_mods_text_option(o, value, sizeof value);
        break;
    default:
        changed = pvs_page_mods_int_option(o, value, sizeof value);
        break;
    }
    pvs_page_record_control(o.label, !locked);
    pvs_page_mods_option_tooltip(o);
    if (locked) {
        ImGui::EndDisabled();
        changed = false;
    }
    if (changed && p && p->feature_set_option) {
        pvs_mods_begin_action(m);
        if (!p->feature_set_option(p->context, f.package_id, f.feature_id, o.option_id, value))
            pvs_page_mods_store_error(m);
        pvs_mods_bios_recheck(m);
    }
    ImGui::PopID();
}
