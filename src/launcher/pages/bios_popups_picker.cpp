// The BIOS file picker: the host's BIOS patterns (or "*.bin" and "*.rom"),
// starting at the stored BIOS, the chosen file going to the BIOS choice.
#include "launcher/pages/bios_popups.h"

#include <cstring>

#include "launcher/bios_choice.h"
#include "launcher/pages/file_dialog.h"

namespace {

// The built-in browser keeps its title in 96 bytes.
constexpr size_t kTitleBytes = 95;

} // namespace

std::string pvs_page_utf8_cut(const char *text, size_t max_bytes)
{
    if (!text)
        return std::string();
    size_t n = std::strlen(text);
    if (n <= max_bytes)
        return std::string(text, n);
    n = max_bytes;
    // Back over continuation bytes to the start of the character cut in two.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n--;
    return std::string(text, n);
}

PvsBiosPickerRequest pvs_page_bios_picker_request(const LauncherModel *m, const char *title)
{
    PvsBiosPickerRequest r;
    r.title = pvs_page_utf8_cut(title && title[0] ? title : "Select BIOS file", kTitleBytes);
    if (m && m->bios_patterns)
        for (int i = 0; i < m->bios_pattern_count; i++)
            if (m->bios_patterns[i] && m->bios_patterns[i][0])
                r.patterns.push_back(m->bios_patterns[i]);
    if (!r.patterns.empty()) {
        r.pattern_label = m->bios_filter_label && m->bios_filter_label[0] ? m->bios_filter_label : "BIOS image";
    } else {
        r.patterns = {"*.bin", "*.rom"};
        r.pattern_label = "BIOS image (.bin .rom)";
    }
    if (m && m->prefs.bios_path[0])
        r.start_path = m->prefs.bios_path;
    return r;
}

void pvs_page_pick_bios_file(LauncherModel *m, const char *title, bool inline_browser)
{
    if (!m)
        return;
    PvsBiosPickerRequest picked = pvs_page_bios_picker_request(m, title);
    FileDialogRequest r;
    r.mode = PVS_DIALOG_OPEN;
    r.title = std::move(picked.title);
    r.patterns = std::move(picked.patterns);
    r.pattern_description = std::move(picked.pattern_label);
    r.start_path = std::move(picked.start_path);
    r.inline_browser = inline_browser ? 1 : 0;
    r.completion = [m](const char *path) {
        if (path && path[0])
            pvs_bios_select(m, path);
    };
    pvs_widget_dialog_request(m, std::move(r));
}
