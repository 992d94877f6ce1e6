// File and folder requests of the settings and save sections, through the
// launcher's request path (native picker, else the built-in browser).
#include "launcher/pages/file_dialog.h"
#include "launcher/pages/settings_sections.h"

#include <string>
#include <vector>

void pvs_section_request(LauncherModel *m, int mode, const char *title, const char *const *patterns, int count,
                         const char *description, std::function<void(const char *)> done)
{
    std::vector<std::string> list;
    for (int i = 0; patterns && i < count; i++)
        if (patterns[i])
            list.emplace_back(patterns[i]);
    if (mode == 0)
        pvs_widget_open_file_dialog(m, title, list, description, std::move(done));
    else if (mode == 1)
        pvs_widget_save_file_dialog(m, title, list, description, std::move(done));
    else
        pvs_widget_select_folder_dialog(m, title, std::move(done));
}
