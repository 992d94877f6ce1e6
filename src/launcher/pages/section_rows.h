// Row helpers the settings sections share: cycling buttons sized by their
// widest label, check-box rows, muted text and immediate tooltips.
#pragma once

#include <imgui.h>

#include <functional>

#include "launcher/model_accessors.h"
#include "launcher/ui/theme.h"

namespace pvsrows {

inline ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// Control width of a cycling setting: its widest label, with frame padding,
// at least 150, or the room left beside the label.
float cycle_width(const LauncherModel *m, const char *label, PvsCycleFn cycle, PvsLabelFn text,
                  const LauncherTheme *t);
// Right-aligned cycling button; id scopes the button. True when pressed.
bool cycle_row(LauncherModel *m, const LauncherTheme *t, const char *label, const char *id, PvsCycleFn cycle,
               PvsLabelFn text, bool enabled = true, const char *tooltip = nullptr);
// Right-aligned check box; true when clicked.
bool check_row(const LauncherTheme *t, const char *label, const char *id, bool value, bool enabled = true,
               const char *tooltip = nullptr, bool tooltip_when_disabled = false);
void muted(const LauncherTheme *t, const char *text);
// Tooltip shown at once (also over a greyed item when asked).
void tooltip_now(const char *text, bool when_disabled = false);
void tooltip_delayed(const char *text);
// The rest of a row after its check box: the folder, cut from the left
// ("(not set)" when there is none), and a right-aligned "Browse" button in
// the ID scope `id` that calls `browse` when pressed.
void folder_browse(const LauncherTheme *t, const char *dir, const char *id, const std::function<void()> &browse);

} // namespace pvsrows
