// Drawing helpers shared by the screens of the first-run setup.
#pragma once

#include <imgui.h>

#include <string>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

namespace pvs_setup {

// One frame of a screen: the model, the theme and the right edge every
// wrapped text of the modal wraps at.
struct Draw {
    LauncherModel *m;
    const LauncherTheme *t;
    float wrap_x;
};

// What a screen asks of the modal around it.
enum class Outcome { Stay, JobStarted, Closed };

inline ImVec4 vec(const float c[4])
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

void gap(float height);
void text(const float colour[4], const std::string &s);
void wrapped(const Draw &d, const float colour[4], const std::string &s);
void heading(const Draw &d, const std::string &s);
// A text link whose hover tooltip is its address.
void link(const char *label, const char *address);
// "OK" in the ok colour or "Needed" in the warn colour, aligned to the frame
// padding, followed on the same line.
void ok_needed(const Draw &d, bool ok);
// The job status line and job message, then gap 14.
void status_lines(const Draw &d);

Outcome toolchain_screen(const Draw &d);
Outcome content_screen(const Draw &d);

const char *title_or_default(const LauncherModel *m);
const char *media_word(const LauncherModel *m);
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace pvs_setup
