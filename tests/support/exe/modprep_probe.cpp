// Runs the launcher with a fake asynchronous mod provider, for the tests of
// PLAY's mod preparation.
//   modprep_probe wait <start file>
//       prepare answers "continue on the worker"; the worker reports 0.3
//       "step", then 1.5, then waits until a report returns 0.
//   modprep_probe ready <start file>
//       prepare answers "ready" at once.
// Prints the run's result, the provider's call counts, the progress the
// record held after the reports and the Mods page's line.
#include "launcher/launcher_services.h"
#include "launcher/play_prepare.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool g_wait = false;
std::atomic<int> g_prepares{0}, g_commits{0}, g_progress_calls{0}, g_worker_runs{0};
std::atomic<bool> g_stopped_by_cancel{false};
float g_progress_after = 0.0f;
std::string g_text_after;

int commit(void *, const char *)
{
    g_commits++;
    return 1;
}

const char *error(void *)
{
    return "";
}

int prepare(void *, const char *)
{
    g_prepares++;
    return g_wait ? 0 : 1;
}

void *context(void *)
{
    return reinterpret_cast<void *>(0x51);
}

int prepare_with_progress(void *, const char *, ModPrepareProgressFn progress, void *job)
{
    g_worker_runs++;
    g_progress_calls++;
    progress(job, 0.3f, "step");
    g_progress_calls++;
    progress(job, 1.5f, nullptr);
    auto *record = static_cast<ModPrepJob *>(job);
    {
        std::lock_guard<std::mutex> hold(record->lock);
        g_progress_after = record->progress;
        g_text_after = record->progress_text;
    }
    for (;;) {
        g_progress_calls++;
        if (!progress(job, -1.0f, "waiting")) {
            g_stopped_by_cancel = true;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: modprep_probe wait|ready <start file>\n");
        return 2;
    }
    g_wait = std::strcmp(argv[1], "wait") == 0;
    static ModProviderTable table{};
    table.commit = commit;
    table.error = error;
    table.flags.prepares_async = 1;
    table.prepare = prepare;
    table.prepare_context = context;
    table.prepare_with_progress = prepare_with_progress;

    LauncherPrefs prefs{};
    LauncherHostConfig host{};
    host.title = "Probe Game";
    host.platform_name = "SUPER NINTENDO";
    host.mod_provider = &table;
    char out[1024] = "";
    int r = run_window("Probe", &prefs, &host, ".", argv[2], out, int(sizeof out));
    std::printf("result=%d out=[%s]\n", r, out);
    std::printf("prepares=%d commits=%d workers=%d canceled=%d\n", g_prepares.load(), g_commits.load(),
                g_worker_runs.load(), int(g_stopped_by_cancel.load()));
    if (g_worker_runs)
        std::printf("after_reports=%.1f [%s]\n", double(g_progress_after), g_text_after.c_str());
    return 0;
}
