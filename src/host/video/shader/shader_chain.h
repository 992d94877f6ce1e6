/* Shader chains on the OpenGL output: a ".glsl" shader or a ".glslp" preset
 * of up to 20 passes loaded into GL objects, one frame rendered through
 * them, and everything freed again. Needs the OpenGL context current. */
#ifndef ORVANE_HOST_VIDEO_SHADER_CHAIN_H
#define ORVANE_HOST_VIDEO_SHADER_CHAIN_H

#include "host/video/video_gl.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ShaderChain ShaderChain;

/* Null on any failure, with its message on standard error. */
ShaderChain *shader_chain_load(const char *path);
/* Renders input through every pass, the last one into the framebuffer bound
 * on entry at the viewport (x, y, w, h), bottom-left origin. With frame
 * history the input may afterwards name another texture, possibly one of
 * size 0 by 0 whose storage the caller defines anew. Returns 0, having drawn
 * nothing (and said why), when a pass before the last would be larger than
 * 8192 pixels a side at this size: the chain is then of no use. */
int shader_chain_render(ShaderChain *chain, ShaderInput *input, int x, int y, int w, int h);
void shader_chain_free(ShaderChain *chain);

/* The chain as the OpenGL back end's preset operations. */
extern const VideoShaderPresetOps shader_chain_preset_ops;

#ifdef __cplusplus
}
#endif
#endif
