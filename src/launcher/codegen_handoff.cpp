// The setup build's hand-over at start: when the project's rebuilt game
// exists and is not older than this program, it is started with --launcher
// and this process ends.
#include "launcher/codegen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/codegen_internal.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/process_run.h"

namespace {

// Strict comparison, seconds first and nanoseconds only on a tie: 101 s 0 ns is newer than 100 s 9
// ns, while equal stamps give false, so a rebuilt game of the same age is still started.
bool newer(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

} // namespace

extern "C" void codegen_setup_handoff(void)
{
    // The second variable is set below just before the start, so a process that inherits it stops
    // here rather than handing over again.
    if (codegen::env_on("ORVANE_NO_HANDOFF") || codegen::env_on("ORVANE_SETUP_HANDOFF"))
        return;
    const codegen::State &s = codegen::state();
    struct stat rebuilt {};
    if (s.rebuilt_exe.empty() || stat(s.rebuilt_exe.c_str(), &rebuilt) != 0 || !S_ISREG(rebuilt.st_mode))
        return;
    char own_path[codegen::kPathMax + 1];
    struct stat own {};
    // When this program's own file can't be found or read, both checks below are skipped and the
    // hand-over goes ahead.
    bool own_known = desktop_module_path(own_path, sizeof own_path) && stat(own_path, &own) == 0;
    // The same file under any name is this program itself.
    if (own_known && own.st_dev == rebuilt.st_dev && own.st_ino == rebuilt.st_ino)
        return;
    if (own_known && newer(own, rebuilt)) {
        std::fprintf(stderr,
                     "orvane-codegen: %s is newer than the rebuilt game in build/ — rebuild before playing, or the "
                     "update does nothing\n",
                     own_path);
        return;
    }
    std::fprintf(stderr, "orvane-codegen: this is the setup build; the rebuilt game is %s — starting it instead\n",
                 s.rebuilt_exe.c_str());
    // Stays set if the start fails, so a later call in this process returns at once.
    setenv("ORVANE_SETUP_HANDOFF", "1", 1);
    const char *argv[] = {s.rebuilt_exe.c_str(), "--launcher", nullptr};
    // Zero means the execute check passed; if the spawn then fails, the message below reports
    // ENOEXEC in its place.
    unsigned long code = access(s.rebuilt_exe.c_str(), X_OK) == 0 ? 0 : (unsigned long)errno;
    if (code == 0 && plat_spawn_in(argv, s.root.empty() ? nullptr : s.root.c_str(), 0, nullptr) >= 0) {
        std::fflush(nullptr);
        std::exit(0);
    }
    std::fprintf(stderr, "orvane-codegen: could not start it (%lu) — staying in the setup host\n",
                 code ? code : (unsigned long)ENOEXEC);
}
