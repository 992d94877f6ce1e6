// Fetches the shader chain's OpenGL entry points through SDL.
#include "host/video/shader/shader_gl.h"

#include <SDL3/SDL.h>

const ShaderGl *shader_gl()
{
    static ShaderGl gl;
    static int state = 0; // 0 not tried, 1 loaded, -1 missing
    if (state == 0) {
        bool ok = true;
#define SHADER_GL_LOAD(type, field, name)                                            \
    gl.field = reinterpret_cast<type>(SDL_GL_GetProcAddress(name));                  \
    ok = ok && gl.field != nullptr;
        SHADER_GL_FUNCS(SHADER_GL_LOAD)
#undef SHADER_GL_LOAD
        state = ok ? 1 : -1;
    }
    return state == 1 ? &gl : nullptr;
}
