// Shared pieces of the mode, sign-in and lobby browser pages: theme colours,
// texts drawn as text (never as formats) and recorded for the tests, the
// provider's sign-in answers, and the process-wide state of the pages.
#pragma once

#include "launcher/netplay/netplay_ui.h"
#include "launcher/ui/theme.h"

#include <imgui.h>

#include <string>

namespace pvs_browser {

extern const char kConnecting[];

// The theme argument, else the frame loop's current one.
const LauncherTheme &theme_of(const LauncherTheme *theme);
ImVec4 vec(const float c[4]);

// A text in a theme colour, recorded as a drawn control.
void text(const float colour[4], const std::string &s);
// The same, wrapped at wrap_width from the cursor.
void text_wrapped(const float colour[4], const std::string &s, float wrap_width);
// The text with its emoji clusters swapped for the colour glyphs.
std::string emoji(const std::string &s);

// The provider while netplay is offered, else null.
const NetplayProvider *provider(const LauncherModel *m);
// Sign-in needs slots 90, 91 and 92 and slot 90 answering yes.
bool sign_in_offered(const NetplayProvider *np);
// Slot 92's answer (0 when absent).
int sign_in_state(const NetplayProvider *np);
// The signed-in account's name; empty when not signed in.
std::string signed_in_name(const LauncherModel *m);
void set_status(LauncherModel *m, const std::string &s);
// Online mode with a fresh connect on page 3.
void enter_online(LauncherModel *m);

// Process-wide state of the pages.
struct ProcessState {
    bool browser_opened = false;      // the first browser draw ran
    double saved_sign_in_since = -1;  // first mode-page frame in the checking state
    double sign_in_wait_since = -1;   // first sign-in-page frame in the waiting state
};
ProcessState &process_state();

} // namespace pvs_browser
