/* Replaced when the host input unit lands: commands and resets do nothing. */
#include "host/script/pending_config.h"

void input_hotkey_command(int command, int pressed)
{
    (void)command;
    (void)pressed;
}

void desktop_console_reset(void) {}
