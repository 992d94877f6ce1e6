/* The back end's start on the game's window, and Auto's next renderer when
 * one does not start. */
#include "host/video/video_start.h"

#include <stdio.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "host/config/config.h"
#include "host/config/config_text.h"
#include "host/crash/host_log.h"
#include "host/video/video_gl.h"
#include "host/video/video_output.h"

uint64_t video_install_backend(void)
{
    if (g_config.output_method == 2) {
        video_gl_request_context();
        video_gl_set_vsync_override(video_vsync_mode());
        video_install_ops(&video_gl_ops);
        return SDL_WINDOW_OPENGL;
    }
    video_install_ops(&video_sdl_ops);
    return 0;
}

static int backend_init(SDL_Window *window)
{
    const VideoOutputOps *ops = video_ops();
    video_set_window(window);
    return ops && ops->init && ops->init(window);
}

/* Whether the list entry is the renderer in effect: "auto" stands for the
 * SDL renderer of SDL's choice, "opengl" for the OpenGL back end. */
static int in_effect(const char *name)
{
    if (strcmp(name, "opengl") == 0)
        return g_config.output_method == 2;
    return g_config.output_method == 0 && config_same_renderer(g_config.renderer, "auto");
}

/* Puts the candidate in effect without touching what config.ini keeps (the
 * user's own lines stay what the rewrite writes). SDL's choice is SDL's own:
 * no driver named by an earlier choice is left in the render-driver hint. */
static uint64_t install_candidate(const char *name)
{
    text_copy(g_config.renderer, sizeof g_config.renderer, name);
    g_config.output_method = strcmp(name, "opengl") == 0 ? 2 : 0;
    if (strcmp(name, "auto") == 0)
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    return video_install_backend();
}

SDL_Window *video_create_window(const VideoWindowSpec *spec)
{
    SDL_Window *w = SDL_CreateWindow(spec->title, spec->width, spec->height, (SDL_WindowFlags)spec->flags);
    if (!w)
        crash_host_log("SDL_CreateWindow FAILED: %s", SDL_GetError());
    /* An OpenGL window holds the library itself now; any other lets it go.
     * Unloading sets no error, so SDL's reason stays for the caller. */
    video_gl_library_release();
    if (!w)
        return NULL;
    SDL_SetWindowHitTest(w, video_hit_test, NULL);
    crash_host_log("window created: %dx%d flags=0x%x", spec->width, spec->height, (unsigned)spec->flags);
    return w;
}

/* A new window for the candidate: its back end may need other flags. */
static SDL_Window *new_window(SDL_Window *old, const VideoWindowSpec *spec, uint64_t backend_flags)
{
    if (old)
        SDL_DestroyWindow(old);
    VideoWindowSpec own = *spec;
    own.flags = (spec->flags & ~(uint64_t)SDL_WINDOW_OPENGL) | backend_flags;
    return video_create_window(&own);
}

/* Whether the list entry stands for a back end of its own: Auto's order
 * goes through these. */
static int own_backend(const char *name)
{
    return strcmp(name, "auto") == 0 || strcmp(name, "opengl") == 0;
}

int video_start_backend(SDL_Window **window, const VideoWindowSpec *spec, int named)
{
    if (backend_init(*window))
        return 1;
    if (named)
        return 0;
    /* The renderer in effect failed first; install_candidate changes what
     * is in effect, so it is taken before the first one. */
    const char *first = in_effect("auto") ? "auto" : in_effect("opengl") ? "opengl" : "";
    char failed[32], why[512];
    text_copy(failed, sizeof failed, first[0] ? first : g_config.renderer);
    for (int i = 0; i < video_renderer_count(); i++) {
        const char *next = video_renderer_entry(i)->name;
        if (!own_backend(next) || strcmp(next, first) == 0)
            continue;
        text_copy(why, sizeof why, SDL_GetError());
        crash_host_log("renderer %s did not start for the game's window (%s); Auto goes on to %s",
                       video_renderer_label(failed), why, video_renderer_label(next));
        text_copy(failed, sizeof failed, next);
        *window = new_window(*window, spec, install_candidate(next));
        if (*window && backend_init(*window))
            return 1;
    }
    text_copy(why, sizeof why, SDL_GetError());
    text_copy(g_config.renderer, sizeof g_config.renderer, "auto");
    SDL_SetError("%s", why);
    return 0;
}
