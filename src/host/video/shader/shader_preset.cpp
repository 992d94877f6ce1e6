// The ".glslp" preset reader and the GLSL source preprocessor.
#include "host/video/shader/shader_preset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/config/config_text.h"
#include "host/video/shader/shader_renamed.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/file_read.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Turns preset text into a ShaderPresetDesc, and a shader file with its includes into one flat
// GLSL source. shader_read_preset goes line by line and offers each key to the per-pass, texture
// and parameter handlers in turn; shader_preprocess recurses through includes, appending to one
// text and one parameter list. Values set by a preset survive the defaults in the sources only if
// its parameters are already in the list given to shader_preprocess. Clamping belongs after that,
// once the sources have supplied the bounds. shader_find_file separately settles which file a path
// means.
std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool equal_nocase(const std::string &a, const char *b)
{
    return text_equal_nocase(a.c_str(), b);
}

// A word that text_parse_bool does not accept counts as false.
bool parse_bool(const std::string &v)
{
    bool b = false;
    return text_parse_bool(v.c_str(), &b) && b;
}

int parse_scale_type(const std::string &v)
{
    if (equal_nocase(v, "source"))
        return SHADER_SCALE_SOURCE;
    if (equal_nocase(v, "viewport"))
        return SHADER_SCALE_VIEWPORT;
    if (equal_nocase(v, "absolute"))
        return SHADER_SCALE_ABSOLUTE;
    // An unknown word leaves the axis as if the preset had not set it.
    return SHADER_SCALE_UNSET;
}

// Splits at semicolons and drops empty items, so "a; ;b;" gives "a" and "b". Texture names are
// therefore never empty, which apply_texture_key needs: an empty name would be a prefix of every
// key.
std::vector<std::string> split_list(const std::string &v)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream ss(v);
    while (std::getline(ss, item, ';')) {
        item = trim(item);
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

// The digits after name at the start of key, or -1.
int index_after(const std::string &key, const char *name)
{
    size_t n = std::char_traits<char>::length(name);
    if (key.size() <= n || key.compare(0, n, name) != 0)
        return -1;
    // Everything after the name must be digits. This keeps names that begin alike apart:
    // "scale_type_x0" is no match for "scale" or "scale_type", only for "scale_type_x", where it
    // gives 0.
    for (size_t i = n; i < key.size(); i++)
        if (key[i] < '0' || key[i] > '9')
            return -1;
    // Six digits at most keep atoi from overflowing; the caller checks the number against the pass
    // count.
    return key.size() - n > 6 ? -1 : std::atoi(key.c_str() + n);
}

// Applies a per-pass key; false when key is not one of them.
bool apply_pass_key(const std::string &key, const std::string &value, std::vector<ShaderPassDesc> &passes)
{
    static const char *const names[] = {"shader",      "scale_type",    "scale_type_x",      "scale_type_y",
                                        "scale",       "scale_x",       "scale_y",           "filter_linear",
                                        "wrap_mode",   "mipmap_input",  "float_framebuffer", "srgb_framebuffer",
                                        "frame_count_mod", "alias"};
    for (const char *name : names) {
        int k = index_after(key, name);
        // An index past the last pass matches no name, so the key falls through to the later
        // handlers and is normally reported as unknown.
        if (k < 0 || k >= int(passes.size()))
            continue;
        ShaderPassDesc &p = passes[size_t(k)];
        std::string n = name;
        float f = std::strtof(value.c_str(), nullptr);
        if (n == "shader") {
            p.file = value;
        } else if (n == "scale_type") {
            // The plain key sets both axes and the _x and _y keys one each, so the later line
            // wins: "scale0 = 2" then "scale_y0 = 1" gives 2 by 1, the reverse order 2 by 2.
            p.scale_type_x = p.scale_type_y = parse_scale_type(value);
        } else if (n == "scale_type_x") {
            p.scale_type_x = parse_scale_type(value);
        } else if (n == "scale_type_y") {
            p.scale_type_y = parse_scale_type(value);
        } else if (n == "scale") {
            p.scale_x = p.scale_y = f;
        } else if (n == "scale_x") {
            p.scale_x = f;
        } else if (n == "scale_y") {
            p.scale_y = f;
        } else if (n == "filter_linear") {
            // An explicit false is stored as nearest, which stays distinct from a filter the
            // preset never mentions.
            p.filter = parse_bool(value) ? SHADER_FILTER_LINEAR : SHADER_FILTER_NEAREST;
        } else if (n == "wrap_mode") {
            p.wrap = shader_parse_wrap(value);
        } else if (n == "mipmap_input") {
            p.mipmap_input = parse_bool(value);
        } else if (n == "float_framebuffer") {
            p.float_framebuffer = parse_bool(value);
        } else if (n == "srgb_framebuffer") {
            p.srgb_framebuffer = parse_bool(value);
        } else if (n == "frame_count_mod") {
            p.frame_count_mod = int(std::strtol(value.c_str(), nullptr, 10));
        }
        // Reached for "alias" too: it is accepted without being stored, so presets using it cause
        // no unknown key message.
        return true;
    }
    return false;
}

// Texture keys by prefix, textures tried in list order.
bool apply_texture_key(const std::string &key, const std::string &value, std::vector<ShaderLutDesc> &textures)
{
    for (ShaderLutDesc &t : textures) {
        if (key.compare(0, t.name.size(), t.name) != 0)
            continue;
        // A name can be the start of another. With textures "a" and "ab", the key "ab_linear"
        // leaves "b_linear" for the first, which matches nothing, so the search goes on to the
        // second.
        std::string rest = key.substr(t.name.size());
        if (rest.empty())
            t.file = value;
        else if (rest == "_wrap_mode")
            t.wrap = shader_parse_wrap(value);
        else if (rest == "_mipmap")
            t.mipmap = parse_bool(value);
        else if (rest == "_linear")
            t.linear = parse_bool(value);
        else
            continue;
        return true;
    }
    return false;
}

// Keeps one entry per name, in order of first mention. The reference is good only until the next
// entry is added, since push_back may move the vector's storage.
ShaderParameter &find_or_add(std::vector<ShaderParameter> &params, const std::string &name)
{
    for (ShaderParameter &p : params)
        if (p.name == name)
            return p;
    params.push_back(ShaderParameter{});
    params.back().name = name;
    return params.back();
}

// Blank-separated or double-quoted tokens.
std::vector<std::string> tokens_of(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            // A quote that is never closed takes the rest of the line as its token.
            out.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            size_t end = line.find_first_of(" \t\r", i);
            out.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }
    }
    return out;
}

void pragma_parameter(const std::string &line, std::vector<ShaderParameter> &params)
{
    std::vector<std::string> t = tokens_of(line.substr(17));
    if (t.empty())
        return;
    auto number = [&](size_t i) { return i < t.size() ? std::strtof(t[i].c_str(), nullptr) : 0.0f; };
    ShaderParameter &p = find_or_add(params, t[0]);
    // A value from the preset outranks the source's default, but the bounds are always taken from
    // the source. When several files declare the same name, the last one read decides.
    if (!p.set_by_preset)
        p.value = number(2);
    p.minimum = number(3);
    p.maximum = number(4);
}

bool preprocess_file(const std::string &file, std::string &text, std::vector<ShaderParameter> &params,
                     std::vector<std::string> &stack)
{
    // The canonical path makes one file reached by different spellings compare equal. The stack
    // holds only the files now being read, so a file may be included twice in a row but not from
    // within itself.
    std::string key = fs::weakly_canonical(fs::path(file)).string();
    if (std::find(stack.begin(), stack.end(), key) != stack.end()) {
        std::fprintf(stderr, "Shader file '%s' includes itself\n", file.c_str());
        return false;
    }
    // The stack does not yet hold this file. The top file sees size 0 and an include 16 levels
    // down sees 16, which passes; the next level sees 17 and is refused.
    if (int(stack.size()) > kShaderMaxIncludeDepth) {
        std::fprintf(stderr, "Shader includes nest deeper than %d at '%s'\n", kShaderMaxIncludeDepth, file.c_str());
        return false;
    }
    std::string source, why;
    if (!shader_read_file(file, kShaderMaxTextBytes, source, why)) {
        std::fprintf(stderr, "Unable to read file '%s': %s\n", file.c_str(), why.c_str());
        return false;
    }
    stack.push_back(key);
    std::istringstream lines(source);
    std::string line;
    bool ok = true;
    while (ok && std::getline(lines, line)) {
        size_t start = line.find_first_not_of(" \t");
        line = start == std::string::npos ? "" : line.substr(start);
        if (line.size() > 7 && line.compare(0, 8, "#include") == 0) {
            std::vector<std::string> t = tokens_of(line.substr(8));
            // Includes are relative to the folder of the file that names them, not to the top file
            // or the working directory.
            std::string inc = t.empty() ? "" : (fs::path(file).parent_path() / t[0]).string();
            ok = preprocess_file(inc, text, params, stack);
        } else if (text.size() + line.size() >= kShaderMaxSourceBytes) {
            std::fprintf(stderr, "Unable to read file '%s': with its includes the source grows past %zu bytes\n",
                         stack.front().c_str(), kShaderMaxSourceBytes);
            ok = false;
        } else if (line.size() > 16 && line.compare(0, 17, "#pragma parameter") == 0) {
            pragma_parameter(line, params);
        } else {
            text += line;
            text += '\n';
        }
    }
    // Popped on failure as well, so the stack again matches the files still open in the callers.
    stack.pop_back();
    return ok;
}

bool opens(const std::string &path) { return shader_file_opens(path); }

// A path under "assets/shaders/" beside the executable when that file opens,
// else the path unchanged.
std::string find_as_named(const std::string &path)
{
    const std::string prefix = "assets/shaders/";
    if (path.compare(0, prefix.size(), prefix) == 0) {
        char dir[4096];
        if (desktop_exe_dir(dir, sizeof dir)) {
            std::string beside = (fs::path(dir) / path).string();
            if (opens(beside))
                return beside;
        }
    }
    return path;
}

// Whether folder is the shader folder the build fills: "assets/shaders" as
// the launcher stores it, or that folder beside the executable by any path.
bool shipped_folder(const fs::path &folder)
{
    if (folder.generic_string() == "assets/shaders")
        return true;
    char dir[4096];
    std::error_code ec;
    // The error_code form of equivalent reports a missing folder through ec instead of throwing;
    // that counts as not shipped.
    return desktop_exe_dir(dir, sizeof dir) && fs::equivalent(folder, fs::path(dir) / "assets" / "shaders", ec) &&
           !ec;
}

} // namespace

bool shader_file_opens(const std::string &path) { return plat_file_opens(path.c_str()) != 0; }

bool shader_read_file(const std::string &path, size_t max, std::string &out, std::string &why)
{
    PlatOpenRefusal refusal = kPlatOpen_Ok;
    uint64_t size = 0;
    if (plat_read_regular_string(path.c_str(), max, out, &refusal, &size))
        return true;
    // errno belongs to the read just above, so no other call may come between them.
    why = plat_refusal_sized_string(refusal, errno, size, max, "such a file holds");
    return false;
}

std::string shader_find_file(const std::string &path)
{
    // A file that opens under its own name wins over any replacement. When neither opens, the
    // first path is returned, so the caller's failure concerns the file that was asked for.
    std::string found = find_as_named(path);
    if (opens(found))
        return found;
    fs::path named(path);
    const char *replacement = shader_renamed_file(named.filename().string().c_str());
    if (!replacement || !shipped_folder(named.parent_path()))
        return found;
    // The replacement goes through the same lookup, so "assets/shaders/invert.glslp" can lead to
    // invert.glsl beside the executable.
    std::string renamed = find_as_named((named.parent_path() / replacement).string());
    if (!opens(renamed))
        return found;
    std::fprintf(stderr, "Shader '%s' is no longer shipped; using '%s', which replaced it\n", path.c_str(),
                 renamed.c_str());
    return renamed;
}

int shader_parse_wrap(const std::string &word)
{
    if (equal_nocase(word, "repeat"))
        return SHADER_WRAP_REPEAT;
    if (equal_nocase(word, "clamp_to_edge") || equal_nocase(word, "clamp"))
        return SHADER_WRAP_EDGE;
    return SHADER_WRAP_BORDER;
}

void shader_single_pass(const std::string &path, ShaderPresetDesc &out)
{
    out = ShaderPresetDesc{};
    out.passes.resize(1);
    out.passes[0].file = path;
}

void shader_read_preset(const std::string &path, ShaderPresetDesc &out)
{
    out = ShaderPresetDesc{};
    out.folder = fs::path(path).parent_path().string();
    std::string source, why;
    if (!shader_read_file(path, kShaderMaxTextBytes, source, why)) {
        out.refusal = why;
        return;
    }
    std::istringstream lines(source);
    std::string raw;
    int number = 0;
    bool first = true;
    while (std::getline(lines, raw)) {
        number++;
        // A '#' starts a comment anywhere in a line, even inside quotes. trim also removes the
        // carriage return that getline leaves on files with CRLF line ends.
        std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "%s:%d: Expecting key=value\n", path.c_str(), number);
            continue;
        }
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The pass count has to come first because apply_pass_key checks indexes against the size
        // of passes. Returning before the resize leaves passes empty, which tells the caller the
        // preset is unusable.
        if (first) {
            first = false;
            if (key != "shaders") {
                std::fprintf(stderr, "%s:%d: Expecting 'shaders'\n", path.c_str(), number);
                out.refusal = "line " + std::to_string(number) + " should say how many passes it has (shaders = N)";
                return;
            }
            char *end = nullptr;
            errno = 0;
            long n = std::strtol(value.c_str(), &end, 10);
            // Refuses text without digits, trailing characters as in "3x", values too large for a
            // long, and counts outside 1 to kShaderMaxPasses.
            if (end == value.c_str() || *end != '\0' || errno || n < 1 || n > kShaderMaxPasses) {
                out.refusal = "line " + std::to_string(number) + ": shaders = " + value + " is not a number of passes from 1 to " +
                              std::to_string(kShaderMaxPasses);
                return;
            }
            out.passes.resize(size_t(n));
            continue;
        }
        // The order of these tests decides what a key means: a parameter named like a pass key,
        // such as "scale0", would be read as the pass key. Texture and parameter settings are
        // recognised only after the line that lists their names.
        if (apply_pass_key(key, value, out.passes))
            continue;
        if (key == "textures" && out.textures.empty()) {
            // Names past kShaderMaxTextures are dropped.
            for (const std::string &name : split_list(value))
                if (out.textures.size() < kShaderMaxTextures)
                    {
                    ShaderLutDesc lut;
                    lut.name = name;
                    out.textures.push_back(lut);
                }
            continue;
        }
        if (key == "parameters") {
            for (const std::string &name : split_list(value))
                find_or_add(out.parameters, name);
            continue;
        }
        if (apply_texture_key(key, value, out.textures))
            continue;
        auto param = std::find_if(out.parameters.begin(), out.parameters.end(),
                                  [&](const ShaderParameter &p) { return p.name == key; });
        if (param != out.parameters.end()) {
            param->value = std::strtof(value.c_str(), nullptr);
            param->set_by_preset = true;
            continue;
        }
        std::fprintf(stderr, "%s:%d: Unknown key '%s'\n", path.c_str(), number, key.c_str());
    }
    // Reached with no passes when the file holds no key=value line at all, for example when it is
    // empty or only comments.
    if (out.passes.empty() && out.refusal.empty())
        out.refusal = "it names no passes (its first setting is \"shaders = N\")";
}

bool shader_preprocess(const std::string &file, std::string &text, std::vector<ShaderParameter> &params)
{
    std::vector<std::string> stack;
    return preprocess_file(file, text, params, stack);
}

// Run before the sources are read, this would turn every value into 0, since the bounds start as 0
// and 0. A parameter that no source declares keeps those bounds and ends at 0 as well.
void shader_clamp_parameters(std::vector<ShaderParameter> &params)
{
    for (ShaderParameter &p : params) {
        if (p.value < p.minimum)
            p.value = p.minimum;
        else if (p.value > p.maximum)
            p.value = p.maximum;
    }
}

// GLSL wants #version ahead of everything but blanks and comments, so added lines must go between
// the two parts. "#version 130\nvoid main()" splits after the newline; the version part ends in a
// newline in every case, and a source that does not begin with "#version" gets 330.
void shader_split_version(const std::string &source, std::string &version, std::string &rest)
{
    if (source.compare(0, 8, "#version") == 0) {
        size_t nl = source.find('\n');
        version = nl == std::string::npos ? source + "\n" : source.substr(0, nl + 1);
        rest = nl == std::string::npos ? "" : source.substr(nl + 1);
    } else {
        version = "#version 330\n";
        rest = source;
    }
}
