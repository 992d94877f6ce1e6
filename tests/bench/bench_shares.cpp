/*
 * Measures how long the picture, sound and DMA entry points run by passing each wrapped call
 * through timed, which books the time to a part. The wrappers call the __real_ functions and hand
 * back their results. Nested calls report their time through g_nested, so no nanosecond is booked
 * twice. The counters are plain globals, so all wrapped calls must come from one thread.
 */
#include "bench_shares.h"

#include <time.h>

#include <cstdint>

#include "chips/apu/module/apu.h"
#include "chips/ppu/ppu.h"
#include "core/dma/dma.h"

extern "C" {
void __real_ppu_render_line(PpuState *ppu, int line);
void __real_apu_run_cycles(ApuState *apu, uint64_t clocks);
int __real_dma_step(DmaBlock *d);
// Weak: a build of an older commit, whose general DMA still steps byte by
// byte, has no dma_run and does not wrap it.
void __real_dma_run(DmaBlock *d) __attribute__((weak));
void __real_dma_hdma_run_line(DmaBlock *d);
}

namespace bench {
namespace {

bool g_on = false;
uint64_t g_ns[kPartCount];
// Time of inner parts to take out of the enclosing one.
uint64_t g_nested = 0;

uint64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// If a DMA lasts 100 ns and 30 ns of it is sound, the sound call books 30 and leaves 30 in
// g_nested; the DMA then books 70 and passes 100 outwards.
template <typename Fn>
auto timed(Part part, Fn &&fn)
{
    if (!g_on)
        return fn();
    uint64_t outer_nested = g_nested;
    g_nested = 0;
    uint64_t start = now_ns();
    struct Done {
        Part part;
        uint64_t start, outer_nested;
        // Runs after fn's result is formed, which lets void and int calls share one return path.
        ~Done()
        {
            uint64_t spent = now_ns() - start;
            g_ns[part] += spent - g_nested;
            g_nested = outer_nested + spent;
        }
    } done{part, start, outer_nested};
    return fn();
}

}  // namespace

void shares_enable(bool on) { g_on = on; }
uint64_t shares_ns(Part p) { return g_ns[p]; }
void shares_reset()
{
    for (auto &n : g_ns)
        n = 0;
    g_nested = 0;
}

}  // namespace bench

extern "C" {
void __wrap_ppu_render_line(PpuState *ppu, int line)
{
    bench::timed(bench::kPicture, [&] { __real_ppu_render_line(ppu, line); });
}
void __wrap_apu_run_cycles(ApuState *apu, uint64_t clocks)
{
    bench::timed(bench::kSound, [&] { __real_apu_run_cycles(apu, clocks); });
}
int __wrap_dma_step(DmaBlock *d)
{
    return bench::timed(bench::kDma, [&] { return __real_dma_step(d); });
}
void __wrap_dma_run(DmaBlock *d)
{
    if (__real_dma_run)
        bench::timed(bench::kDma, [&] { __real_dma_run(d); });
}
void __wrap_dma_hdma_run_line(DmaBlock *d)
{
    bench::timed(bench::kDma, [&] { __real_dma_hdma_run_line(d); });
}
}
