// The game build on a DSP-1 board: the fixture cartridge runs every DSP-1
// command of its table through the ports and stores the results in work RAM;
// they must equal the reference below, written from the chip's formulas on
// their own (64-bit arithmetic, explicit 16-bit wraps) rather than taken from
// the chip model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../chips/dsp1_lle_program.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using i64 = int64_t;

i64 w16(i64 v) { return int16_t(uint16_t(uint64_t(v) & 0xFFFF)); }
i64 w32(i64 v) { return int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFF)); }
i64 sra(i64 v, int n) { return v >> n; } // arithmetic on the host, as on the chip
i64 fx(i64 a, i64 b) { return w16(sra(w16(a) * w16(b), 15)); }

struct Ref {
    i64 S[18] = {};
    bool valid = false;
    i64 last02[7] = {};

    static i64 q(i64 x)
    {
        i64 hi = w16(x & 0xFF00);
        double v = std::trunc(std::sin(double(hi) * M_PI / 32768.0) * 32768.0);
        return i64(std::clamp(v, -32768.0, 32767.0));
    }
    static i64 sine(i64 a)
    {
        a = w16(a);
        if (a < 0) return a == -32768 ? 0 : w16(-sine(w16(-a)));
        i64 f = sra((a & 255) * 102944, 15);
        i64 r = q(a) + sra(q(a + 0x4000) * f, 15);
        return w16(std::min<i64>(r, 32767));
    }
    static i64 cosine(i64 a)
    {
        a = w16(a);
        if (a < 0) {
            if (a == -32768) return -32768;
            a = w16(-a);
        }
        i64 f = sra((a & 255) * 102944, 15);
        i64 r = q(a + 0x4000) - sra(q(a) * f, 15);
        return w16(r < -32768 ? -32767 : r);
    }
    static std::pair<i64, i64> inv(i64 c, i64 e)
    {
        c = w16(c);
        if (c == 0) return {0x7FFF, 47};
        i64 sign = 1;
        if (c < 0) {
            c = c == -32768 ? 0x7FFF : -c;
            sign = -1;
        }
        while (c < 0x4000) {
            c <<= 1;
            e--;
        }
        if (c == 0x4000) {
            if (sign > 0) return {0x7FFF, w16(1 - e)};
            return {w16(0xC000), w16(1 - (e - 1))};
        }
        uint64_t m = uint64_t(c) & ~uint64_t(0x7F);
        i64 h = i64(std::min<uint64_t>((m / 2 + 0x20000000) / m, 0x7FFF));
        for (int k = 0; k < 2; k++) h = w16(2 * (h + sra(-(sra(h * c, 15) * h), 15)));
        return {w16(sign * h), w16(1 - e)};
    }
    static std::pair<i64, i64> norm16(i64 x)
    {
        x = w16(x);
        uint64_t v = uint64_t(x < 0 ? ~x : x) & 0xFFFF;
        int c = 0;
        for (int bit = 14; bit >= 0 && !(v >> bit & 1); bit--) c++;
        return {w16(x << c), c};
    }
    static std::pair<i64, i64> norm32(i64 v)
    {
        v = w32(v);
        uint64_t u = uint64_t(v < 0 ? ~v : v) & 0xFFFFFFFF;
        int k = 0;
        for (int bit = 29; bit >= 0 && !(u >> bit & 1); bit--) k++;
        uint64_t m = ((uint64_t(uint32_t(v)) << k) & 0xFFFFFFFF) >> 15 & 0xFFFF;
        if (k == 4) m = (m - ((uint64_t(v) & 0xFFFF) >> 11 & 15)) & 0xFFFF;
        return {w16(i64(m)), k};
    }
    static i64 sat(i64 x, i64 e)
    {
        if (e > 0) return x > 0 ? 0x7FFF : x < 0 ? -32767 : 0;
        if (e < 0) return -e >= 16 ? 0 : w16(sra(x, int(-e)));
        return w16(x);
    }
    static i64 root(i64 i)
    {
        uint64_t v = uint64_t(i) * 1073676293ull >> 6;
        uint64_t r = 0;
        while ((r + 1) * (r + 1) <= v) r++;
        return i64(r & 0xFFFF);
    }
    static i64 sum3(const std::vector<i64> &p) { return w32(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

    std::vector<i64> run(int cmd, std::vector<i64> p)
    {
        for (auto &v : p) v = w16(v);
        switch (cmd) {
        case 0x00: return {fx(p[0], p[1])};
        case 0x20: return {w16(fx(p[0], p[1]) | 1)};
        case 0x10: { auto [a, b] = inv(p[0], p[1]); return {a, b}; }
        case 0x04: return {fx(p[1], sine(p[0])), fx(p[1], cosine(p[0]))};
        case 0x0C: {
            i64 s = sine(p[0]), c = cosine(p[0]);
            return {w16(fx(c, p[1]) + fx(s, p[2])), w16(fx(c, p[2]) - fx(s, p[1]))};
        }
        case 0x08: {
            uint64_t r = uint64_t(uint32_t(sum3(p)));
            return {w16(i64(r * 2)), w16(i64(r >> 15))};
        }
        case 0x18: return {w16(sra(sum3(p) - p[3] * p[3], 15))};
        case 0x28: {
            i64 s = sum3(p);
            if (s == 0) return {0};
            auto [qq, k] = norm32(s);
            if (k & 1) qq = sra(qq, 1);
            i64 j = sra(qq, 9);
            i64 v = sra((root(j + 1) - root(j)) * (qq & 0x1FF), 9) + root(j);
            if (qq & 0x200) v += root(j) - root(j + 1);
            return {w16(sra(v, int(k >> 1)))};
        }
        case 0x02: return setup(p);
        case 0x06: return project(p);
        case 0x0A: return raster(p[0]);
        }
        return {};
    }

    std::vector<i64> setup(const std::vector<i64> &p)
    {
        for (int i = 0; i < 7; i++) last02[i] = p[i];
        valid = false;
        S[0] = sine(p[5]); S[1] = cosine(p[5]); S[2] = sine(p[6]); S[3] = cosine(p[6]);
        S[6] = fx(S[3], 0x7FFF); S[5] = fx(S[1], S[2]); S[4] = fx(w16(-S[0]), S[2]);
        i64 gx = w16(p[0] + sra(S[4] * p[3], 15)), gy = w16(p[1] + sra(S[5] * p[3], 15)),
            gz = w16(p[2] + sra(S[6] * p[3], 15));
        S[7] = w16(gx - sra(p[4] * S[4], 15)); S[8] = w16(gy - sra(p[4] * S[5], 15));
        S[9] = w16(gz - sra(p[4] * S[6], 15));
        S[12] = p[4];
        auto [n4, c4] = norm16(p[4]); S[10] = n4; S[11] = w16(-c4);
        auto [nz, cz] = norm16(gz); S[13] = nz; S[14] = w16(-cz);
        auto [ic, ie] = inv(S[3], 0);
        auto [t, ct] = norm16(fx(S[13], ic));
        i64 V = sat(t, ie - ct - cz), T = fx(S[2], V);
        i64 W = fx(p[4], S[3]); S[15] = W;
        auto [ic2, ie2] = inv(S[2], 0);
        auto [wn, a] = norm16(W);
        auto [w, b] = norm16(fx(wn, ic2));
        std::vector<i64> out = {0, sat(w16(-w), ie2 - a - b), w16(gx + sra(S[0] * T, 15)), w16(gy - sra(S[1] * T, 15))};
        auto [i16v, i16e] = inv(S[3], 0); S[16] = i16v; S[17] = i16e;
        valid = true;
        return out;
    }

    std::vector<i64> project(const std::vector<i64> &p)
    {
        i64 d[3], k[3];
        for (int i = 0; i < 3; i++) {
            auto [dd, kk] = norm32(p[i] - S[7 + i]);
            d[i] = sra(dd, 1);
            k[i] = kk - 1;
        }
        i64 kmin = std::min({k[0], k[1], k[2]});
        for (int i = 0; i < 3; i++) {
            i64 j = k[i] - kmin;
            d[i] = j > 0 ? (j >= 16 ? 0 : sra(d[i], int(j))) : fx(d[i], 0x7FFF);
        }
        i64 E = 16 - kmin;
        i64 t = w16(-(fx(S[6], d[2]) + fx(S[5], d[1]) + fx(S[4], d[0])));
        t = E >= 0 ? t * (i64(1) << E) : sra(t, int(-E));
        t = t == -1 ? 0 : sra(t, 1);
        i64 u = w32(t + (S[12] & 0xFFFF));
        auto [m, km] = norm32(u);
        i64 e1 = 15 - km;
        auto [ic, ie] = inv(m, 0);
        i64 Rn = fx(ic, S[10]);
        i64 h = w16(fx(fx(S[1], 0x7FFF), d[0]) + fx(fx(S[0], 0x7FFF), d[1]));
        auto [hn, c1] = norm16(fx(h, Rn));
        i64 v = w16(fx(fx(S[1], S[3]), d[1]) + fx(fx(w16(-S[2]), 0x7FFF), d[2]) + fx(fx(w16(-S[0]), S[3]), d[0]));
        auto [vn, c2] = norm16(fx(v, Rn));
        auto [rn, c3] = norm16(Rn);
        return {sat(hn, E + S[11] - e1 - c1), sat(vn, E + S[11] - e1 - c2), sat(rn, S[11] - e1 - 7 + ie - c3)};
    }

    std::vector<i64> raster(i64 line)
    {
        auto [ic, ie] = inv(w16(fx(S[2], line) + S[15]), 7);
        i64 e1 = ie + S[14], e2 = e1 + S[17];
        i64 r = fx(S[13], ic);
        auto [rn, c] = norm16(r);
        i64 D1 = sat(rn, e1 - c);
        auto [qn, c2] = norm16(fx(S[16], r));
        i64 D2 = sat(qn, e2 - c2);
        return {fx(S[1], D1), fx(w16(-S[0]), D2), fx(S[0], D1), fx(S[1], D2)};
    }
};

struct Row {
    int cmd;
    std::vector<i64> params;
    int results; // words read
};

// The fixture's table (tests/roms/lorom_dsp1cmds.s), $FE rows left out.
const std::vector<Row> &table()
{
    static const std::vector<Row> rows = {
        {0x00, {0x4000, 0x4000}, 1}, {0x00, {0x8000, 0x7FFF}, 1}, {0x20, {0x4000, 0x4000}, 1},
        {0x20, {0x1234, 0xC321}, 1}, {0x10, {0, 0}, 2}, {0x10, {0x4000, 0}, 2}, {0x10, {0x1234, 3}, 2},
        {0x10, {0x8000, 0xFFFE}, 2}, {0x04, {0x2000, 0x7000}, 2}, {0x04, {0x9123, 0x4567}, 2},
        {0x0C, {0x1800, 0x1000, 0x2000}, 2}, {0x0C, {0xC000, 0xF000, 0x0800}, 2},
        {0x08, {0x4000, 0x4000, 0x4000}, 2}, {0x08, {0x8000, 0x8000, 0x8000}, 2},
        {0x18, {0x1000, 0x2000, 0x3000, 0x1800}, 1}, {0x28, {0x0300, 0x0400, 0}, 1},
        {0x28, {0x1000, 0xF000, 0x0800}, 1}, {0x02, {0, 0, 0x300, 0x100, 0x200, 0, 0x1800}, 4},
        {0x06, {0x40, 0xFFC0, 0x100}, 3}, {0x06, {0x800, 0x20, 0x500}, 3}, {0x0A, {0x50}, 8},
        {0x80, {}, 0}, {0x02, {0x100, 0xFF00, 0x400, 0x80, 0x180, 0x4000, 0xE000}, 4},
        {0x06, {0x200, 0x100, 0x300}, 3}, {0x0A, {0xFFF0}, 4}, {0x00, {0x7FFF, 0x7FFF}, 1}};
    return rows;
}

std::vector<int16_t> reference()
{
    Ref ref;
    std::vector<int16_t> out;
    for (const Row &row : table()) {
        std::vector<i64> got;
        if (row.cmd == 0x0A) {
            for (int line = 0; int(got.size()) < row.results; line++) {
                std::vector<i64> l = ref.run(0x0A, {row.params[0] + line});
                got.insert(got.end(), l.begin(), l.end());
            }
        } else {
            got = ref.run(row.cmd, row.params);
        }
        for (int i = 0; i < row.results; i++) out.push_back(int16_t(got[i]));
    }
    return out;
}

TEST(Dsp1Game, FixtureResultsEqualTheReference)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
    testutil::ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path("lorom_dsp1cmds").string(),
                                                    {"--framedump", (dir / "frames").string()},
                                                    {"ORVANE_RUN_FRAMES=30", "ORVANE_FRAMEDUMP_START=29"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The game names a part of the cartridge it runs without.
    EXPECT_EQ(hosttest::lines_starting(hosttest::host_log(r.err), "machine: missing"), "") << r.err;
    EXPECT_EQ(r.err.find("[dsp1]"), std::string::npos) << r.err;
    std::vector<uint8_t> wram = testutil::read_file(dir / "frames" / "frame_000029_wram.bin");
    ASSERT_EQ(wram.size(), 131072u);
    ASSERT_EQ(wram[0x300], 0xA5) << "the fixture did not finish its table";
    std::vector<int16_t> want = reference();
    ASSERT_EQ(want.size(), 57u);
    for (size_t i = 0; i < want.size(); i++) {
        int16_t got = int16_t(wram[0x400 + i * 2] | wram[0x401 + i * 2] << 8);
        EXPECT_EQ(got, want[i]) << "word " << i;
    }
}

// The multiply fixture's rows, through the high-level model and through the
// game build with the interpreter running the project's own test program.
std::vector<uint8_t> multiply_rows(const std::string &program, const std::vector<std::string> &env,
                                   std::string *err)
{
    testutil::TempDir dir;
    fs::path game = hosttest::install_program(dir, program);
    std::vector<std::string> all = env;
    all.push_back("ORVANE_RUN_FRAMES=30");
    all.push_back("ORVANE_FRAMEDUMP_START=29");
    for (auto &e : all)
        if (e.rfind("ORVANE_DSP1_ROM=@", 0) == 0) {
            std::vector<uint8_t> fw = dsp1prog::firmware_image();
            testutil::write_file(dir / "fw.rom", fw.data(), fw.size());
            e = "ORVANE_DSP1_ROM=" + (dir / "fw.rom").string();
        }
    testutil::ProcResult r = hosttest::run_headless(dir, game, testutil::rom_path("lorom_dsp1mul").string(),
                                                    {"--framedump", (dir / "frames").string()}, all);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    *err = r.err;
    std::vector<uint8_t> wram = testutil::read_file(dir / "frames" / "frame_000029_wram.bin");
    if (wram.size() != 131072u) return {};
    return std::vector<uint8_t>(wram.begin() + 0x300, wram.begin() + 0x400 + 12);
}

TEST(Dsp1Game, InterpreterBuildGivesTheSameMultiplyRows)
{
    std::string err;
    std::vector<uint8_t> hle = multiply_rows("orvane_game_no_identity", {}, &err);
    ASSERT_EQ(hle.size(), 0x100u + 12);
    EXPECT_EQ(hle[0], 0xA5) << err;
    const int16_t in[6][2] = {{0x4000, 0x4000}, {-32768, 0x7FFF}, {0x1234, int16_t(0xC321)},
                              {-1, -1},         {0x7FFF, 0x7FFF}, {0x0100, 0x0300}};
    for (int i = 0; i < 6; i++) {
        int16_t want = int16_t((int32_t(in[i][0]) * in[i][1]) >> 15);
        EXPECT_EQ(int16_t(hle[0x100 + i * 2] | hle[0x101 + i * 2] << 8), want) << i;
    }
    std::vector<uint8_t> lle = multiply_rows("orvane_game_dsp1_lle", {"ORVANE_DSP1_ROM=@"}, &err);
    EXPECT_EQ(err.find("[dsp1]"), std::string::npos) << err;
    EXPECT_EQ(lle, hle);
}

TEST(Dsp1Game, InterpreterBuildWithoutFirmwareNamesIt)
{
    std::string err;
    multiply_rows("orvane_game_dsp1_lle", {"ORVANE_DSP1_ROM=/nonexistent/dsp1.rom"}, &err);
    EXPECT_NE(err.find("DSP-1 firmware"), std::string::npos) << err;
    size_t first = err.find("[dsp1] firmware missing; DSP-1 will not execute.");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("[dsp1] firmware missing", first + 1), std::string::npos) << err;
}

// The interpreter's timing trace: a line each time RQM rises, and the
// computing stage of a command with its input words.
TEST(Dsp1Game, TimingTraceFollowsTheHandshake)
{
    std::string err;
    std::vector<uint8_t> rows =
        multiply_rows("orvane_game_dsp1_lle", {"ORVANE_DSP1_ROM=@", "ORVANE_DSP1_TIMING_TRACE=1"}, &err);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], 0xA5);
    EXPECT_NE(err.find("[dsp1-timing] command=00 stage=1 dsp_cycles="), std::string::npos) << err;
    EXPECT_NE(err.find("[dsp1-timing] command=00 stage=3 dsp_cycles="), std::string::npos) << err;
    for (const char *input : {"input=4000,4000 ", "input=8000,7fff ", "input=0100,0300 "})
        EXPECT_NE(err.find(std::string("[dsp1-compute] command=00 ") + input + "dsp_cycles="), std::string::npos)
            << input << "\n" << err;
}

} // namespace
