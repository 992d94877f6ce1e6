// The crash layer: real faults in child processes become exception records
// (or the signal path) and end with 128 + signal; thread snapshots see other
// threads with names and stacks; the minidump's container is well formed.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/crash_layer.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs this same program again as a child for each kind of fault and checks the child's stderr and
// exit status, then checks thread capture and the minidump writer in its own process. The child is
// the CrashLayerChild test, picked by a gtest filter and steered by environment variables. It
// installs the two report functions as the crash layer's callbacks, and the parent searches for
// the lines they print. Both sides must therefore agree on the exact text: a changed format string
// needs the same change in the expected lines.
void report_exception(const PlatException *e)
{
    // The first two parameters are the kind of access (0 read, 1 write, 8 execute) and the address
    // touched in hex: a write to address 16 prints access=1 fault=10.
    std::fprintf(stderr, "exception code=%08X nparams=%u access=%llu fault=%llx signo=%d addr_set=%d\n", e->code,
                 e->nparams, (unsigned long long)e->params[0], (unsigned long long)e->params[1], e->signo,
                 e->address != 0);
    std::fflush(stderr);
    if (std::getenv("ORVANE_TEST_FAULT_AGAIN")) {
        // Faults again while the callback is still running. The pointer itself is volatile, so the
        // compiler cannot see the bad address and drop or replace the store.
        volatile int *volatile p = (volatile int *)(uintptr_t)32;
        *p = 2;
    }
}

void report_signal(int sig)
{
    std::fprintf(stderr, "signal path %d\n", sig);
    std::fflush(stderr);
    if (std::getenv("ORVANE_TEST_FAULT_AGAIN")) {
        // This fault is a SIGSEGV even when the path was started by SIGABRT, so the exit status
        // shows which of the two signals was kept.
        volatile int *volatile p = (volatile int *)(uintptr_t)32;
        *p = 2;
    }
}

// A real divide fault, not the sanitizer's report of one.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int divide(int a, int b)
{
    // The volatile copies stop the compiler from working out 1 / 0 itself; the division has to run
    // for SIGFPE to be raised.
    volatile int num = a, den = b;
    return num / den;
}

// clang's check of indirect calls reads bytes before the callee, which
// would turn the jump to a bad address into a read fault.
#if defined(__clang__)
#define NO_CALL_CHECK __attribute__((no_sanitize("function")))
#else
#define NO_CALL_CHECK
#endif

// Each level keeps a page and uses it after the call: no loop, no tail call.
[[gnu::noinline]] int overflow_stack(int depth)
{
    // 1 << 30 levels of 4096 bytes would need 4 TiB of stack. The test exists so that the
    // recursion has an end the compiler can see.
    if (depth == 1 << 30)
        return 0; // never: the stack ends long before
    volatile char page[4096];
    page[0] = char(depth);
    return overflow_stack(depth + 1) + page[0];
}

// An unknown kind raises nothing and returns; the child then exits with 0, which matches no
// expected status.
[[gnu::noinline]] NO_CALL_CHECK void fault(const std::string &kind)
{
    if (kind == "read") {
        volatile int *volatile p = (volatile int *)(uintptr_t)16;
        std::fprintf(stderr, "%d\n", *p);
    } else if (kind == "write") {
        volatile int *volatile p = (volatile int *)(uintptr_t)16;
        *p = 1;
    } else if (kind == "execute") {
        void (*volatile fn)(void) = (void (*)(void))(uintptr_t)16;
        fn();
    } else if (kind == "divide") {
        std::fprintf(stderr, "%d\n", divide(1, 0));
    } else if (kind == "illegal") {
        __builtin_trap();
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "thread-overflow") {
        // A thread of the program: its own alternate stack takes the handler.
        std::thread t([] {
            // An alternate signal stack belongs to one thread, so this must run before the
            // overflow: the handler cannot run on a stack that is used up.
            plat_crash_thread_enter();
            std::fprintf(stderr, "%d\n", overflow_stack(0));
        });
        t.join();
    }
}

// Child: installs the crash layer and faults as ORVANE_TEST_FAULT says.
TEST(CrashLayerChild, Main)
{
    const char *kind = std::getenv("ORVANE_TEST_FAULT");
    if (!kind)
        GTEST_SKIP() << "runs only as a child";
    // Must come before fault(), or the signal would kill the child without a report.
    plat_crash_install(report_signal, report_exception);
    fault(kind);
    // Reached only if no fault ended the process; 0 then makes the parent's status check fail.
    std::_Exit(0);
}

testutil::ProcResult run_child(const std::string &kind, std::vector<std::string> env = {})
{
    env.push_back("ORVANE_TEST_FAULT=" + kind);
    return testutil::run_process({"/proc/self/exe", "--gtest_filter=CrashLayerChild.Main"}, "", env);
}

TEST(CrashLayer, FaultsBecomeExceptionRecords)
{
    struct Case {
        const char *kind;
        int status;
        // Searched for as a substring, so a prefix is enough: the thread-overflow line stops
        // before the fault address, which depends on where the thread's stack lies.
        const char *line;
    } cases[] = {
        {"read", 128 + SIGSEGV, "exception code=C0000005 nparams=2 access=0 fault=10 signo=11 addr_set=1\n"},
        {"write", 128 + SIGSEGV, "exception code=C0000005 nparams=2 access=1 fault=10 signo=11 addr_set=1\n"},
        {"execute", 128 + SIGSEGV, "exception code=C0000005 nparams=2 access=8 fault=10 signo=11 addr_set=1\n"},
        {"divide", 128 + SIGFPE, "exception code=C0000094 nparams=0 access=0 fault=0 signo=8 addr_set=1\n"},
        {"illegal", 128 + SIGILL, "exception code=C000001D nparams=0 access=0 fault=0 signo=4 addr_set=1\n"},
        {"abort", 128 + SIGABRT, "signal path 6\n"},
        {"thread-overflow", 128 + SIGSEGV, "exception code=C0000005 nparams=2 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        auto r = run_child(c.kind);
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
}

// A fault inside the handler path ends the process at once, with the status
// of the signal that started the path (not the new fault's).
TEST(CrashLayer, FaultInsideTheHandlerEndsAtOnce)
{
    struct Case {
        const char *kind;
        int status;
        // The short prefix would also count a record of the second fault, whose address 32 gives a
        // different full line.
        const char *line;
    } cases[] = {{"write", 128 + SIGSEGV, "exception code="}, {"abort", 128 + SIGABRT, "signal path 6\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        auto r = run_child(c.kind, {"ORVANE_TEST_FAULT_AGAIN=1"});
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        // Reported once: the second fault did not run the path again.
        EXPECT_EQ(testutil::count_of(r.err, c.line), 1u) << r.err;
    }
}

// Shared by the test and one helper thread. The helper stores tid before ready, so a reader that
// sees ready set also sees the right tid.
struct Helper {
    std::atomic<int> ready{0};
    std::atomic<int> stop{0};
    std::atomic<long> tid{0};
};

void helper_main(Helper *h, const char *name, bool block)
{
    pthread_setname_np(pthread_self(), name);
    // With every signal blocked, this thread cannot answer the capture's signal and has to be
    // missing from the snapshot.
    if (block) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
    }
    h->tid = plat_gettid();
    h->ready = 1;
    while (!h->stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(CrashLayer, ThreadSnapshotsWithNamesAndStacks)
{
    Helper answering, deaf;
    std::thread a(helper_main, &answering, "orv-helper", false);
    std::thread b(helper_main, &deaf, "orv-deaf", true);
    while (!answering.ready || !deaf.ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    static PlatThread threads[PLAT_THREAD_MAX];
    int n = plat_capture_threads(nullptr, threads, PLAT_THREAD_MAX);
    // Both threads are stopped and joined before the first ASSERT: an early return with a joinable
    // std::thread would call std::terminate.
    answering.stop = deaf.stop = 1;
    a.join();
    b.join();
    ASSERT_GE(n, 2);
    EXPECT_EQ(threads[0].tid, plat_gettid());
    EXPECT_GE(threads[0].nframes, 2);
    const PlatThread *seen = nullptr;
    for (int i = 0; i < n; i++) {
        EXPECT_NE(threads[i].tid, deaf.tid.load()) << "a thread that blocks the signal is left out";
        if (threads[i].tid == answering.tid)
            seen = &threads[i];
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen->name, "orv-helper");
    EXPECT_NE(seen->rsp, 0u);
    EXPECT_GE(seen->nframes, 2);
    // Its stack passes through the helper's own function.
    bool found = false;
    for (int i = 0; i < seen->nframes; i++) {
        char name[256], file[512];
        unsigned long line = 0;
        // Frames after the first are return addresses, which point behind the call. One byte less
        // lies inside the call, so a call at the very end of a function is not credited to the
        // next one.
        plat_symbolize(seen->frames[i] - (i ? 1 : 0), name, sizeof name, file, sizeof file, &line);
        if (std::strstr(name, "helper_main"))
            found = true;
    }
    EXPECT_TRUE(found);
}

// Reads four bytes, lowest first: 4D 44 4D 50 gives 0x504D444D. The index is not checked, so off +
// 3 must lie inside b.
uint32_t u32(const std::vector<uint8_t> &b, size_t off)
{
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

TEST(CrashLayer, MinidumpContainer)
{
    testutil::TempDir dir;
    static PlatThread threads[PLAT_THREAD_MAX];
    static PlatModule modules[PLAT_MODULE_MAX];
    int nt = plat_capture_threads(nullptr, threads, PLAT_THREAD_MAX);
    int nm = plat_list_modules(modules, PLAT_MODULE_MAX);
    ASSERT_GE(nm, 1);
    PlatSystemInfo sys;
    plat_system_info(&sys);
    EXPECT_GE(sys.cpus, 1u);
    EXPECT_GT(sys.ram_total_mb, 0u);
    PlatException e{};
    e.code = PLAT_EXC_ACCESS_VIOLATION;
    e.address = 0x1234;
    e.nparams = 2;
    e.params[0] = 1;
    e.params[1] = 0x10;
    e.tid = plat_gettid();
    fs::path p = dir / "d.dmp";
    ASSERT_EQ(plat_write_minidump(p.c_str(), threads, nt, modules, nm, &sys, &e), 1);
    auto b = testutil::read_file(p);
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(u32(b, 0), 0x504D444Du);
    EXPECT_EQ(u32(b, 8), 4u);
    uint32_t dir_rva = u32(b, 12);
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < 4; i++) {
        // A directory entry is 12 bytes: type, size and file offset, so entry 2 starts at dir_rva
        // + 24.
        uint32_t type = u32(b, dir_rva + i * 12), size = u32(b, dir_rva + i * 12 + 4),
                 rva = u32(b, dir_rva + i * 12 + 8);
        types.push_back(type);
        // Widened to size_t first, since a 32-bit sum could wrap and pass.
        ASSERT_LE(size_t(rva) + size, b.size());
        if (type == 3) {
            EXPECT_EQ(u32(b, rva), uint32_t(nt));
            // The first thread's context holds its instruction pointer.
            uint32_t ctx = u32(b, rva + 4 + 44);
            uint64_t rip = u32(b, ctx + 0xF8) | uint64_t(u32(b, ctx + 0xFC)) << 32;
            EXPECT_EQ(rip, threads[0].rip);
        } else if (type == 4) {
            EXPECT_EQ(u32(b, rva), uint32_t(nm));
            uint32_t name = u32(b, rva + 4 + 20);
            uint32_t len = u32(b, name);
            std::string first;
            // The length counts bytes of UTF-16 text, so len / 2 characters follow it. Taking the
            // low byte of each is enough for an ASCII path.
            for (uint32_t k = 0; k < len / 2; k++)
                first += char(b[name + 4 + 2 * k]);
            EXPECT_EQ(first, modules[0].path);
        } else if (type == 6) {
            EXPECT_EQ(u32(b, rva), uint32_t(e.tid));
            EXPECT_EQ(u32(b, rva + 8), 0xC0000005u);
            EXPECT_EQ(u32(b, rva + 24), 0x1234u);
            EXPECT_EQ(u32(b, rva + 32), 2u);
            EXPECT_EQ(u32(b, rva + 40), 1u);
            EXPECT_EQ(u32(b, rva + 48), 0x10u);
        }
    }
    // The order of the streams is checked too: system info, threads, modules, exception.
    EXPECT_EQ(types, (std::vector<uint32_t>{7, 3, 4, 6}));
}

} // namespace
