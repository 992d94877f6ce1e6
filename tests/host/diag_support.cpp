#include "diag_support.h"

#include <stb/stb_image.h>

#include "test_util.h"

namespace diagtest {

static FakeMachine *g_fake;

static const DiagMachineOps k_fake_ops = {
    [] { return g_fake->frame; },
    [] { return g_fake->wram.data(); },
    [](DiagCpuRegs *out) { *out = g_fake->regs; },
    [](uint32_t addr) -> uint8_t {
        g_fake->peeks.push_back(addr);
        return (uint8_t)(addr & 0xFF);
    },
    [] { return g_fake->interp_pc; },
    [] { return g_fake->function; },
    [](const uint32_t **px, uint32_t *pitch, int *left, int *height) {
        if (g_fake->fb.empty())
            return 0;
        *px = g_fake->fb.data();
        *pitch = g_fake->pitch;
        *left = g_fake->left;
        *height = g_fake->height;
        return 1;
    },
};

MachineScope::MachineScope()
{
    g_fake = &m;
    diag_set_machine_ops(&k_fake_ops);
}

MachineScope::~MachineScope()
{
    diag_set_machine_ops(nullptr);
    g_fake = nullptr;
}

std::vector<uint32_t> decode_bmp(const std::filesystem::path &p, int *w, int *h)
{
    int comp = 0;
    unsigned char *px = stbi_load(p.c_str(), w, h, &comp, 4);
    std::vector<uint32_t> out;
    if (!px)
        return out;
    out.resize((size_t)*w * (size_t)*h);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = (uint32_t)px[i * 4] << 16 | (uint32_t)px[i * 4 + 1] << 8 | px[i * 4 + 2];
    stbi_image_free(px);
    return out;
}

uint32_t crc32_bitwise(const uint8_t *data, size_t len)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int b = 0; b < 8; b++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool json_ok(const std::filesystem::path &p)
{
    auto r = testutil::run_process({"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", p.string()});
    return r.exit_code == 0;
}

} // namespace diagtest
