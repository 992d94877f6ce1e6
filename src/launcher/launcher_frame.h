/* What the frame loop keeps for the pages while it runs: the images it
 * loaded, the theme and whether a gamepad button was pressed yet. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_FRAME_H
#define ORVANE_LAUNCHER_LAUNCHER_FRAME_H

#include <stdbool.h>
#include <stddef.h>

#include "launcher/launcher_theme.h"
#include "launcher/launcher_window.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PvsLauncherTextures {
    LauncherTexture boxart;
    LauncherTexture pad;
    LauncherTexture pad_alt;
    LauncherTexture pad_alt2;
    LauncherTexture brand;
    LauncherTexture wordmark;
    LauncherTexture carts[5];      /* empty, red, blue, yellow, green */
    LauncherTexture tpak_empty;
    LauncherTexture verdicts[4];   /* ok, warn, bad, none */
    LauncherTexture memcard;
} PvsLauncherTextures;

/* The images of the running frame loop (all empty outside it). */
const PvsLauncherTextures *pvs_launcher_textures(void);
/* The theme of the running frame loop, null outside it. */
const LauncherTheme *pvs_backend_theme(void);
/* A gamepad button was pressed since the frame loop started. */
bool pvs_gamepad_input_seen(void);

#ifdef __cplusplus
}
#endif
#endif
