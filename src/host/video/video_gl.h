/* OpenGL back end extras: the context request made before the window exists
 * and the hook point of the shader presets. */
#ifndef ORVANE_HOST_VIDEO_GL_H
#define ORVANE_HOST_VIDEO_GL_H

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

#ifdef __cplusplus
}
#endif
#endif
