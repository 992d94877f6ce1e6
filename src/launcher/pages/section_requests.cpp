// File and folder requests of the settings and save sections: through the
// launcher's request path when it is part of the program, else straight to
// the native picker, whose answer comes back at once.
#include "launcher/launcher_input.h"
#include "launcher/pages/settings_sections.h"
#include "launcher/pending_entry_points.h"

#include <string>
#include <vector>

void pvs_section_request(LauncherModel *m, int mode, const char *title, const char *const *patterns, int count,
                         const char *description, std::function<void(const char *)> done)
{
    std::vector<std::string> list;
    for (int i = 0; patterns && i < count; i++)
        if (patterns[i])
            list.emplace_back(patterns[i]);
    if (mode == 0 && pvs_widget_open_file_dialog) {
        pvs_widget_open_file_dialog(m, title, list, description, std::move(done));
        return;
    }
    if (mode == 1 && pvs_widget_save_file_dialog) {
        pvs_widget_save_file_dialog(m, title, list, description, std::move(done));
        return;
    }
    if (mode == 2 && pvs_widget_select_folder_dialog) {
        pvs_widget_select_folder_dialog(m, title, std::move(done));
        return;
    }
    std::string answer(512, '\0');
    int got = 0;
    if (mode == 0)
        got = pvs_pick_open_file(title, patterns, count, description, answer.data(), (int)answer.size());
    else if (mode == 1)
        got = pvs_pick_save_file(title, patterns, count, description, answer.data(), (int)answer.size());
    else
        got = pvs_pick_folder(title, nullptr, answer.data(), (int)answer.size());
    if (!done)
        return;
    if (got == 1) {
        answer.resize(answer.find('\0') == std::string::npos ? answer.size() : answer.find('\0'));
        done(answer.c_str());
    } else {
        done(nullptr);
    }
}
