// Google Benchmark suite of the hot units: bus accesses by region, one
// picture line per background mode, one S-DSP sample, an SPC700 instruction
// mix. The machine comes from the demo cartridge after a few frames, so the
// picture processor holds real tiles and the sound module runs its program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/spc/spc700.h"
#include "chips/ppu/ppu.h"
#include "core/bridge/bridge.h"
#include "core/bridge/interp_game.h"
#include "core/cpu/cpu_state.h"
#include "core/build/machine_build.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"

namespace {

// The demo cartridge run for a few frames; shared by every unit benchmark.
class DemoMachine {
public:
    static DemoMachine &get()
    {
        static DemoMachine machine;
        return machine;
    }
    bool ready() const { return ready_; }
    uint32_t *pixels() { return pixels_.data(); }

private:
    DemoMachine()
    {
        std::ifstream in(ORVANE_BENCH_ROM, std::ios::binary);
        rom_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (rom_.empty() || !snes_machine_build(rom_.data(), uint32_t(rom_.size())))
            return;
        snes_set_game_info(&interp_only_game_info);
        interp_game_reset();
        ppu_set_output(g_ppu, pixels_.data(), 256 * 4, PPU_RENDER_COMPOSITOR);
        for (int f = 0; f < 30; f++) {
            snes_run_frame(0);
            interp_only_game_info.draw();
        }
        ready_ = true;
    }
    std::vector<uint8_t> rom_;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(256 * 240);
    bool ready_ = false;
};

bool need_machine(benchmark::State &state)
{
    if (DemoMachine::get().ready())
        return true;
    state.SkipWithError("the demo cartridge could not be mapped");
    return false;
}

void BM_BusRead(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    uint32_t base = uint32_t(state.range(0));
    uint32_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snes_read(g_snes, base + (offset & 0xFF)));
        offset++;
    }
}
// Work RAM (low mirror and bank $7E), ROM (slow and fast banks), CPU register.
BENCHMARK(BM_BusRead)->Arg(0x000100)->Arg(0x7E2000)->Arg(0x008000)->Arg(0x808000)->Arg(0x004218);

void BM_BusWrite(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    uint32_t base = uint32_t(state.range(0));
    uint8_t value = 0;
    for (auto _ : state) {
        snes_write(g_snes, base + (value & 0x0F), value);
        value++;
    }
}
// Work RAM in bank $7F (nothing of the demo's state lives there) and a
// picture register (colour-math fixed colour, drawn from the next line).
BENCHMARK(BM_BusWrite)->Arg(0x7F8000);

// The bus of recompiled code and of the interpreter (the page table's fast
// pages and the full decode).
void BM_CpuBusRead(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    uint32_t base = uint32_t(state.range(0));
    uint32_t offset = 0;
    for (auto _ : state) {
        uint32_t a = base + (offset & 0xFF);
        benchmark::DoNotOptimize(cpu_read8(&g_cpu, uint8_t(a >> 16), uint16_t(a)));
        offset++;
    }
}
// Work RAM (low mirror and bank $7E), ROM (slow and fast banks), CPU register.
BENCHMARK(BM_CpuBusRead)->Arg(0x000100)->Arg(0x7E2000)->Arg(0x008000)->Arg(0x808000)->Arg(0x004218);

void BM_InterpBusRead(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    uint32_t base = uint32_t(state.range(0));
    uint32_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(interp_bus_read8(&g_cpu, base + (offset & 0xFF)));
        offset++;
    }
}
BENCHMARK(BM_InterpBusRead)->Arg(0x000100)->Arg(0x7E2000)->Arg(0x008000)->Arg(0x808000)->Arg(0x004218);

void BM_CpuBusWrite(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    uint32_t base = uint32_t(state.range(0));
    uint8_t value = 0;
    for (auto _ : state) {
        uint32_t a = base + (value & 0x0F);
        cpu_write8(&g_cpu, uint8_t(a >> 16), uint16_t(a), value);
        value++;
    }
}
// Work RAM in bank $7F and ROM (writes go nowhere).
BENCHMARK(BM_CpuBusWrite)->Arg(0x7F8000)->Arg(0x808000);

void BM_PictureLine(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    int mode = int(state.range(0));
    ppu_set_output(g_ppu, DemoMachine::get().pixels(), 256 * 4, state.range(1) ? PPU_RENDER_COMPOSITOR : 0);
    ppu_write_register(g_ppu, 0x05, uint8_t(mode));  // BGMODE
    ppu_write_register(g_ppu, 0x2C, 0x1F);           // every layer on the main screen
    ppu_write_register(g_ppu, 0x00, 0x0F);           // display on, full brightness
    int line = 1;
    for (auto _ : state) {
        ppu_render_line(g_ppu, line);
        line = line % 224 + 1;
    }
}
// Modes 0 to 7, with the per-pixel renderer (0) and the line compositor (1).
BENCHMARK(BM_PictureLine)->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {0, 1}});

void BM_SoundSample(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    // 32 sound clocks make one S-DSP output sample.
    for (auto _ : state)
        apu_run_cycles(g_snes->apu, 32);
}
BENCHMARK(BM_SoundSample);

// A small SPC700 loop: immediate loads, direct-page read-modify-write,
// arithmetic, an indexed store and a taken branch.
const uint8_t kSpcMix[] = {
    0xE8, 0x12,        // MOV A,#$12
    0x8D, 0x34,        // MOV Y,#$34
    0x84, 0x10,        // ADC A,$10
    0xC4, 0x10,        // MOV $10,A
    0xAB, 0x11,        // INC $11
    0xD5, 0x00, 0x03,  // MOV $0300+X,A
    0x3D,              // INC X
    0x1C,              // ASL A
    0xCF,              // MUL YA
    0x2F, 0xEE,        // BRA back to the start
};

void BM_SpcMix(benchmark::State &state)
{
    std::unique_ptr<ApuState, void (*)(ApuState *)> apu(apu_create(), apu_destroy);
    if (!apu) {
        state.SkipWithError("no sound module");
        return;
    }
    std::copy(std::begin(kSpcMix), std::end(kSpcMix), apu->ram + 0x0200);
    apu->spc->pc = 0x0200;
    int64_t instructions = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; i++)
            benchmark::DoNotOptimize(spc_step(apu->spc));
        instructions += 100;
    }
    state.SetItemsProcessed(instructions);
}
BENCHMARK(BM_SpcMix);

}  // namespace

// One general DMA as games make them every frame, through the MDMAEN write
// (so with the clock advance it costs): 8 KB to VRAM in mode 1, 512 bytes to
// CGRAM or 544 bytes to OAM, from work RAM or ROM. Runs last: it overwrites
// the demo's VRAM, palette and sprites.
void BM_GeneralDma(benchmark::State &state)
{
    if (!need_machine(state))
        return;
    const uint8_t b = uint8_t(state.range(0));
    const uint32_t src = uint32_t(state.range(1));
    const uint16_t size = b == 0x18 ? 0x2000 : b == 0x22 ? 0x200 : 0x220;
    for (auto _ : state) {
        snes_write(g_snes, 0x2115, 0x80);
        snes_write(g_snes, 0x2116, 0x00);
        snes_write(g_snes, 0x2117, 0x00);
        snes_write(g_snes, 0x2121, 0x00);
        snes_write(g_snes, 0x2102, 0x00);
        snes_write(g_snes, 0x2103, 0x00);
        snes_write(g_snes, 0x4370, b == 0x18 ? 0x01 : 0x00);
        snes_write(g_snes, 0x4371, b);
        snes_write(g_snes, 0x4372, uint8_t(src));
        snes_write(g_snes, 0x4373, uint8_t(src >> 8));
        snes_write(g_snes, 0x4374, uint8_t(src >> 16));
        snes_write(g_snes, 0x4375, uint8_t(size));
        snes_write(g_snes, 0x4376, uint8_t(size >> 8));
        snes_write(g_snes, 0x420B, 0x80);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_GeneralDma)->Args({0x18, 0x7F0000})->Args({0x18, 0x818000})->Args({0x22, 0x7F0000})->Args({0x04, 0x7F0000});
