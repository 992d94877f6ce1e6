/* OpenGL back end extras: the context request made before the window exists
 * and the hook point of the shader presets. */
#ifndef ORVANE_HOST_VIDEO_GL_H
#define ORVANE_HOST_VIDEO_GL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The frame texture the back end uploads into, with its size. A preset may
 * hand back another texture (frame history); a size of 0 by 0 means its
 * storage must be defined again before the next upload. */
typedef struct ShaderInput {
    uint32_t texture;
    int width, height;
} ShaderInput;

/* What the back end asks of the shader presets. `draw` renders the frame
 * texture into the rectangle (bottom-left origin) of the window's framebuffer
 * with the preset's vertex array bound; the back end cleared it and swaps it. */
typedef struct VideoShaderPresetOps {
    void *(*load)(const char *path);
    void (*free)(void *preset);
    /* 0 when the preset drew nothing and is of no use: the back end frees it
     * and presents without it until the configured shader changes. */
    int (*draw)(void *preset, ShaderInput *input, int x, int y, int w, int h);
} VideoShaderPresetOps;

void video_gl_set_preset_ops(const VideoShaderPresetOps *ops);
/* Shows the frame presented last again, dimmed by black of alpha
 * VIDEO_PAUSE_DIM_ALPHA over the whole window (the PauseDimmed picture). */
void video_gl_present_dimmed(void);
/* Asks SDL for an OpenGL 3.3 core context; call before creating the window. */
int video_gl_request_context(void);
/* Whether the back end can start on this machine, tried as it starts: a
 * hidden window with the same context request, and a context on it that
 * answers version 3.3 or later. Needs SDL video started. On 0, why holds
 * the reason (SDL's error or the version found). The context request, the
 * current context and its window are as they were before the call. */
int video_gl_probe(char *why, size_t why_size);
/* A game start keeps the OpenGL library loaded from its renderer probe until
 * its own window exists: SDL unloads the library with its last OpenGL window,
 * and loading it again (Mesa's driver, with LLVM) cost a start about as much
 * as the probe did. The hold needs SDL video started; the release is safe to
 * call at any time, and more than once. */
void video_gl_library_hold(void);
void video_gl_library_release(void);

#ifdef __cplusplus
}
#endif
#endif
