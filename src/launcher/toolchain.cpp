// Finding, activating and resolving the portable toolchain pack, and the
// small text helpers (JSON string values, paths, version order) it uses.
#include "launcher/path_util.h"
#include "launcher/toolchain.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/codegen.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/process.h"
#include "platform/posix/process_run.h"

namespace fs = std::filesystem;

namespace {

// Collects candidate folders, takes the first that holds a pack, and exports that pack through
// PATH, CC, CXX and related variables for the processes started later. codegen_tools_resolve
// drives this: it activates the pack, looks it up again, then settles cmake, Python and a
// compiler, each of which may also come from the system. The two tool paths are kept in file-wide
// strings that the getters hand out, so they stay empty until a resolve has succeeded. The release
// source is a single pointer, read through codegen_toolchain_source.
const CodegenToolchainSource kBuildSource = {
    "https://api.github.com/",
    ORVANE_TOOLCHAIN_PACK_REPOSITORY,
    "cmake-clang-v1-linux-x64.zip",
};
const CodegenToolchainSource *g_source = &kBuildSource;

// The paths of the last resolve.
std::string g_pack;
std::string g_cmake;
std::string g_python;

const char *const kPythonCandidates[] = {"python/bin/python3", "python/python3", "python/python"};
// The longest path that still fits a CODEGEN_PATH_MAX buffer with its terminator: 1400 - 1 = 1399
// characters.
constexpr size_t kPathLimit = CODEGEN_PATH_MAX - 1;
constexpr size_t kEnvPathLimit = 8191;

// Copies the whole text or nothing: with size 6 "cmake" (5 characters and the terminator) fits,
// with size 5 out becomes empty and the result is false. A cut path would name some other file, so
// paths go through here and not through copy_cut.
bool copy_out(const std::string &text, char *out, int size)
{
    if (!out || size <= 0)
        return false;
    if (text.size() >= (size_t)size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

void copy_cut(const std::string &text, char *out, int size)
{
    if (!out || size <= 0)
        return;
    size_t n = std::min(text.size(), (size_t)size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

using pvs_path::join;

using pvs_path::is_file;

bool is_dir(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string env_text(const char *name)
{
    const char *v = plat_env_switch(name);
    return v ? v : "";
}

// Search inside one candidate: itself, its "latest" and "offline", then any
// subfolder not beginning with ".".
bool search(const std::string &folder, std::string &found)
{
    if (folder.size() > kPathLimit || !is_dir(folder))
        return false;
    if (codegen_pack_valid(folder.c_str())) {
        found = folder;
        return true;
    }
    for (const char *sub : {"latest", "offline"}) {
        std::string candidate = join(folder, sub);
        if (candidate.size() <= kPathLimit && codegen_pack_valid(candidate.c_str())) {
            found = candidate;
            return true;
        }
    }
    // The order of a directory_iterator is unspecified, so with several packs under other names
    // any of them may be the one found. An error ends the scan without throwing.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !it->is_directory(ec))
            continue;
        std::string candidate = join(folder, name);
        if (candidate.size() <= kPathLimit && codegen_pack_valid(candidate.c_str())) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// Builds the list in order of precedence: the named folder, "toolchain" beside the program,
// "toolchain" in the project root, then the caches. The first candidate in which search finds a
// pack decides, so a later and newer one is not considered.
bool find_pack(std::string &pack)
{
    std::vector<std::string> candidates;
    std::string dir = env_text("FALDER_TOOLCHAIN_DIR");
    if (!dir.empty())
        candidates.push_back(dir);
    char buf[CODEGEN_PATH_MAX];
    if (desktop_exe_dir(buf, sizeof buf) > 0)
        candidates.push_back(join(buf, "toolchain"));
    if (codegen_find_project_root(buf, (int)sizeof buf))
        candidates.push_back(join(buf, "toolchain"));
    char caches[CODEGEN_CACHE_MAX][CODEGEN_PATH_MAX];
    int count = codegen_toolchain_cache_dir(caches, CODEGEN_CACHE_MAX);
    for (int i = 0; i < count; i++)
        candidates.emplace_back(caches[i]);
    for (const std::string &c : candidates)
        if (search(c, pack))
            return true;
    return false;
}

// True when folder is one of the ":"-separated entries of path, compared
// whole.
bool path_has_entry(const std::string &path, const std::string &folder)
{
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        std::string entry = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry == folder)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// Leaves the variable as the user set it when the pack lacks the part; otherwise overwrites it.
void set_env_when(const char *name, const std::string &value, bool present)
{
    if (present)
        setenv(name, value.c_str(), 1);
}

bool find_on_path(const char *name, std::string &out)
{
    char buf[CODEGEN_PATH_MAX];
    if (!plat_find_in_path(name, buf, sizeof buf))
        return false;
    out = buf;
    return true;
}

// The pack's cmake needs no file check: find_pack yields only folders that passed
// codegen_pack_valid, which tests for that very file. Without a pack, CMAKE is used when it names
// a file, then PATH is searched.
bool resolve_cmake(const std::string &pack, std::string &cmake)
{
    if (!pack.empty()) {
        cmake = join(pack, "bin/cmake");
        return true;
    }
    std::string named = env_text("CMAKE");
    if (is_file(named)) {
        cmake = named;
        return true;
    }
    return find_on_path("cmake", cmake);
}

bool resolve_python(const std::string &pack, std::string &python)
{
    if (!pack.empty()) {
        for (const char *candidate : kPythonCandidates) {
            std::string path = join(pack, candidate);
            if (is_file(path)) {
                python = path;
                return true;
            }
        }
    }
    // A pack without its own interpreter falls back as a system without a
    // pack does.
    std::string named = env_text("PYTHON");
    if (is_file(named)) {
        python = named;
        return true;
    }
    return find_on_path("python3", python) || find_on_path("python", python);
}

// Answers only whether some compiler exists; the path found is dropped, since CC is set by
// codegen_toolchain_activate and not here.
bool resolve_compiler(const std::string &pack)
{
    if (!pack.empty() && is_file(join(pack, "bin/clang")))
        return true;
    std::string found;
    return find_on_path("cc", found) || find_on_path("clang", found) || find_on_path("gcc", found);
}

} // namespace

extern "C" {

const CodegenToolchainSource *codegen_toolchain_source(void)
{
    if (g_source != &kBuildSource)
        return g_source;
    // ORVANE_TOOLCHAIN_SERVICE replaces the release service's address when
    // it is an http or https address ending in "/"; read once.
    static const std::string service = [] {
        std::string value = env_text("ORVANE_TOOLCHAIN_SERVICE");
        bool web = value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
        // web is tested first, so back() is reached only with a non-empty value. An address that
        // fails a test gives an empty string, and the build's source is used.
        return web && value.back() == '/' && value.size() <= kPathLimit ? value : std::string();
    }();
    // Holds a pointer into service, which is static as well and never changes, so the pointer
    // stays valid.
    static const CodegenToolchainSource named = {service.c_str(), kBuildSource.repository, kBuildSource.asset_name};
    return service.empty() ? &kBuildSource : &named;
}

void codegen_toolchain_set_source(const CodegenToolchainSource *source)
{
    g_source = source ? source : &kBuildSource;
}

bool codegen_path_join(char *out, int size, const char *folder, const char *name)
{
    return copy_out(join(folder ? folder : "", name ? name : ""), out, size);
}

void codegen_mkdirs(const char *path)
{
    if (path && std::strlen(path) < CODEGEN_PATH_MAX)
        plat_mkdirs(path);
}

bool codegen_toolchain_find(char *out, int size)
{
    std::string pack;
    return find_pack(pack) && copy_out(pack, out, size);
}

// A folder counts as a pack when it holds bin/cmake. The compiler and Python are not looked at, so
// a valid pack may still lack them.
bool codegen_pack_valid(const char *folder)
{
    return folder && is_file(join(folder, "bin/cmake"));
}

// When the path fits but is not a file, out keeps the path and the result is false, so callers go
// by the result and not by out.
bool codegen_pack_tool(const char *folder, const char *tool, char *out, int size)
{
    if (!folder || !tool || !copy_out(join(folder, std::string("bin/") + tool), out, size))
        return false;
    return is_file(out);
}

bool codegen_pack_search(const char *folder, char *out, int size)
{
    std::string found;
    return folder && search(folder, found) && copy_out(found, out, size);
}

// Lists the cache folders in order of precedence and returns how many were written. Unset
// variables and paths too long for an entry are skipped without leaving a gap. With only HOME set,
// to /home/u, list[0] becomes /home/u/.local/share/falder/toolchains/cmake-clang-v1 and the result
// is 1.
int codegen_toolchain_cache_dir(char (*list)[CODEGEN_PATH_MAX], int maximum)
{
    static const struct {
        const char *variable;
        const char *suffix;
    } kCaches[] = {
        {"FALDER_TOOLCHAIN_CACHE", nullptr},
        {"FALDER_DATA_HOME", "toolchains/cmake-clang-v1"},
        {"LOCALAPPDATA", "falder/toolchains/cmake-clang-v1"},
        {"XDG_DATA_HOME", "falder/toolchains/cmake-clang-v1"},
        {"HOME", ".local/share/falder/toolchains/cmake-clang-v1"},
    };
    int count = 0;
    for (const auto &c : kCaches) {
        if (count >= maximum || count >= CODEGEN_CACHE_MAX)
            break;
        std::string value = env_text(c.variable);
        if (value.empty())
            continue;
        std::string path = c.suffix ? join(value, c.suffix) : value;
        if (copy_out(path, list[count], CODEGEN_PATH_MAX))
            count++;
    }
    return count;
}

bool codegen_cache_dir_ensure(char *out, int size)
{
    char caches[CODEGEN_CACHE_MAX][CODEGEN_PATH_MAX];
    if (codegen_toolchain_cache_dir(caches, CODEGEN_CACHE_MAX) < 1)
        return false;
    codegen_mkdirs(caches[0]);
    // Checks the outcome, as codegen_mkdirs reports nothing. Only the first cache is tried: if it
    // cannot be written, the next is not taken instead.
    if (!is_dir(caches[0]) || !plat_probe_folder_writable(caches[0]))
        return false;
    return copy_out(caches[0], out, size);
}

void codegen_path_prepend(const char *folder)
{
    if (!folder || !folder[0])
        return;
    std::string path = env_text("PATH");
    // Keeps PATH from growing with each activation; a folder already listed stays where it is.
    if (path_has_entry(path, folder))
        return;
    // An empty PATH gets no trailing ":", because an empty entry means the current folder.
    std::string updated = path.empty() ? std::string(folder) : std::string(folder) + ":" + path;
    if (updated.size() > kEnvPathLimit)
        return;
    setenv("PATH", updated.c_str(), 1);
}

void codegen_toolchain_activate(void)
{
    std::string pack;
    if (!find_pack(pack))
        return;
    g_pack = pack;
    // Each folder goes in front of the one before, so the new entries end up in the order python,
    // python/bin, bin.
    for (const char *sub : {"bin", "python/bin", "python"})
        codegen_path_prepend(join(pack, sub).c_str());
    setenv("FALDER_TOOLCHAIN_DIR", pack.c_str(), 1);
    std::string cc = join(pack, "bin/clang");
    std::string cxx = join(pack, "bin/clang++");
    set_env_when("CC", cc, is_file(cc));
    set_env_when("CXX", cxx, is_file(cxx));
    std::string sdl = join(pack, "deps/lib/cmake/SDL3");
    set_env_when("SDL3_DIR", sdl, is_dir(sdl));
    set_env_when("ZLIB_ROOT", join(pack, "deps"), is_file(join(pack, "deps/include/zlib.h")));
    setenv("PYTHONNOUSERSITE", "1", 1);
}

bool codegen_tools_resolve(char *message, int size)
{
    if (message && size > 0)
        message[0] = '\0';
    // Has to come before the lookups, which may fall back to PATH: activation puts the pack's
    // folders there.
    codegen_toolchain_activate();
    std::string pack;
    bool have_pack = find_pack(pack);
    if (!have_pack)
        pack.clear();
    std::string cmake, python;
    if (!resolve_cmake(pack, cmake)) {
        copy_cut("cmake was not found (no toolchain pack, none on PATH).", message, size);
        return false;
    }
    if (!resolve_python(pack, python)) {
        copy_cut("python3 was not found (no toolchain pack, none on PATH).", message, size);
        return false;
    }
    if (!resolve_compiler(pack)) {
        copy_cut("No C compiler found (toolchain pack incomplete?).", message, size);
        return false;
    }
    // Stored only once all three tools are found, so a failed resolve leaves the paths of the last
    // good one.
    g_cmake = cmake;
    g_python = python;
    return true;
}

int codegen_toolchain_present(void)
{
    char scratch[256];
    return codegen_tools_resolve(scratch, (int)sizeof scratch) ? 1 : 0;
}

// The pointer is into g_cmake; the next successful resolve may make it invalid, so copy the text
// to keep it.
const char *codegen_cmake_path(void)
{
    return g_cmake.c_str();
}

const char *codegen_python_path(void)
{
    return g_python.c_str();
}

// Takes the first "key":"value" pair in the text, at any depth, by plain search: a space around
// the colon or a value that is not a string is not matched. A long value is cut to size - 1
// characters and still returns true; an empty one returns false.
bool codegen_json_string(const char *json, const char *key, char *out, int size)
{
    if (!out || size <= 0)
        return false;
    out[0] = '\0';
    if (!json || !key)
        return false;
    std::string needle = std::string("\"") + key + "\":\"";
    const char *p = std::strstr(json, needle.c_str());
    if (!p)
        return false;
    p += needle.size();
    int n = 0;
    while (*p && *p != '"' && n < size - 1) {
        char c = *p++;
        // The character after a backslash is consumed here, so an escaped quote does not end the
        // value. A backslash at the very end of the text is kept as it is.
        if (c == '\\' && *p) {
            char e = *p++;
            switch (e) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u': {
                unsigned value = 0;
                int digits = 0;
                while (digits < 4 && std::isxdigit((unsigned char)*p)) {
                    char h = *p++;
                    value = value * 16 + (unsigned)(std::isdigit((unsigned char)h) ? h - '0'
                                                                                   : std::tolower(h) - 'a' + 10);
                    digits++;
                }
                c = (digits == 4 && value >= 0x20 && value <= 0x7E) ? (char)value : '?';
                break;
            }
            default: c = e; break;
            }
        }
        out[n++] = c;
    }
    out[n] = '\0';
    return n > 0;
}

// Compares part by part as numbers, so 1.9 is older than 1.10 (9 < 10). When the shared parts are
// equal, the one with parts left is the newer: 1.2 against 1.2.1 gives true, the reverse false.
bool codegen_version_newer(const char *installed, const char *latest)
{
    const char *a = installed ? installed : "";
    const char *b = latest ? latest : "";
    if (*a == 'v' || *a == 'V')
        a++;
    if (*b == 'v' || *b == 'V')
        b++;
    // Each part: a number (missing = 0), then anything up to and including
    // the next "." is passed over, so every step moves on.
    auto part = [](const char *&p) {
        unsigned long long v = 0;
        while (std::isdigit((unsigned char)*p)) {
            // Digits are dropped once v reaches 1,000,000,000, which keeps a long run of digits
            // from overflowing; p still moves past them.
            if (v < 1000000000ULL)
                v = v * 10 + (unsigned)(*p - '0');
            p++;
        }
        while (*p && *p != '.')
            p++;
        if (*p == '.')
            p++;
        return v;
    };
    while (*a && *b) {
        unsigned long long x = part(a), y = part(b);
        if (x != y)
            return x < y;
    }
    if (!*a && !*b)
        return false;
    return !*a;
}

} // extern "C"
