// The project tree code generation works in, and the hooks it installs into
// the launcher's host configuration: the generate step, the toolchain
// callbacks and, when a build folder can be formed, the deferred rebuild.
#include "launcher/codegen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/app/game_descriptor.h"
#include "host/rom/rom.h"
#include "launcher/codegen_internal.h"
#include "launcher/toolchain.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/exe_paths.h"

namespace codegen {

namespace {

constexpr int kMaxWalk = 8;

const char *text_or(const char *text, const char *fallback)
{
    return text && text[0] ? text : fallback;
}

std::string without_trailing_separators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

// The folder above: the path without its trailing separators and its last
// component; "." when nothing is left.
std::string parent_of(const std::string &folder)
{
    std::string path = without_trailing_separators(folder);
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return path.substr(0, 1);
    return without_trailing_separators(path.substr(0, slash));
}

// The folder itself and up to seven of its ancestors.
bool walk_up(const std::string &start, std::string &found)
{
    std::string folder = start;
    for (int i = 0; i < kMaxWalk && !folder.empty(); i++) {
        if (codegen_is_project_root(folder.c_str())) {
            found = folder;
            return true;
        }
        std::string parent = parent_of(folder);
        if (parent == folder)
            break;
        folder = parent;
    }
    return false;
}

std::string exe_folder()
{
    char dir[kPathMax + 2];
    if (desktop_exe_dir(dir, sizeof dir) <= 0)
        return "";
    std::string text = dir;
    if (text == "./" || text.size() > kPathMax)
        return "";
    return text;
}

// The folder the root variable names, else the walk up from the executable's
// own folder. The working folder never counts: when the executable's folder
// could not be anchored it is wherever the user started the program, and a
// project tree found above it would have its generator and rebuilt game run.
bool find_root(const std::string &variable, std::string &root)
{
    const char *named = plat_env_switch(variable.c_str());
    if (named && named[0] && codegen_is_project_root(named)) {
        root = without_trailing_separators(named);
        return true;
    }
    std::string start = exe_folder();
    return !start.empty() && walk_up(start, root);
}

void copy_project(const CodegenProject *p)
{
    State &s = state();
    s.display_name = cut(text_or(p->display_name, "Game"), kDisplayMax);
    s.root_variable = text_or(p->root_variable, "ORVANE_PROJECT_ROOT");
    s.generator_rel = text_or(p->generator_script, "orvane/orvane_cli.py");
    s.marker_rel = text_or(p->project_marker, "recomp/bank00.cfg");
    s.cfg_dir = cut(text_or(p->cfg_dir, "recomp"), kTextMax);
    s.out_dir = cut(text_or(p->out_dir, "src/gen"), kTextMax);
    s.funcs_used = !p->funcs_header || p->funcs_header[0];
    s.funcs_header = cut(p->funcs_header ? p->funcs_header : "recomp/funcs.h", kTextMax);
    s.target = cut(p->build_target, kTextMax);
    s.expected_crc32 = text_or(p->expected_crc32, "");
    s.expected_sha256 = text_or(p->expected_sha256, "");
    s.cfg_roots = p->cfg_roots != 0;
    s.rebuild_help = text_or(p->rebuild_help,
                             "Regenerates sources with the local orvane SDK, then quits and rebuilds through a helper "
                             "script, which starts the rebuilt game. You must legally own this ROM.");
    s.generate_only_help = text_or(p->generate_only_help,
                                   "Regenerates sources with the local orvane SDK. CMake/build dir not found — "
                                   "rebuild manually with cmake --build, then relaunch.");
    s.exe_dir = exe_folder();
}

// The title's expected CRC-32 ("%08X") and SHA-256 (lower-case hex), both
// empty unless the title gives a valid pair.
void expected_digests(const GameDescriptor *title, std::string &crc32, std::string &sha256)
{
    uint8_t digest[32];
    uint32_t crc = 0;
    if (!title || !rom_identity_parse(title->rom_sha256, title->rom_crc32, digest, &crc))
        return;
    char text[65];
    std::snprintf(text, sizeof text, "%08X", (unsigned)crc);
    crc32 = text;
    for (int i = 0; i < 32; i++)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    sha256 = text;
}

void install_generate(LauncherHostConfig *h)
{
    h->codegen_offered = 1;
    h->toolchain_check_cb = codegen_toolchain_present;
    h->toolchain_install_cb = codegen_toolchain_install;
    h->toolchain_update_cb = codegen_toolchain_update_check;
    h->generate_cb = codegen_generate;
    h->prepare_step_title = "2. Generate C sources & rebuild";
    h->prepare_status_text = "Generating sources…";
    h->prepared_text = "Sources ready — building…";
    h->toolchain_offered = 1;
    h->prepare_uses_chosen_file = 1;
    state().found = true;
}

// Build folder and rebuilt executable; true when both fit.
bool form_build_paths(const CodegenProject *p)
{
    State &s = state();
    const char *variable = text_or(p->build_dir_variable, "ORVANE_BUILD_DIR");
    const char *named = plat_env_switch(variable);
    std::string build = named && named[0] ? without_trailing_separators(named)
                                          : join(s.root, text_or(p->build_dir, "build"));
    std::string exe = join(build, p->exe_name);
    if (build.size() > kPathMax || exe.size() > kPathMax)
        return false;
    s.build_dir = build;
    s.rebuilt_exe = exe;
    return true;
}

void install_rebuild(LauncherHostConfig *h)
{
    h->prepare_button_label = "Generate & rebuild…";
    h->build_after_prepare = 1;
    h->restart_after_build = 1;
    h->building_text = "Scheduling rebuild…";
    h->built_text = "Exiting for the rebuild — a helper script finishes the build and starts the game…";
    h->rebuild_cb = codegen_rebuild;
    h->prepare_help_text = state().rebuild_help.c_str();
}

void install_generate_only(LauncherHostConfig *h)
{
    h->prepare_button_label = "Generate sources…";
    h->prepared_text = "Sources generated. Rebuild manually, then relaunch.";
    h->prepare_help_text = state().generate_only_help.c_str();
}

} // namespace

// Constructed on first use: the host may relaunch from any point of the
// program's start.
State &state()
{
    static State s;
    return s;
}

void reset()
{
    State &s = state();
    if (s.log)
        std::fclose(s.log);
    s = State{};
}

std::string cut(const std::string &text, size_t max)
{
    return text.size() > max ? text.substr(0, max) : text;
}

void copy_out(char *out, int size, const std::string &text)
{
    if (!out || size <= 0)
        return;
    size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool env_on(const char *name)
{
    const char *v = plat_env_switch(name);
    return v && v[0] && v[0] != '0';
}

} // namespace codegen

using namespace codegen;

extern "C" {

bool codegen_is_project_root(const char *folder)
{
    if (!folder || !folder[0])
        return false;
    std::string script = join(folder, state().generator_rel);
    std::string marker = join(folder, state().marker_rel);
    if (script.size() > kPathMax || marker.size() > kPathMax)
        return false;
    return is_file(script) && is_file(marker);
}

bool codegen_find_project_root(char *out, int size)
{
    std::string root;
    if (!find_root(state().root_variable, root) || root.size() > kRootMax || !out || size <= 0 ||
        root.size() >= size_t(size))
        return false;
    std::memcpy(out, root.c_str(), root.size() + 1);
    return true;
}

void codegen_install_hooks(LauncherHostConfig *h, const CodegenProject *p)
{
    if (!h || !p || !p->build_target || !p->build_target[0] || !p->exe_name || !p->exe_name[0])
        return;
    reset();
    copy_project(p);
    char root[kRootMax + 1];
    if (!codegen_find_project_root(root, int(sizeof root)))
        return;
    State &s = state();
    s.root = root;
    s.generator = join(s.root, s.generator_rel);
    if (s.generator.size() > kPathMax || !is_file(s.generator))
        return;
    char scratch[256];
    codegen_tools_resolve(scratch, int(sizeof scratch));
    install_generate(h);
    if (form_build_paths(p)) {
        install_rebuild(h);
        codegen_setup_handoff();
    } else {
        install_generate_only(h);
    }
    h->open_setup_at_start = 1;
    h->setup_after_job = 1;
}

void codegen_setup(LauncherHostConfig *host_config, const struct GameDescriptor *title)
{
    if (!host_config)
        return;
    char base[kTextMax + 1];
    if (!desktop_exe_base_name(base, sizeof base))
        return;
    const char *target = title && title->codegen_target && title->codegen_target[0] ? title->codegen_target : base;
    CodegenProject project{};
    project.display_name = title ? title->display_name : nullptr;
    project.build_target = target;
    project.exe_name = target;
    project.cfg_roots = 1;
    // The dump the title is built from, as the launcher verifies it, so the
    // generator refuses any other file too.
    std::string crc32, sha256;
    expected_digests(title, crc32, sha256);
    project.expected_crc32 = crc32.c_str();
    project.expected_sha256 = sha256.c_str();
    codegen_install_hooks(host_config, &project);
}

const char *codegen_project_root(void)
{
    return state().found ? state().root.c_str() : "";
}

const char *codegen_build_folder(void)
{
    return state().found ? state().build_dir.c_str() : "";
}

const char *codegen_rebuilt_exe(void)
{
    return state().found ? state().rebuilt_exe.c_str() : "";
}

const char *codegen_log_path(void)
{
    return state().log_path.c_str();
}

} // extern "C"
