// One frame through a shader chain: pass sizes, pass framebuffers, texture
// and uniform bindings, and the frame-history ring.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/video/shader/shader_chain_records.h"
#include "host/video/shader/shader_gl.h"
#include "host/config/config.h"

namespace {

// Draws one input picture through a chain of shader passes into the framebuffer the caller had
// bound. shader_chain_render sizes the passes, then for each one picks a target, sets up sampling
// of the previous output, has bind_pass hand textures and uniforms to the program, and draws a
// four-vertex strip. Slot 0 of the output list is the input itself, so pass i reads slot i - 1.
// The chain's frame_count also indexes the eight-slot history ring, so history is rotated after
// the draws and before the count goes up.
constexpr size_t kVertexOffset = 0;          // the quad 0..1
// Eight floats are four two-component vertices, so this offset, 32 bytes, skips exactly the first
// coordinate set in the buffer.
constexpr size_t kFlippedOffset = 8 * sizeof(float); // texture coordinates of the last pass

struct Source {
    GLuint texture;
    int width, height;
};

// State of one pass's draw: the next texture unit and the attribute
// arrays to disable afterwards.
struct Binder {
    explicit Binder(const ShaderGl &g) : gl(g) {}
    const ShaderGl &gl;
    GLint unit = 0;
    size_t coords = kVertexOffset;
    std::vector<GLint> attribs;

    // A location below 0 means the program has no such attribute. The pointer call captures the
    // buffer bound to GL_ARRAY_BUFFER, so the chain's vertex buffer must be bound before this
    // runs.
    void attrib(GLint loc, size_t offset)
    {
        if (loc < 0)
            return;
        gl.EnableVertexAttribArray(GLuint(loc));
        gl.VertexAttribPointer(GLuint(loc), 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void *>(offset));
        attribs.push_back(loc);
    }

    void sampler(GLint loc, GLuint texture)
    {
        if (loc < 0)
            return;
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.Uniform1i(loc, unit++);
    }

    void set(const TexSet &s, const Source &src)
    {
        sampler(s.sampler, src.texture);
        if (s.input_size >= 0)
            gl.Uniform2f(s.input_size, float(src.width), float(src.height));
        if (s.texture_size >= 0)
            gl.Uniform2f(s.texture_size, float(src.width), float(src.height));
        attrib(s.tex_coord, coords);
    }
};

// The size a pass asks for on one axis, before any limit.
double wanted_size(int type, float scale, int previous, int viewport, bool last)
{
    // The result stays a double so that size_passes can compare an oversized product with its
    // limit before it is cut to an int. For example, 256 at source scale 2 gives 512.
    switch (type) {
    case SHADER_SCALE_SOURCE: return previous * double(scale);
    case SHADER_SCALE_VIEWPORT: return viewport * double(scale);
    case SHADER_SCALE_ABSOLUTE: return double(scale);
    default: return last ? viewport : previous * double(scale);
    }
}

int axis_size(double size, GLint max_size)
{
    // The limit is tested before the conversion, because a double beyond the int range has no
    // defined int value. Fractions are cut, so 76.8 becomes 76, and 0.4 becomes 0 and is then
    // raised to 1.
    int n = size >= double(max_size) ? max_size : int(size);
    return std::clamp(n, 1, int(max_size));
}

// Sizes every pass for this frame; false (with the message) when a pass
// before the last would draw into a texture larger than kShaderMaxPassSide
// on a side: such a chain would take seconds a frame.
bool size_passes(ShaderChain &c, const ShaderInput &input, int w, int h, GLint max_size)
{
    size_t n = c.passes.size() - 1;
    int prev_w = input.width, prev_h = input.height;
    for (size_t i = 1; i <= n; i++) {
        Pass &p = c.passes[i];
        bool last = i == n;
        double want_w = wanted_size(p.desc.scale_type_x, p.desc.scale_x, prev_w, w, last);
        double want_h = wanted_size(p.desc.scale_type_y, p.desc.scale_y, prev_h, h, last);
        if (!last && (want_w > kShaderMaxPassSide || want_h > kShaderMaxPassSide)) {
            std::fprintf(stderr,
                         "Shader pass %zu would render at %.0fx%.0f pixels, more than %d a side; the shader preset "
                         "is not used\n",
                         i, want_w, want_h, kShaderMaxPassSide);
            return false;
        }
        p.width = axis_size(want_w, max_size);
        p.height = axis_size(want_h, max_size);
        prev_w = p.width;
        prev_h = p.height;
    }
    return true;
}

// A pass before the last draws into its own texture, defined anew at the
// pass's size; true when framebuffer sRGB was switched on.
bool target_pass_texture(const ShaderGl &gl, const Pass &p)
{
    // With unit 0 active this binding lasts until prepare_source puts the pass's input there, so
    // the pass does not sample the texture it is drawing into.
    gl.BindTexture(GL_TEXTURE_2D, p.texture);
    if (p.desc.srgb_framebuffer)
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else if (p.desc.float_framebuffer)
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, p.width, p.height, 0, GL_RGBA, GL_FLOAT, nullptr);
    else
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.Viewport(0, 0, p.width, p.height);
    gl.BindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p.texture, 0);
    // While this is on, GL encodes linear shader output to sRGB as it is written. The return value
    // tells the caller to switch it off after the draw, before it reaches later passes.
    if (p.desc.srgb_framebuffer)
        gl.Enable(GL_FRAMEBUFFER_SRGB);
    return p.desc.srgb_framebuffer;
}

void prepare_source(const ShaderGl &gl, const Pass &p, GLuint texture, bool last)
{
    bool linear = p.desc.filter == SHADER_FILTER_LINEAR ||
                  (p.desc.filter == SHADER_FILTER_UNSET && last && g_config.linear_filtering);
    GLint wrap = GLint(gl_wrap(p.desc.wrap));
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter(linear, p.desc.mipmap_input));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (p.desc.mipmap_input)
        gl.GenerateMipmap(GL_TEXTURE_2D);
}

void bind_pass(const ShaderGl &gl, const ShaderChain &c, size_t i, const std::vector<Source> &outputs, Binder &b)
{
    const Pass &p = c.passes[i];
    gl.UseProgram(p.program);
    b.set(p.source, outputs[i - 1]);
    if (p.output_size >= 0)
        gl.Uniform2f(p.output_size, float(p.width), float(p.height));
    // A modulus of 0 leaves the count unwrapped; with 60, frame 130 reaches the shader as 10.
    if (p.frame_count >= 0)
        gl.Uniform1i(p.frame_count,
                     GLint(p.desc.frame_count_mod ? c.frame_count % uint32_t(p.desc.frame_count_mod) : c.frame_count));
    if (p.frame_direction >= 0)
        gl.Uniform1i(p.frame_direction, 1);
    b.attrib(p.lut_tex_coord, b.coords);
    b.attrib(p.vertex_coord, kVertexOffset);
    b.set(p.orig, outputs[0]);
    for (int level = 1; level <= c.history_depth; level++) {
        // Level 1 is the previous frame: at count 9 it sits in slot 8 & 7 = 0. Unsigned wraparound
        // keeps this right at count 0, where level 1 gives slot 7. Slots still empty have size 0
        // and are left unbound.
        const HistoryEntry &h = c.history[(c.frame_count - uint32_t(level)) & 7u];
        if (h.width > 0 && h.height > 0)
            b.set(p.prev[level], Source{h.texture, h.width, h.height});
    }
    for (size_t k = 0; k < c.luts.size(); k++)
        b.sampler(p.lut_samplers[k], c.luts[k].texture);
    // pass_sets counts passes from the start of the chain, passprev_sets counts back from this
    // one: in pass 3, output 2 is passprev 1 and the chain's input is passprev 3.
    for (size_t j = 1; j < i; j++)
        b.set(p.pass_sets[j], outputs[j]);
    for (size_t j = 0; j < i; j++)
        b.set(p.passprev_sets[i - j], outputs[j]);
    for (size_t k = 0; k < c.params.size(); k++)
        if (p.param_uniforms[k] >= 0)
            gl.Uniform1f(p.param_uniforms[k], c.params[k].value);
}

// Keeps the input as history and hands back the oldest entry, which the
// caller uploads the next frame into.
void rotate_history(ShaderChain &c, ShaderInput *input)
{
    if (c.history_depth <= 0)
        return;
    // At count 5 with depth 2 the input goes to slot 5 and slot 3 is handed out. Frame 6 will read
    // slots 5 and 4, so nothing it needs is overwritten.
    c.history[c.frame_count & 7u] = HistoryEntry{input->texture, input->width, input->height};
    HistoryEntry &oldest = c.history[(c.frame_count - uint32_t(c.history_depth)) & 7u];
    input->texture = oldest.texture;
    input->width = oldest.width;
    input->height = oldest.height;
    // Emptying the slot leaves the texture with one holder, the caller.
    oldest = HistoryEntry{};
}

} // namespace

extern "C" int shader_chain_render(ShaderChain *c, ShaderInput *input, int x, int y, int w, int h)
{
    const ShaderGl *glp = shader_gl();
    if (!c || !input || !glp)
        return 0;
    const ShaderGl &gl = *glp;
    GLint entry_fb = 0, max_size = 4096;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // Sizing comes before any binding changes, so a refusal leaves the GL bindings, the input and
    // the frame count as they were.
    if (!size_passes(*c, *input, w, h, max_size))
        return 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &entry_fb);
    gl.BindBuffer(GL_ARRAY_BUFFER, c->vbo);

    size_t n = c->passes.size() - 1;
    std::vector<Source> outputs(n + 1);
    outputs[0] = Source{input->texture, input->width, input->height};
    for (size_t i = 1; i <= n; i++) {
        Pass &p = c->passes[i];
        bool last = i == n;
        bool srgb = false;
        if (!last) {
            srgb = target_pass_texture(gl, p);
        } else {
            gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(entry_fb));
            gl.Viewport(x, y, w, h);
        }
        prepare_source(gl, p, outputs[i - 1].texture, last);
        Binder b(gl);
        b.coords = last ? kFlippedOffset : kVertexOffset;
        bind_pass(gl, *c, i, outputs, b);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Arrays left enabled would still be in force for the next pass, whose program may use
        // other locations.
        for (GLint loc : b.attribs)
            gl.DisableVertexAttribArray(GLuint(loc));
        if (srgb)
            gl.Disable(GL_FRAMEBUFFER_SRGB);
        // target_pass_texture and the final unbind work on the active unit, which the samplers
        // have moved.
        gl.ActiveTexture(GL_TEXTURE0);
        outputs[i] = Source{p.texture, p.width, p.height};
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(entry_fb));
    gl.UseProgram(0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (!c->first_frame_checked) {
        c->first_frame_checked = true;
        for (GLenum e; (e = gl.GetError()) != GL_NO_ERROR;)
            std::fprintf(stderr, "[shader] GL error 0x%04x after the first frame\n", unsigned(e));
    }
    rotate_history(*c, input);
    c->frame_count++;
    return 1;
}
