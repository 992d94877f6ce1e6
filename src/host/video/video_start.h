/* Installing the back end of the renderer in effect and starting it on the
 * game's window, with Auto going on to the next renderer when one does not
 * start.
 *
 * Auto's order: the renderer in effect first (OutputMethod's, the title's
 * default, a shader's or the one the launcher put in effect), then the
 * entries of the renderer list that stand for a back end of their own, in
 * the list's order: "auto", the SDL renderer of SDL's choice (SDL goes
 * through its own drivers, within SDL_RENDER_DRIVER when the environment
 * names some), and "opengl" when the list offers it. A renderer the user's
 * Renderer setting names gets no second choice: the start ends when it does
 * not start. */
#ifndef ORVANE_HOST_VIDEO_START_H
#define ORVANE_HOST_VIDEO_START_H

#include <stdint.h>

#include <SDL3/SDL_video.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the game's window is made (its back end adds its own flags). */
typedef struct VideoWindowSpec {
    const char *title;
    int width, height;
    uint64_t flags;
} VideoWindowSpec;

/* Installs the back end of [Graphics] Renderer / OutputMethod as they are in
 * effect (OpenGL for OutputMethod 2, else the SDL renderer) and returns the
 * window flags it needs: SDL_WINDOW_OPENGL, after the context request. */
uint64_t video_install_backend(void);

/* Makes a window by spec, with the borderless hit test; null (logged) when
 * SDL cannot. */
SDL_Window *video_create_window(const VideoWindowSpec *spec);

/* Starts the installed back end on *window. When it does not start and
 * `named` is 0 (the user's Renderer setting does not name the renderer in
 * effect), each further renderer of Auto's order is installed and started on
 * a new window made by `spec` (the old one is destroyed, *window is the new
 * one), each refusal logged on standard error. Returns 1 once one starts;
 * 0 when none does, with SDL's error set to the last reason and
 * [Graphics] Renderer naming the renderer that failed last ("auto" when Auto
 * went on). */
int video_start_backend(SDL_Window **window, const VideoWindowSpec *spec, int named);

#ifdef __cplusplus
}
#endif
#endif
