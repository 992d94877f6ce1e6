// The "Shader" row: the presets found under assets/shaders beside the
// executable, the combo that stores one of them, and Browse, Folder and
// Clear.
#include "launcher/pages/section_rows.h"
#include "launcher/pages/settings_sections.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/config/ini_lines.h"
#include "host/video/shader/shader_renamed.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/theme_fonts.h"
#include "launcher/ui/widget_kit.h"

namespace fs = std::filesystem;
using namespace pvsrows;

namespace {

std::vector<PvsShaderPreset> g_presets;
bool g_root_known = false;
fs::path g_root;

const fs::path &shader_root()
{
    if (!g_root_known) {
        g_root = fs::path(pvs_theme_asset_path("assets/shaders"));
        g_root_known = true;
    }
    return g_root;
}

bool resolve(const fs::path &p, fs::path *out)
{
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec)
        return false;
    *out = abs.lexically_normal();
    return true;
}

bool same_file(const fs::path &a, const fs::path &b)
{
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

// Whether stored names the file at path: as given, or resolved against the
// executable's folder when relative.
bool names_file(const fs::path &path, const fs::path &stored)
{
    if (same_file(path, stored))
        return true;
    return stored.is_relative() && same_file(path, fs::path(pvs_theme_asset_path("")) / stored);
}

// For a stored path that names a shader file earlier builds shipped in the
// shader folder and this one replaced (shader_renamed.h), the replacement
// in the same folder; "" otherwise, and while the named file is still there.
std::string replacement_of(const char *stored)
{
    fs::path named(stored);
    const char *replacement = shader_renamed_file(named.filename().string().c_str());
    if (!replacement)
        return std::string();
    std::error_code ec;
    fs::path beside = fs::path(pvs_theme_asset_path("")) / named;
    if (fs::exists(named, ec) || (named.is_relative() && fs::exists(beside, ec)))
        return std::string();
    if (!names_file(shader_root(), named.parent_path()))
        return std::string();
    return (named.parent_path() / replacement).string();
}

bool is_snes(const LauncherModel *m)
{
    return m && m->platform_name && std::strcmp(m->platform_name, "SUPER NINTENDO") == 0;
}

std::string preview_text(const LauncherModel *m)
{
    const char *stored = m->prefs.shader_path;
    for (const PvsShaderPreset &e : g_presets)
        if (pvs_shader_entry_matches(e, stored))
            return e.name;
    return stored[0] ? "Custom" : "None";
}

void combo_items(LauncherModel *m)
{
    const char *stored = m->prefs.shader_path;
    pvs_section_scan_shader_presets();
    if (ImGui::Selectable(pvs_widget_label("None"), !stored[0]))
        pvs_shader_clear(m);
    bool any_match = false;
    for (size_t i = 0; i < g_presets.size(); i++) {
        const PvsShaderPreset &e = g_presets[i];
        bool match = pvs_shader_entry_matches(e, stored);
        any_match = any_match || match;
        ImGui::PushID((int)i);
        if (ImGui::Selectable(pvs_widget_label(e.name.c_str()), match)) {
            std::string path = pvs_shader_stored_path(m, e);
            pvs_shader_set(m, path.c_str());
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
            pvs_widget_tooltip(e.path.c_str());
        ImGui::PopID();
    }
    if (stored[0] && !any_match) {
        ImGui::BeginDisabled();
        ImGui::Selectable(pvs_widget_label("Custom"), true);
        ImGui::EndDisabled();
    }
}

// The three buttons after the combo, with their widths before any widening
// for a wide label.
struct RowButton {
    const char *label;
    float width;
};
const RowButton kBrowse{"Browse", 78.0f}, kFolder{"Folder", 72.0f}, kClear{"Clear", 64.0f};

// What the buttons take of the row, with the gaps before them: the combo
// gets the rest, so the last button ends at the row's right edge like the
// controls of the other rows.
float buttons_width(const LauncherTheme *t)
{
    float width = 0.0f;
    for (const RowButton &b : {kBrowse, kFolder, kClear})
        width += t->gap_small + pvs_page_button_width(b.label, b.width);
    return width;
}

// The combo's least width.
constexpr float kComboMinWidth = 120.0f;

// Where the buttons go: after the combo on the row when the combo keeps its
// least width there, else on a line of their own below it, ending at the
// row's right edge (a narrow settings column would otherwise push "Clear"
// past the window's edge).
struct RowLayout {
    float combo_width;
    bool buttons_below;
    float buttons_x; // start of the line below
};

RowLayout row_layout(const LauncherTheme *t, float row_start, float row_right)
{
    const float avail = ImGui::GetContentRegionAvail().x;
    const float buttons = buttons_width(t);
    if (avail - buttons >= kComboMinWidth)
        return {avail - buttons, false, 0.0f};
    return {std::max(kComboMinWidth, avail), true, std::max(row_start, row_right - (buttons - t->gap_small))};
}

void buttons(LauncherModel *m, const LauncherTheme *t, const RowLayout &layout)
{
    static const char *const kPatterns[] = {"*.glsl", "*.glslp"};
    if (layout.buttons_below)
        ImGui::SetCursorPosX(layout.buttons_x);
    else
        ImGui::SameLine(0.0f, t->gap_small);
    if (pvs_page_button(kBrowse.label, ImVec2(kBrowse.width, 30.0f)))
        pvs_section_request(m, 0, "Select GLSL shader", kPatterns, 2, "GLSL shader (.glsl .glslp)",
                            [m](const char *path) {
                                if (path && path[0])
                                    pvs_shader_set(m, path);
                            });
    ImGui::SameLine(0.0f, t->gap_small);
    if (pvs_page_button(kFolder.label, ImVec2(kFolder.width, 30.0f))) {
        std::error_code ec;
        fs::create_directories(shader_root(), ec);
        ImGuiPlatformIO &io = ImGui::GetPlatformIO();
        if (io.Platform_OpenInShellFn)
            io.Platform_OpenInShellFn(ImGui::GetCurrentContext(), shader_root().string().c_str());
    }
    tooltip_delayed("Open assets/shaders to add presets.");
    ImGui::SameLine(0.0f, t->gap_small);
    if (pvs_page_button(kClear.label, ImVec2(kClear.width, 30.0f), m->prefs.shader_path[0] != '\0'))
        pvs_shader_clear(m);
}

} // namespace

bool pvs_shader_is_preset_file(const std::string &path)
{
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return ext == ".glsl" || ext == ".glslp";
}

bool pvs_shader_path_hidden(const std::string &relative)
{
    for (const fs::path &element : fs::path(relative)) {
        std::string s = element.string();
        if (!s.empty() && (s[0] == '_' || s[0] == '.'))
            return true;
    }
    return false;
}

std::string pvs_shader_display_name(const std::string &relative)
{
    fs::path p(relative);
    std::string name = p.filename().string();
    if (name != "." && name != "..") {
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    std::string text = (p.has_parent_path() ? (p.parent_path() / name).string() : name);
    for (char &c : text)
        if (c == '-' || c == '/' || c == '_')
            c = ' ';
    bool start = true;
    for (char &c : text) {
        if (std::isspace((unsigned char)c)) {
            start = true;
            continue;
        }
        if (start)
            c = (char)std::toupper((unsigned char)c);
        start = false;
    }
    return text;
}

bool pvs_shader_entry_matches(const PvsShaderPreset &entry, const char *stored)
{
    if (!stored || !stored[0])
        return false;
    if (names_file(entry.path, stored))
        return true;
    std::string renamed = replacement_of(stored);
    return !renamed.empty() && names_file(entry.path, renamed);
}

const std::vector<PvsShaderPreset> &pvs_shader_presets()
{
    return g_presets;
}

namespace {

// Which of two files of one display name the list keeps: a file this build
// ships, else one of the user's, else one an earlier build shipped and this
// one replaced (a new build copied over an older install leaves those
// beside their replacements); between two of a kind, the first path in
// byte order.
int preference(const std::string &relative)
{
    if (shader_shipped_file(relative.c_str()))
        return 0;
    return shader_renamed_file(relative.c_str()) ? 2 : 1;
}

struct Found {
    PvsShaderPreset entry;
    int preference;
    std::string relative;
};

// The list in name order with each display name once.
void keep_one_per_name(std::vector<Found> &found)
{
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.entry.name != b.entry.name)
            return a.entry.name < b.entry.name;
        if (a.preference != b.preference)
            return a.preference < b.preference;
        return a.relative < b.relative;
    });
    for (const Found &f : found)
        if (g_presets.empty() || g_presets.back().name != f.entry.name)
            g_presets.push_back(f.entry);
}

} // namespace

void pvs_section_scan_shader_folder(const std::string &root_text)
{
    g_presets.clear();
    fs::path root(root_text);
    std::error_code ec;
    (void)fs::status(root, ec);
    if (ec)
        return;
    fs::path root_abs;
    if (!resolve(root, &root_abs))
        return;
    std::vector<Found> found;
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe) || fe)
            continue;
        const fs::path &file = it->path();
        if (!pvs_shader_is_preset_file(file.string()))
            continue;
        fs::path file_abs;
        if (!resolve(file, &file_abs))
            continue;
        std::string relative = file_abs.lexically_relative(root_abs).generic_string();
        if (relative.empty() || pvs_shader_path_hidden(relative))
            continue;
        found.push_back({{pvs_shader_display_name(relative), file.string()}, preference(relative), relative});
    }
    keep_one_per_name(found);
}

extern "C" void pvs_section_scan_shader_presets(void)
{
    pvs_section_scan_shader_folder(shader_root().string());
}

std::string pvs_shader_stored_path(const LauncherModel *m, const PvsShaderPreset &entry)
{
    bool snes = is_snes(m);
    std::error_code ec;
    fs::path base = snes ? shader_root() : fs::current_path(ec);
    fs::path entry_abs, base_abs;
    if (ec || !resolve(entry.path, &entry_abs) || !resolve(base, &base_abs))
        return entry.path;
    fs::path relative = entry_abs.lexically_relative(base_abs);
    if (relative.empty())
        return entry.path;
    return snes ? (fs::path("assets/shaders") / relative).string() : relative.string();
}

extern "C" void pvs_section_shader_preset(LauncherModel *m, const LauncherTheme *t, float label_column)
{
    if (!m || !t || !m->shaders_offered)
        return;
    const float start = ImGui::GetCursorPosX();
    const float right = start + ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    muted(t, "Shader");
    if (label_column > 0.0f)
        ImGui::SameLine(start + label_column);
    else
        ImGui::SameLine(0.0f, t->gap);
    pvs_section_scan_shader_presets();
    std::string preview = preview_text(m);
    const RowLayout layout = row_layout(t, start, right);
    ImGui::SetNextItemWidth(layout.combo_width);
    if (ImGui::BeginCombo("##shader_preset", pvs_widget_label(preview.c_str()))) {
        combo_items(m);
        ImGui::EndCombo();
    }
    pvs_page_record_control("Shader", true);
    if (m->prefs.shader_path[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        pvs_widget_tooltip(m->prefs.shader_path);
    buttons(m, t, layout);
    // A file name config.ini cannot hold: the shader runs now but is not
    // saved, and the user is told why where they picked it.
    if (m->prefs.shader_path[0] && !ini_lines::reads_back(m->prefs.shader_path, ini_lines::kConfigIni)) {
        const std::string why = std::string("Not saved: the file name ") + ini_lines::kUnreadableValue + ".";
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t->warn));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(why.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        pvs_page_record_control(why.c_str(), true);
    }
}
