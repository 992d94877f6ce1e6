// WriteConfigFile: rewrites the rows the host owns and keeps every other
// line, comment and section as it is.
#include "host/config/config.h"
#include "host/config/config_internal.h"
#include "host/config/config_text.h"
#include "host/config/ini_lines.h"
#include "platform/posix/file_replace.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How a line the user wrote compares with the row: rows whose values have
// more than one spelling keep a line that already says the same.
enum class Same { Exact, Renderer, OutputMethod };

struct Row {
    const char *section;
    std::string key;
    std::string value;
    const char *alias;   // key of the same setting in [Video]/[Emulation]
    bool written;
    Same same;
};

std::string number(int v) { return std::to_string(v); }

// A value is written as the reader will read it back: one line (anything
// from a carriage return or line feed on is dropped, so a value can never
// add lines of its own), nothing from a "#" on (the reader takes it for a
// comment), no blanks around it.
std::string one_line(const char *s, size_t max = 599)
{
    std::string v = s ? s : "";
    size_t cut = v.find_first_of("\r\n#");
    if (cut != std::string::npos)
        v.resize(cut);
    if (v.size() > max)
        v.resize(max);
    size_t end = v.find_last_not_of(" \t");
    v.resize(end == std::string::npos ? 0 : end + 1);
    size_t start = v.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : v.substr(start);
}

// The line as the reader sees it: without comment and surrounding blanks.
std::string content_of(const std::string &line)
{
    std::string c = line.substr(0, line.find('#'));
    size_t end = c.find_last_not_of(" \t\r");
    if (end == std::string::npos)
        return std::string();
    size_t start = c.find_first_not_of(" \t");
    return c.substr(start, end + 1 - start);
}

// The section a header line selects, as the reader matches it: the name
// between the brackets when the whole line is "[name]", else a name no row
// has (the reader ignores what follows an invalid header).
std::string section_name(const std::string &content)
{
    if (content.size() >= 2 && content.back() == ']' && content.find(']') == content.size() - 1)
        return content.substr(1, content.size() - 2);
    return std::string("\x01");
}

// Whether the reader takes this line as the row key = value: a line it
// refuses, or whose value it would not take, is kept as it is.
bool row_line_takes(const std::string &line, const char *section, const char *key)
{
    if (text_line_refusal(line.data(), line.size()))
        return false;
    std::string c = content_of(line);
    size_t eq = c.find('=');
    if (eq == std::string::npos)
        return false;
    size_t v = c.find_first_not_of(" \t", eq + 1);
    std::string value = v == std::string::npos ? std::string() : c.substr(v);
    return config_owned_value_takes(section, key, value.c_str());
}

std::vector<Row> build_rows()
{
    const DesktopConfig &c = g_config;
    static const char *const kAspect[3] = {"4:3", "8:7", "1:1"};
    std::vector<Row> rows;
    auto add = [&](const char *section, std::string key, std::string value, const char *alias = nullptr,
                   Same same = Same::Exact) {
        rows.push_back(Row{section, std::move(key), one_line(value.c_str()), alias, false, same});
    };
    add("Graphics", "WindowScale", number(c.window_scale ? c.window_scale : 3));
    add("Graphics", "Fullscreen", number(c.fullscreen));
    add("Graphics", "DisplayAspect", kAspect[c.display_aspect <= 2 ? c.display_aspect : 0]);
    // The user's settings stay when start-up put another renderer in effect;
    // an OutputMethod the files did not give is the one that goes with the
    // Renderer they name.
    const char *renderer = g_config_user_renderer_kept ? g_config_user_renderer : c.renderer;
    const int method = g_config_user_renderer_kept                 ? g_config_user_output_method
                       : !c.output_method_given && renderer[0] ? config_output_method_for_renderer(renderer)
                                                                   : c.output_method;
    add("Graphics", "OutputMethod", method == 2 ? "OpenGL" : method == 1 ? "SDL-Software" : "SDL", nullptr,
        Same::OutputMethod);
    add("Graphics", "LinearFiltering", number(c.linear_filtering), "LinearFilter");
    add("Graphics", "Shader", c.shader ? c.shader : "");
    add("Graphics", "Widescreen", number(c.widescreen));
    add("Sound", "EnableAudio", number(c.enable_audio));
    add("Sound", "AudioFreq", number(c.audio_freq));
    add("GamepadMap", "EnableGamepad1", c.enable_gamepad[0] ? "true" : "false");
    add("GamepadMap", "EnableGamepad2", c.enable_gamepad[1] ? "true" : "false");
    add("General", "SkipLauncher", number(c.skip_launcher));
    add("GamepadMap", "GamepadDeadzone", number(c.gamepad_deadzone));
    add("Netplay", "PlayerName", c.player_name);
    add("Graphics", "FrameBlend", number(c.frame_blend), "FrameBlend");
    add("Graphics", "VSync", c.vsync == 2 ? "adaptive" : c.vsync == 1 ? "1" : "0", "Vsync");
    add("Graphics", "Renderer", renderer[0] ? renderer : "auto", "Renderer", Same::Renderer);
    add("General", "RunAhead", number(c.run_ahead), "RunAhead");
    add("Sound", "Volume", number(c.volume));
    // A player's input source is written only when a settings file gave it
    // or the user chose it: the default (player 1 keyboard, the others
    // none) written into the file would read back as the user's choice and
    // switch a gamepad the user never turned off to the keyboard or none.
    auto add_source = [&](int p) {
        if (c.source_given[p])
            add("Controller", "SourceP" + number(p + 1), number(c.source[p]));
    };
    add_source(0);
    add_source(1);
    for (int p = 2; p < CONFIG_MAX_PLAYERS; p++) {
        if (p >= config_max_players())
            break;
        add("GamepadMap", "EnableGamepad" + number(p + 1), c.enable_gamepad[p] ? "true" : "false");
        add_source(p);
    }
    if (g_config_rewind_keys) {
        add("Rewind", "Enabled", number(c.rewind_enabled));
        add("Rewind", "Depth", number(c.rewind_depth));
        add("Rewind", "Interval", number(c.rewind_interval));
    }
    if (g_config_migrated_volume) {
        add("KeyMap", "VolumeUp", "Keypad +");
        add("KeyMap", "VolumeDown", "Keypad -");
    }
    return rows;
}

// The value of a line the reader takes as key = value.
std::string value_of(const std::string &line)
{
    std::string c = content_of(line);
    size_t eq = c.find('=');
    size_t v = eq == std::string::npos ? std::string::npos : c.find_first_not_of(" \t", eq + 1);
    return v == std::string::npos ? std::string() : c.substr(v);
}

// Whether the line already says what the row writes, in the user's own
// spelling ("Renderer = OpenGL" for opengl, "OutputMethod = sdl" for SDL):
// such a line is kept as written.
bool says_the_same(const std::string &line, const Row &row)
{
    std::string v = value_of(line);
    switch (row.same) {
    // An empty Renderer reads as "auto" too, but the row says so in words.
    case Same::Renderer: return !v.empty() && config_same_renderer(v.c_str(), row.value.c_str());
    case Same::OutputMethod: return config_output_method_of(v.c_str()) == config_output_method_of(row.value.c_str());
    case Same::Exact: break;
    }
    return false;
}

// True when line (after leading blanks) is "key", optional blanks, "=".
bool line_sets(const std::string &line, const std::string &key)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos)
        return false;
    const char *rest = text_prefix_nocase(line.c_str() + i, key.c_str());
    if (!rest)
        return false;
    while (*rest == ' ' || *rest == '\t')
        rest++;
    return *rest == '=';
}

void append_row(std::string &out, Row &row)
{
    row.written = true;
    out += row.key;
    out += " = ";
    out += row.value;
    out += '\n';
}

// The row in place of line: the line itself when it already says the same.
void replace_line(std::string &out, Row &row, const std::string &line)
{
    if (says_the_same(line, row)) {
        row.written = true;
        out += line;
        out += '\n';
        return;
    }
    append_row(out, row);
}

void flush_section(std::string &out, std::vector<Row> &rows, const std::string &section)
{
    for (Row &r : rows)
        if (!r.written && text_equal_nocase(r.section, section.c_str()))
            append_row(out, r);
}

// Reads the existing file; a missing file is empty. False when it exists but
// cannot be read completely.
bool read_existing(const char *path, std::string &text)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return errno == ENOENT;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The replacement keeps the permissions of the file it replaces, and a link
// at path stays a link: the file it leads to is replaced.
bool write_replacing(const char *path, const std::string &text) { return ini_lines::write_text(path, text); }

// A file larger than any settings file is left as it is: the readers tell
// the user it is not read and is left as it is, and rewriting it would
// take its whole size in memory and on disk for a few rows.
bool too_large(const char *path, uint64_t &size)
{
    struct stat st;
    size = stat(path, &st) == 0 ? uint64_t(st.st_size) : 0;
    return size > ini_lines::kMaxFileBytes;
}

} // namespace

extern "C" bool WriteConfigFile(const char *path)
{
    const char *file = path ? path : "config.ini";
    uint64_t size = 0;
    if (too_large(file, size)) {
        fprintf(stderr,
                "Warning: config file %s holds %llu bytes, far more than a settings file holds (at most %zu); it "
                "is left as it is and the settings are not written\n",
                file, (unsigned long long)size, ini_lines::kMaxFileBytes);
        return false;
    }
    if (plat_file_read_only(file)) {
        fprintf(stderr, "Warning: config file %s is read-only; it is left as it is and the settings are not written\n",
                file);
        errno = EACCES;
        return false;
    }
    std::string in;
    if (!read_existing(file, in)) {
        fprintf(stderr, "Warning: unable to read config file %s; it was not rewritten\n", file);
        return false;
    }
    std::vector<Row> rows = build_rows();
    std::string out;
    out.reserve(in.size() + 1024);
    std::string section;
    size_t pos = 0;
    while (pos < in.size()) {
        size_t nl = in.find('\n', pos);
        size_t end = nl == std::string::npos ? in.size() : nl;
        std::string line = in.substr(pos, end - pos);
        pos = nl == std::string::npos ? in.size() : nl + 1;
        if (nl != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();

        const bool refused = text_line_refusal(line.data(), line.size()) != nullptr;
        std::string content = refused ? std::string() : content_of(line);
        if (!content.empty() && content[0] == '[') {
            flush_section(out, rows, section);
            section = section_name(content);
            if (section.size() > 63)
                section.resize(63);
            out += line;
            out += '\n';
            continue;
        }
        bool replaced = false;
        for (Row &r : rows) {
            // Every copy of an owned row in its section is replaced, so a
            // later duplicate can never undo the change on the next read.
            if (!refused && text_equal_nocase(r.section, section.c_str()) && line_sets(line, r.key) &&
                row_line_takes(line, r.section, r.key.c_str())) {
                replace_line(out, r, line);
                replaced = true;
                break;
            }
        }
        if (!replaced && !refused &&
            (text_equal_nocase(section.c_str(), "Video") || text_equal_nocase(section.c_str(), "Emulation"))) {
            for (Row &r : rows) {
                if (r.alias && line_sets(line, r.alias) && row_line_takes(line, section.c_str(), r.alias)) {
                    out += says_the_same(line, r) ? line : std::string(r.alias) + " = " + r.value;
                    out += '\n';
                    replaced = true;
                    break;
                }
            }
        }
        if (replaced)
            continue;
        out += line;
        out += '\n';
    }
    flush_section(out, rows, section);
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].written)
            continue;
        out += '\n';
        out += '[';
        out += rows[i].section;
        out += "]\n";
        flush_section(out, rows, rows[i].section);
    }
    if (!write_replacing(file, out)) {
        fprintf(stderr, "Warning: unable to write config file %s\n", file);
        return false;
    }
    return true;
}
