// The records of a loaded shader chain, shared by loading and rendering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL3/SDL_opengl.h>

#include "host/video/shader/shader_chain.h"
#include "host/video/shader/shader_preset.h"

constexpr int kShaderHistory = 8;
// Largest texture side of a pass before the last: twice a 4K viewport fits;
// more is a preset asking for far more than any picture needs.
constexpr int kShaderMaxPassSide = 8192;
// The largest lookup picture file read (a PNG of 8192 x 8192 pixels is
// rarely above a few tens of megabytes).
constexpr size_t kShaderMaxPictureBytes = size_t(64) << 20;
// The pixels of all of a preset's lookup pictures together: one picture of
// the largest side. Each is decoded and kept by the driver (with its
// mipmaps a third more), so ten of the largest would take gigabytes.
constexpr uint64_t kShaderMaxPresetPixels = uint64_t(kShaderMaxPassSide) * kShaderMaxPassSide;
constexpr int kMaxHistoryLevel = 7;

// Locations of one texture set: P + "Texture", "InputSize", "TextureSize"
// and the attribute P + "TexCoord".
struct TexSet {
    GLint sampler = -1, input_size = -1, texture_size = -1, tex_coord = -1;
};

struct Pass {
    ShaderPassDesc desc;
    GLuint program = 0, framebuffer = 0, texture = 0;
    int width = 0, height = 0;
    TexSet source, orig;
    TexSet prev[kMaxHistoryLevel + 1]; // levels 1..7
    std::vector<TexSet> pass_sets;     // "Pass" + j, j = 0..N-1
    std::vector<TexSet> passprev_sets; // "PassPrev" + j, j = 0..N
    GLint output_size = -1, frame_count = -1, frame_direction = -1;
    GLint lut_tex_coord = -1, vertex_coord = -1, mvp = -1;
    std::vector<GLint> lut_samplers, param_uniforms;
};

struct Lut {
    ShaderLutDesc desc;
    GLuint texture = 0;
};

struct HistoryEntry {
    GLuint texture = 0;
    int width = 0, height = 0;
};

inline GLenum gl_wrap(int wrap)
{
    return wrap == SHADER_WRAP_REPEAT ? GL_REPEAT : wrap == SHADER_WRAP_EDGE ? GL_CLAMP_TO_EDGE : GL_CLAMP_TO_BORDER;
}

inline GLint min_filter(bool linear, bool mipmap)
{
    if (mipmap)
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR : GL_NEAREST;
}

struct ShaderChain {
    std::string folder;
    std::vector<Pass> passes; // index 0 unused: the input is pass 0
    std::vector<Lut> luts;
    std::vector<ShaderParameter> params;
    GLuint vbo = 0;
    uint32_t frame_count = 0;
    int history_depth = 0;
    uint64_t picture_pixels = 0; // of the lookup pictures taken so far
    HistoryEntry history[kShaderHistory];
    bool first_frame_checked = false;
};

