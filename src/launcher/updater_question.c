/* The updater's question and its warning, as native message boxes. */
#include "launcher/updater.h"

#include <stdio.h>

#include "platform/sdl/dialogs.h"
#include "platform/sdl/question_box.h"

/* Returns 1 for the Yes answer alone; another result from the box counts as a refusal, and the
   start-up check then returns without updating. */
int updater_ask(const char *latest, const char *installed)
{
    char text[1536];
    /* snprintf cuts the text to the buffer and terminates it, so long version names shorten the
       message instead of overrunning it. */
    snprintf(text, sizeof text,
             "Quorvex Recomp %s is available (you have %s).\n\n"
             "Update now? The game closes, the update is downloaded and installed, and the setup window opens "
             "to rebuild the game.\n\n"
             "Your in-game saves, save states and settings are kept, and a copy of your saves is made first in "
             "the save-backups folder.\n\n"
             "You can turn this check off on the launcher's main screen (\"Check for updates on start\", next to "
             "\"Skip launcher on boot\").",
             latest ? latest : "", installed ? installed : "");
    return platform_question_box("Quorvex Recomp - update available", text) == kPlatformAnswer_Yes;
}

void updater_warn_failed(const char *reason)
{
    char text[1024];
    /* The format adds the full stop, so reason should come without one. The start-up check passes
       at most 511 characters, which fit here with the fixed text. */
    snprintf(text, sizeof text,
             "The update failed: %s.\n\nThe steps are in update.log in the game's folder.",
             reason ? reason : "");
    platform_message_box(kPlatformBox_Warning, "Quorvex Recomp", text);
}

void updater_warn_not_started(void)
{
    /* The start-up check returns after this warning, so the game start goes on. */
    platform_message_box(kPlatformBox_Warning, "Quorvex Recomp",
                         "The updater could not be started. The game will run as is.");
}
