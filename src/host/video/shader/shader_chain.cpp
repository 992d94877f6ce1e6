// Shader chain in OpenGL: programs, pass framebuffers, lookup textures,
// parameters and the frame-history ring.
#include "host/video/shader/shader_chain.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <stb/stb_image.h>

#include "host/video/shader/shader_chain_records.h"
#include "host/video/shader/shader_gl.h"
#include "host/video/shader/shader_preset.h"
#include "host/video/video_settings.h"

namespace fs = std::filesystem;

namespace {

std::string beside_preset(const ShaderChain &c, const std::string &file)
{
    return c.folder.empty() ? file : (fs::path(c.folder) / file).string();
}

void report_log(bool ok, const std::string &log, const char *fmt_ok_word, const std::string &what,
                const std::string &file)
{
    if (!ok || !log.empty())
        std::fprintf(stderr, "%s %s in file '%s':\n%s\n", ok ? "While" : fmt_ok_word, what.c_str(), file.c_str(),
                     log.c_str());
}

bool compile_stage(const ShaderGl &gl, GLuint program, GLenum kind, const std::string &source,
                   const std::string &file)
{
    std::string version, rest;
    shader_split_version(source, version, rest);
    const char *defines =
        kind == GL_VERTEX_SHADER ? "#define VERTEX\n#define PARAMETER_UNIFORM\n" : "#define FRAGMENT\n#define PARAMETER_UNIFORM\n";
    const char *parts[3] = {version.c_str(), defines, rest.c_str()};
    GLuint stage = gl.CreateShader(kind);
    gl.ShaderSource(stage, 3, parts, nullptr);
    gl.CompileShader(stage);
    GLint ok = 0;
    gl.GetShaderiv(stage, GL_COMPILE_STATUS, &ok);
    char log[256] = {};
    gl.GetShaderInfoLog(stage, sizeof log - 1, nullptr, log);
    report_log(ok, log, "Error", std::string("compiling ") + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader",
               file);
    if (ok)
        gl.AttachShader(program, stage);
    gl.DeleteShader(stage);
    return ok != 0;
}

bool build_pass(const ShaderGl &gl, ShaderChain &c, Pass &p, int index)
{
    if (p.desc.file.empty()) {
        std::fprintf(stderr, "shader%d attribute missing\n", index - 1);
        return false;
    }
    std::string file = beside_preset(c, p.desc.file);
    std::string source;
    shader_preprocess(file, source, c.params);
    if (source.empty()) {
        std::fprintf(stderr, "Couldn't read shader in file '%s'\n", file.c_str());
        return false;
    }
    p.program = gl.CreateProgram();
    if (!compile_stage(gl, p.program, GL_VERTEX_SHADER, source, file) ||
        !compile_stage(gl, p.program, GL_FRAGMENT_SHADER, source, file))
        return false;
    gl.LinkProgram(p.program);
    GLint ok = 0;
    gl.GetProgramiv(p.program, GL_LINK_STATUS, &ok);
    char log[256] = {};
    gl.GetProgramInfoLog(p.program, sizeof log - 1, nullptr, log);
    report_log(ok, log, "Error", "linking shader", file);
    if (!ok)
        return false;
    gl.GenFramebuffers(1, &p.framebuffer);
    gl.GenTextures(1, &p.texture);
    return true;
}

// A lookup picture decoded, when it is a regular file of at most
// kShaderMaxPictureBytes whose header declares at most kShaderMaxPassSide
// pixels a side, and no more than the preset's pictures have left of
// kShaderMaxPresetPixels (*taken counts them); both checked before
// decoding: a small file may declare a picture of gigabytes. Null otherwise,
// said on standard error.
stbi_uc *load_picture(const std::string &path, int *w, int *h, int *n, uint64_t *taken)
{
    std::string bytes, why;
    stbi_uc *pixels = nullptr;
    if (shader_read_file(path, kShaderMaxPictureBytes, bytes, why)) {
        const stbi_uc *data = reinterpret_cast<const stbi_uc *>(bytes.data());
        if (!stbi_info_from_memory(data, int(bytes.size()), w, h, n))
            why = std::string("it is not a picture this build reads (") + stbi_failure_reason() + ")";
        else if (*w > kShaderMaxPassSide || *h > kShaderMaxPassSide)
            why = "it is " + std::to_string(*w) + " x " + std::to_string(*h) + " pixels, more than " +
                  std::to_string(kShaderMaxPassSide) + " a side";
        else if (*taken + uint64_t(*w) * uint64_t(*h) > kShaderMaxPresetPixels)
            why = "it is " + std::to_string(*w) + " x " + std::to_string(*h) + " pixels, and with it the preset's "
                  "pictures would come to " + std::to_string(*taken + uint64_t(*w) * uint64_t(*h)) +
                  " pixels, more than they may have together (at most " + std::to_string(kShaderMaxPresetPixels) + ")";
        else if (!(pixels = stbi_load_from_memory(data, int(bytes.size()), w, h, n, 0)))
            why = std::string("it cannot be decoded (") + stbi_failure_reason() + ")";
    }
    if (!pixels)
        std::fprintf(stderr, "Unable to read PNG '%s': %s\n", path.c_str(), why.c_str());
    else
        *taken += uint64_t(*w) * uint64_t(*h);
    return pixels;
}

void build_lut(const ShaderGl &gl, ShaderChain &c, Lut &l)
{
    gl.GenTextures(1, &l.texture);
    gl.BindTexture(GL_TEXTURE_2D, l.texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(gl_wrap(l.desc.wrap)));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(gl_wrap(l.desc.wrap)));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, l.desc.linear ? GL_LINEAR : GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter(l.desc.linear, l.desc.mipmap));
    if (l.desc.file.empty())
        return;
    std::string path = beside_preset(c, l.desc.file);
    int w = 0, h = 0, n = 0;
    stbi_uc *pixels = load_picture(path, &w, &h, &n, &c.picture_pixels);
    if (!pixels)
        return;
    // One- and two-channel pictures keep their channels and read back as
    // grey (with alpha) through a swizzle.
    GLint internal = GL_RGBA;
    GLenum format = n == 4 ? GL_RGBA : n == 3 ? GL_RGB : n == 2 ? GL_RG : GL_RED;
    if (n < 3) {
        internal = n == 2 ? GL_RG8 : GL_R8;
        GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, n == 2 ? GL_GREEN : GL_ONE};
        gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    stbi_image_free(pixels);
    if (l.desc.mipmap)
        gl.GenerateMipmap(GL_TEXTURE_2D);
}

TexSet lookup_set(const ShaderGl &gl, GLuint program, const std::string &prefix)
{
    TexSet s;
    s.sampler = gl.GetUniformLocation(program, (prefix + "Texture").c_str());
    s.input_size = gl.GetUniformLocation(program, (prefix + "InputSize").c_str());
    s.texture_size = gl.GetUniformLocation(program, (prefix + "TextureSize").c_str());
    s.tex_coord = gl.GetAttribLocation(program, (prefix + "TexCoord").c_str());
    return s;
}

// Looks up every location of a pass and sets its projection; returns the
// deepest history level it samples.
int lookup_pass(const ShaderGl &gl, ShaderChain &c, Pass &p)
{
    static const float mvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    size_t n = c.passes.size() - 1;
    GLuint prog = p.program;
    p.source = lookup_set(gl, prog, "");
    p.orig = lookup_set(gl, prog, "Orig");
    int depth = 0;
    for (int level = 1; level <= kMaxHistoryLevel; level++) {
        p.prev[level] = lookup_set(gl, prog, level == 1 ? "Prev" : "Prev" + std::to_string(level - 1));
        if (p.prev[level].sampler != -1)
            depth = level;
    }
    for (size_t j = 0; j < n; j++)
        p.pass_sets.push_back(lookup_set(gl, prog, "Pass" + std::to_string(j)));
    for (size_t j = 0; j <= n; j++)
        p.passprev_sets.push_back(lookup_set(gl, prog, "PassPrev" + std::to_string(j)));
    p.output_size = gl.GetUniformLocation(prog, "OutputSize");
    p.frame_count = gl.GetUniformLocation(prog, "FrameCount");
    p.frame_direction = gl.GetUniformLocation(prog, "FrameDirection");
    p.lut_tex_coord = gl.GetAttribLocation(prog, "LUTTexCoord");
    p.vertex_coord = gl.GetAttribLocation(prog, "VertexCoord");
    p.mvp = gl.GetUniformLocation(prog, "MVPMatrix");
    for (const Lut &l : c.luts)
        p.lut_samplers.push_back(gl.GetUniformLocation(prog, l.desc.name.c_str()));
    for (const ShaderParameter &par : c.params)
        p.param_uniforms.push_back(gl.GetUniformLocation(prog, par.name.c_str()));
    if (p.mvp != -1) {
        gl.UseProgram(prog);
        gl.UniformMatrix4fv(p.mvp, 1, GL_FALSE, mvp);
        gl.UseProgram(0);
    }
    return depth;
}

void report_gl_errors(const ShaderGl &gl, const char *when)
{
    for (GLenum e; (e = gl.GetError()) != GL_NO_ERROR;)
        std::fprintf(stderr, "[shader] GL error 0x%04x %s\n", unsigned(e), when);
}

// A one-pass shader ends in ".glsl" in any letter case; anything else is
// read as a preset.
bool is_single_pass(const std::string &path)
{
    static const char kExt[] = ".glsl";
    size_t n = path.size(), e = sizeof kExt - 1;
    if (n < e)
        return false;
    for (size_t i = 0; i < e; i++)
        if (std::tolower((unsigned char)path[n - e + i]) != kExt[i])
            return false;
    return true;
}

bool load_chain(const ShaderGl &gl, ShaderChain &c, const std::string &path)
{
    ShaderPresetDesc desc;
    if (is_single_pass(path))
        shader_single_pass(path, desc);
    else
        shader_read_preset(path, desc);
    if (desc.passes.empty()) {
        std::fprintf(stderr, "Unable to read file '%s': %s\n", path.c_str(),
                     desc.refusal.empty() ? "it could not be read" : desc.refusal.c_str());
        return false;
    }
    c.folder = desc.folder;
    c.params = desc.parameters;
    c.passes.resize(desc.passes.size() + 1);
    for (size_t i = 1; i < c.passes.size(); i++) {
        c.passes[i].desc = desc.passes[i - 1];
        if (!build_pass(gl, c, c.passes[i], int(i)))
            return false;
    }
    for (const ShaderLutDesc &d : desc.textures) {
        c.luts.push_back(Lut{d, 0});
        build_lut(gl, c, c.luts.back());
    }
    shader_clamp_parameters(c.params);
    for (size_t i = 1; i < c.passes.size(); i++)
        c.history_depth = std::max(c.history_depth, lookup_pass(gl, c, c.passes[i]));
    for (int e = kShaderHistory - c.history_depth; e < kShaderHistory; e++)
        gl.GenTextures(1, &c.history[e].texture);
    static const float quads[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};
    gl.GenBuffers(1, &c.vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, c.vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quads, quads, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    report_gl_errors(gl, "after loading the shader chain");
    return true;
}

} // namespace

extern "C" ShaderChain *shader_chain_load(const char *path)
{
    const ShaderGl *gl = shader_gl();
    if (!gl || !path)
        return nullptr;
    auto *c = new (std::nothrow) ShaderChain;
    if (!c)
        return nullptr;
    try {
        if (load_chain(*gl, *c, shader_find_file(path)))
            return c;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Unable to load shader '%s': %s\n", path, e.what());
    }
    shader_chain_free(c);
    return nullptr;
}

extern "C" void shader_chain_free(ShaderChain *c)
{
    const ShaderGl *gl = shader_gl();
    if (!c)
        return;
    if (gl) {
        for (Pass &p : c->passes) {
            if (p.program)
                gl->DeleteProgram(p.program);
            if (p.texture)
                gl->DeleteTextures(1, &p.texture);
            if (p.framebuffer)
                gl->DeleteFramebuffers(1, &p.framebuffer);
        }
        for (Lut &l : c->luts)
            if (l.texture)
                gl->DeleteTextures(1, &l.texture);
        for (HistoryEntry &h : c->history)
            if (h.texture)
                gl->DeleteTextures(1, &h.texture);
        if (c->vbo)
            gl->DeleteBuffers(1, &c->vbo);
    }
    delete c;
}

static void *preset_load(const char *path)
{
    return shader_chain_load(path);
}

static void preset_free(void *chain)
{
    shader_chain_free(static_cast<ShaderChain *>(chain));
}

static int preset_draw(void *chain, ShaderInput *input, int x, int y, int w, int h)
{
    return shader_chain_render(static_cast<ShaderChain *>(chain), input, x, y, w, h);
}

extern "C" const VideoShaderPresetOps shader_chain_preset_ops = {preset_load, preset_free, preset_draw};
