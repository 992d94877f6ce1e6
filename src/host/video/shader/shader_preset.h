// Shader presets as text: the ".glslp" reader and the GLSL source
// preprocessor (#include, #pragma parameter). No OpenGL here: the chain
// turns a description into GL objects.
#pragma once

#include <string>
#include <vector>

enum ShaderScaleType { SHADER_SCALE_UNSET = 0, SHADER_SCALE_SOURCE, SHADER_SCALE_VIEWPORT, SHADER_SCALE_ABSOLUTE };
enum ShaderFilter { SHADER_FILTER_UNSET = 0, SHADER_FILTER_NEAREST, SHADER_FILTER_LINEAR };
// Wrap modes by their GL names' meaning; the chain maps them to GL values.
enum ShaderWrap { SHADER_WRAP_BORDER = 0, SHADER_WRAP_REPEAT, SHADER_WRAP_EDGE };

struct ShaderPassDesc {
    std::string file; // as written in the preset
    int scale_type_x = SHADER_SCALE_UNSET;
    int scale_type_y = SHADER_SCALE_UNSET;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    int filter = SHADER_FILTER_UNSET;
    int wrap = SHADER_WRAP_BORDER;
    bool mipmap_input = false;
    bool float_framebuffer = false;
    bool srgb_framebuffer = false;
    int frame_count_mod = 0;
};

struct ShaderLutDesc {
    std::string name;
    std::string file;
    int wrap = SHADER_WRAP_BORDER;
    bool linear = false;
    bool mipmap = false;
};

struct ShaderParameter {
    std::string name;
    bool set_by_preset = false;
    float value = 0.0f, minimum = 0.0f, maximum = 0.0f;
};

struct ShaderPresetDesc {
    std::string folder; // passes and textures are relative to it
    std::vector<ShaderPassDesc> passes;
    std::vector<ShaderLutDesc> textures;
    std::vector<ShaderParameter> parameters;
    std::string refusal; // why the preset gives no passes, in words ("" when not known)
};

constexpr int kShaderMaxPasses = 20;
constexpr size_t kShaderMaxTextures = 10;
constexpr int kShaderMaxIncludeDepth = 16;
// The largest preset or shader source read (real ones are a few kilobytes,
// the largest shipped sources tens of kilobytes), and the largest source a
// pass may reach with its includes.
constexpr size_t kShaderMaxTextBytes = size_t(1) << 20;
constexpr size_t kShaderMaxSourceBytes = size_t(4) << 20;

// Reads a preset, shader source or picture file whole when it is a regular
// file of at most max bytes; otherwise false with the reason in words
// ("it is a folder", "it is 629145600 bytes, ...").
bool shader_read_file(const std::string &path, size_t max, std::string &out, std::string &why);
// Whether path names a regular file that can be opened (never waits on a
// FIFO).
bool shader_file_opens(const std::string &path);

// A path under "assets/shaders/" is looked up beside the executable first.
// A file of that folder that this build no longer ships (shader_renamed.h)
// is taken to be the file that replaced it, when only that one opens.
std::string shader_find_file(const std::string &path);
// Reads a ".glslp" preset; messages go to standard error. No passes means
// the preset could not be used, with the reason in refusal when known.
void shader_read_preset(const std::string &path, ShaderPresetDesc &out);
// A one-pass description for a ".glsl" file.
void shader_single_pass(const std::string &path, ShaderPresetDesc &out);
// Appends the preprocessed source of file to text, registering its
// parameters. False when a file cannot be read, includes nest too deep or
// a file includes itself.
bool shader_preprocess(const std::string &file, std::string &text, std::vector<ShaderParameter> &params);
// Keeps every parameter's value within its bounds.
void shader_clamp_parameters(std::vector<ShaderParameter> &params);
// The version line and the rest of a stage's source.
void shader_split_version(const std::string &source, std::string &version, std::string &rest);
// Texture wrap words; anything unknown clamps to the border.
int shader_parse_wrap(const std::string &word);
