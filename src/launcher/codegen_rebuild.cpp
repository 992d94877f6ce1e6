// The deferred rebuild: the running program cannot replace its own file while
// it runs, so the rebuild job only writes a shell script into the build
// folder. After the launcher has ended, the host starts the script, which
// waits for this process to exit, configures the project once, builds the
// game target into the rebuild log and starts the rebuilt game.
#include "launcher/codegen.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/codegen_internal.h"
#include "launcher/toolchain.h"
#include "platform/posix/file_replace.h"

using namespace codegen;

namespace {

// The value in single quotes, each ' written as '\'' : every character,
// white space, $, `, \, % and line breaks included, reaches the shell as it is.
std::string shell_quoted(const std::string &value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string variable_line(const char *name, const std::string &value)
{
    return std::string(name) + "=" + shell_quoted(value) + "\n";
}

std::string pack_folder()
{
    char pack[CODEGEN_PATH_MAX];
    return codegen_toolchain_find(pack, int(sizeof pack)) ? pack : "";
}

// The fixed body after the variables. The display name travels as
// DISPLAY_NAME: DISPLAY is the X server the rebuilt game opens its window on.
const char kScriptBody[] = R"SH(
fail() {
    printf '\n%s\n' "$1"
    if [ -t 0 ] && [ -t 1 ]; then
        printf 'Press Enter to close.\n'
        read -r _ || true
    fi
    exit 1
}

if [ -t 1 ]; then printf '\033]0;%s - rebuilding\007' "$DISPLAY_NAME"; fi

printf 'Waiting for %s to exit...\n' "$DISPLAY_NAME"
while kill -0 "$PARENT_PID" 2>/dev/null; do
    # An ended process its parent has not collected yet counts as gone.
    case "$(cat "/proc/$PARENT_PID/stat" 2>/dev/null)" in
    *") Z "*) break ;;
    esac
    sleep 1
done

if [ -n "$PACK" ] && [ -f "$PACK/env.sh" ]; then . "$PACK/env.sh"; fi
cd "$ROOT" || fail "The project folder is gone."

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    mkdir -p "$BUILD_DIR"
    now="$BUILD_DIR/.rebuild-now"
    : > "$now"
    find . -name build -prune -o -type f -newer "$now" -exec touch -c {} +
    rm -f "$now"
    echo "Configuring..."
    "$CMAKE" -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release ||
        fail "Configure failed. Fix the errors above, then retry."
fi

echo "Building..."
exec 4>&1
status=$( { { "$CMAKE" --build "$BUILD_DIR" --parallel --target "$TARGET" 2>&1; echo $? >&3; } |
    tee -a "$BUILD_DIR/orvane_rebuild.log" >&4; } 3>&1 )
exec 4>&-
[ "$status" = 0 ] || fail "Build failed. Fix the errors above, then rebuild manually."

printf 'Starting %s...\n' "$DISPLAY_NAME"
cd "$ROOT" || fail "The project folder is gone."
exec "$EXE" --launcher
)SH";

std::string script_text()
{
    const State &s = state();
    std::string name = s.display_name;
    for (char &c : name)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::string text = "#!/bin/sh\n# Rebuilds " + name + " once the launcher has exited.\n";
    text += variable_line("PARENT_PID", std::to_string(long(getpid())));
    text += variable_line("CMAKE", codegen_cmake_path());
    text += variable_line("BUILD_DIR", s.build_dir);
    text += variable_line("EXE", s.rebuilt_exe);
    text += variable_line("ROOT", s.root);
    text += variable_line("TARGET", s.target);
    text += variable_line("DISPLAY_NAME", s.display_name);
    text += variable_line("PACK", pack_folder());
    return text + kScriptBody;
}

std::string script_path()
{
    return join(state().build_dir, "recomp_deferred_rebuild.sh");
}

void report(LauncherProgressFn progress, void *job, float fraction, const char *text)
{
    if (progress)
        progress(job, fraction, text);
}

} // namespace

extern "C" {

bool codegen_write_rebuild_script(char *message, int size)
{
    std::string path = script_path();
    if (state().build_dir.empty() || path.size() > kPathMax) {
        copy_out(message, size, "Failed to form helper path.");
        return false;
    }
    codegen_mkdirs(state().build_dir.c_str());
    std::string text = script_text();
    char tmp[kPathMax + 64];
    std::FILE *f = plat_replace_begin(path.c_str(), tmp, sizeof tmp);
    bool ok = false;
    if (f) {
        bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = plat_replace_finish(f, tmp, path.c_str(), written) != 0;
    }
    if (!ok) {
        copy_out(message, size, "Failed to write rebuild helper: " + path);
        return false;
    }
    chmod(path.c_str(), 0755);
    return true;
}

int codegen_rebuild(const char *input, char *out, int out_size, char *message, int message_size,
                    LauncherProgressFn progress, void *job)
{
    (void)input;
    codegen_set_deferred_rebuild(false);
    const State &s = state();
    if (!s.found || s.build_dir.empty()) {
        copy_out(message, message_size, "Project tree is not available.");
        return 0;
    }
    char resolve[256];
    if (!codegen_tools_resolve(resolve, int(sizeof resolve))) {
        report(progress, job, 0.02f, "Toolchain missing — fetching…");
        if (!codegen_toolchain_install(1, nullptr, message, message_size, progress, job))
            return 0;
        codegen_tools_resolve(resolve, int(sizeof resolve));
    }
    if (!codegen_cmake_path()[0]) {
        copy_out(message, message_size, "CMake build environment is not available.");
        return 0;
    }
    report(progress, job, 0.4f, "Scheduling rebuild after exit…");
    std::string path = script_path();
    if (!out || out_size <= 0 || path.size() >= size_t(out_size)) {
        copy_out(message, message_size, "Failed to form helper path.");
        return 0;
    }
    if (!codegen_write_rebuild_script(message, message_size))
        return 0;
    codegen_set_deferred_rebuild(true);
    copy_out(out, out_size, path);
    report(progress, job, 1.0f, "Exiting so the helper can rebuild and restart the game…");
    return 1;
}

} // extern "C"
