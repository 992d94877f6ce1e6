/* Host input entry points the script runner calls. */
#ifndef ORVANE_HOST_SCRIPT_PENDING_CONFIG_H
#define ORVANE_HOST_SCRIPT_PENDING_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs a [KeyMap] command as a key press (pressed 1) or release (0). */
void input_hotkey_command(int command, int pressed);
/* The desktop's console reset with its after-reset steps. */
void desktop_console_reset(void);

#ifdef __cplusplus
}
#endif
#endif
