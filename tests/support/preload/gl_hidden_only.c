/* Test-only preload library: an OpenGL driver that makes contexts for
 * hidden windows only. SDL_GL_CreateContext for a window on screen fails
 * with the driver's kind of reason, so the renderer list's OpenGL check (a
 * hidden window of its own) finds OpenGL usable while the game's window
 * gets no context: a renderer offered on this machine that still does not
 * start for the game's window. */
#include <dlfcn.h>
#include <stddef.h>

#include <SDL3/SDL.h>

typedef SDL_GLContext (*CreateContextFn)(SDL_Window *window);

SDL_GLContext SDL_GL_CreateContext(SDL_Window *window)
{
    static CreateContextFn next;
    if (!next)
        next = (CreateContextFn)dlsym(RTLD_NEXT, "SDL_GL_CreateContext");
    if (window && !(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN)) {
        SDL_SetError("GLXBadFBConfig: no context for a window on screen");
        return NULL;
    }
    return next ? next(window) : NULL;
}
