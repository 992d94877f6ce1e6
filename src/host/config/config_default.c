/* The built-in config.ini text. */
#include "host/config/config.h"

#include <stdio.h>
#include <string.h>

/* Supplies the text of a default config.ini. A template set beforehand is returned as it stands;
   otherwise the built-in text is used, and with the alternative hotkeys on, a copy of it with
   three [KeyMap] lines swapped. The built-in text is constant, so the swaps are made in a static
   buffer that is filled afresh on each such call. */
static const char kDefaultConfig[] =
    "[General]\n"
    "# Automatically save state on quit and reload on start\n"
    "Autosave = 0\n"
    "\n"
    "# Disable the SDL_Delay that happens each frame (slightly better\n"
    "# perf if your display is set to exactly 60hz)\n"
    "DisableFrameDelay = 0\n"
    "\n"
    "[Graphics]\n"
    "# Window size (Auto or WidthxHeight)\n"
    "WindowSize = Auto\n"
    "\n"
    "# Fullscreen mode (0=windowed, 1=desktop fullscreen, 2=fullscreen w/mode change)\n"
    "Fullscreen = 0\n"
    "\n"
    "# Window scale (1=100%, 2=200%, 3=300%, etc.)\n"
    "WindowScale = 3\n"
    "\n"
    "# Use the optimized SNES PPU implementation\n"
    "NewRenderer = 1\n"
    "\n"
    "# Don't keep the aspect ratio\n"
    "IgnoreAspectRatio = 0\n"
    "\n"
    "# Remove the sprite limits per scan line\n"
    "NoSpriteLimits = 1\n"
    "\n"
    "[Sound]\n"
    "EnableAudio = 1\n"
    "# 0..100; VolumeUp / VolumeDown move it in 5% steps and show a bar.\n"
    "Volume = 100\n"
    "AudioFreq = 32000\n"
    "AudioChannels = 2\n"
    "AudioSamples = 512\n"
    "\n"
    "[KeyMap]\n"
    "# This section is for system-level shortcuts (save/load state,\n"
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n"
    "# in keybinds.ini next to the executable.\n"
    "Fullscreen = Alt+Return\n"
    "Reset = Ctrl+r\n"
    "Pause = Shift+p\n"
    "PauseDimmed = p\n"
    "Turbo = Tab\n"
    "WindowBigger = Ctrl+Up\n"
    "WindowSmaller = Ctrl+Down\n"
    "VolumeUp = Keypad +\n"
    "VolumeDown = Keypad -\n"
    "DisplayPerf = f\n"
    "ToggleRenderer = r\n"
    "SaveStateMenu = F11\n"
    "Rewind = F12\n"
    "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n"
    "Save = Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10\n"
    "\n"
    "[GamepadMap]\n"
    "# Enable each player's gamepad slot. SDL_GameController-compatible\n"
    "# controllers (Xbox, PlayStation, Switch Pro, etc.) auto-detect\n"
    "# when plugged in. Set to false to force keyboard-only.\n"
    "EnableGamepad1 = true\n"
    "EnableGamepad2 = true\n"
    "\n"
    "# Default Xbox-layout mapping. Order matches kKeys_Controls:\n"
    "#   Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R\n"
    "# Edit + restart to rebind. Shoulder = L1/Lb (top), trigger = L2.\n"
    "Controls =   DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n";

static const char *g_template;
/* Must hold the whole built-in text and its terminator: snprintf would cut a longer one, losing
   the [GamepadMap] rows at its end first. */
static char g_alt_text[2112];
extern bool g_config_alt_hotkeys;

/* Keeps the pointer, not a copy, so the text must outlive later calls of config_default_text. Null
   or "" brings back the built-in text. */
void config_set_template(const char *text) { g_template = text; }

/* Swaps the first occurrence of old_line in place; buf stays as it was if there is none or the
   result would not fit in size. */
static void replace_line(char *buf, size_t size, const char *old_line, const char *new_line)
{
    char *at = strstr(buf, old_line);
    if (!at)
        return;
    size_t ol = strlen(old_line), nl = strlen(new_line), len = strlen(buf);
    if (len - ol + nl + 1 > size)
        return;
    /* The tail moves first, since a longer new line would overwrite its start. The + 1 takes the
       terminator along: for "Rewind = F12\n" to "Rewind = F8\n" (13 to 12 characters) the tail
       moves one byte left. */
    memmove(at + nl, at + ol, len - (size_t)(at - buf) - ol + 1);
    memcpy(at, new_line, nl);
}

const char *config_default_text(void)
{
    if (g_template && *g_template)
        return g_template;
    if (!g_config_alt_hotkeys)
        return kDefaultConfig;
    snprintf(g_alt_text, sizeof g_alt_text, "%s", kDefaultConfig);
    replace_line(g_alt_text, sizeof g_alt_text, "SaveStateMenu = F11\n", "SaveStateMenu = F7\n");
    replace_line(g_alt_text, sizeof g_alt_text, "Rewind = F12\n", "Rewind = F8\n");
    /* F7 and F8 now open the two overlays, so load slots 7 and 8 take F11 and F12, as default_keys
       has it. The old line must match the built-in text to the space, or the swap is silently
       skipped. */
    replace_line(g_alt_text, sizeof g_alt_text,
                 "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n",
                 "Load = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n");
    return g_alt_text;
}
