// BMP writers, frame pictures, frame dumps and state dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "diag_support.h"
#include "core/diag/audio_log.h"
#include "host/diag/diag_bmp.h"
#include "host/diag/framedump.h"
#include "host/diag/state_dump.h"
#include "test_util.h"

namespace fs = std::filesystem;
using diagtest::MachineScope;

namespace {

// These tests run the BMP writers, the per-frame dumps and the state dump on made-up pictures and
// memory, then read the files back from a temporary folder and compare bytes, text or decoded
// pixels with the input. The schedules come from environment switches, which an Env object sets
// for one scope; a test sets them before the call that should obey them. The fixtures reset the
// module's kept state before and after each test, so one schedule cannot leak into the next. For
// the state dump that state is the audio log, whose events end up in the .apu.tsv file.
std::vector<uint32_t> pattern(int w, int h, uint32_t seed)
{
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    std::vector<uint32_t> px((size_t)w * h);
    // The sum is cut to 32 bits and its top byte cleared, because the 24-bit picture of the state
    // dump has no room for a fourth byte. Pixel 0 equals the seed, and two small different seeds
    // give pictures that differ in each pixel, so a mix-up of pictures shows.
    for (size_t i = 0; i < px.size(); i++)
        px[i] = ((uint32_t)(i * 2654435761u + seed) & 0x00FFFFFFu);
    return px;
}

// Builds the value byte by byte, so the result does not depend on the byte order of the host.
// There is no bounds check: at + 3 must lie inside the buffer, which is why callers assert the
// file size first.
uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    // Each byte is widened to unsigned before its shift; a plain byte would become a signed int,
    // and 0x80 << 24 does not fit there.
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// Scoped environment switch.
class Env {
public:
    // A null value removes the variable, so a test can also force the unset state.
    Env(const char *name, const char *value) : name_(name)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Removes the variable instead of bringing back an earlier value, so nested objects for the
    // same name would not restore the outer one.
    ~Env() { unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char *name_;
};

// Checks the header field by field for a 5 x 3 picture: 14 bytes of file header plus 40 of info
// header give the pixel offset 54, and 5 * 3 * 4 = 60 bytes of pixels give a file of 114.
TEST(Bmp, Write32HeadAndPixels)
{
    testutil::TempDir dir;
    auto px = pattern(5, 3, 7);
    auto path = dir / "a.bmp";
    ASSERT_EQ(bmp_write32(path.c_str(), px.data(), 5, 3), 0);
    auto b = testutil::read_file(path);
    // Stops the test here on a wrong size, since the lines below index into the buffer without
    // checks.
    ASSERT_EQ(b.size(), 54u + 5 * 3 * 4);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), 54u + 60);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ((int32_t)le32(b, 18), 5);
    // A negative height is the BMP mark for rows stored from top to bottom. A positive 3 would
    // make readers show the picture upside down.
    EXPECT_EQ((int32_t)le32(b, 22), -3);
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 32);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), 60u);
    // The header fields not checked above, bytes 38 to 53, have to be zero.
    for (int i = 38; i < 54; i++)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(le32(b, 54), px[0]); // first stored row is the top row
    int w = 0, h = 0;
    EXPECT_EQ(diagtest::decode_bmp(path, &w, &h), px);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
}

// The pixel and the size are valid, so the path alone causes the -1.
TEST(Bmp, UnopenableFileIsSkipped)
{
    uint32_t px = 0;
    EXPECT_EQ(bmp_write32("/nonexistent-folder/x.bmp", &px, 1, 1), -1);
}

// The schedule is compared with the frame number of the machine, which the tests set through
// scope.m.frame before each call.
class FrameBmp : public ::testing::Test {
protected:
    void SetUp() override { framebmp_reset_for_tests(); }
    void TearDown() override { framebmp_reset_for_tests(); }
    MachineScope scope;
    testutil::TempDir dir;
};

// With start 10 and step 5, a first call at frame 23 finds 10, 15 and 20 already due and writes
// the same picture under all three names. Frame 25 is the next one due, so the call at 24 adds
// nothing.
TEST_F(FrameBmp, ScheduledFramesThatPassedShareOnePicture)
{
    Env d("ORVANE_FRAME_BMP_DIR", dir.path().c_str());
    Env s("ORVANE_FRAME_BMP_START", "10");
    Env st("ORVANE_FRAME_BMP_STEP", "5");
    auto px = pattern(8, 4, 1);
    // The destination rows are 16 pixels long and the picture is 8 wide. The filler value in the
    // right half shows whether a copy runs past the picture width.
    std::vector<uint32_t> dest(16 * 4, 0xFFFFFFFF);
    scope.m.frame = 23;
    framebmp_present(dest.data(), 16 * 4, px.data(), 8, 4);
    // 32 bytes are the 8 pixels of one row. The source advances by 8 pixels and the destination by
    // 16, as the two have different row lengths.
    for (int y = 0; y < 4; y++)
        EXPECT_EQ(std::memcmp(&dest[y * 16], &px[y * 8], 32), 0);
    EXPECT_EQ(dest[8], 0xFFFFFFFFu);
    auto first = testutil::read_file(dir / "frame_000010.bmp");
    EXPECT_EQ(testutil::read_file(dir / "frame_000015.bmp"), first);
    EXPECT_EQ(testutil::read_file(dir / "frame_000020.bmp"), first);
    EXPECT_FALSE(fs::exists(dir / "frame_000025.bmp"));
    scope.m.frame = 24;
    framebmp_present(dest.data(), 16 * 4, px.data(), 8, 4);
    EXPECT_FALSE(fs::exists(dir / "frame_000025.bmp"));
    scope.m.frame = 25;
    framebmp_present(dest.data(), 16 * 4, px.data(), 8, 4);
    EXPECT_TRUE(fs::exists(dir / "frame_000025.bmp"));
}

// No start is set, so the schedule begins at frame 0, and the step of 0 is replaced by 60. Frame
// 500 lies far past the end at 70, so 0 and 60 are written while 120 is held back by the end
// alone.
TEST_F(FrameBmp, ScheduleStopsAtItsEndAndBadStepMeansSixty)
{
    Env d("ORVANE_FRAME_BMP_DIR", dir.path().c_str());
    Env e("ORVANE_FRAME_BMP_END", "70");
    Env st("ORVANE_FRAME_BMP_STEP", "0");
    auto px = pattern(2, 2, 3);
    scope.m.frame = 500;
    // A null destination is accepted: nothing is copied, but the picture files are still written.
    framebmp_present(nullptr, 0, px.data(), 2, 2);
    EXPECT_TRUE(fs::exists(dir / "frame_000000.bmp"));
    EXPECT_TRUE(fs::exists(dir / "frame_000060.bmp"));
    EXPECT_FALSE(fs::exists(dir / "frame_000120.bmp"));
}

// The file is written by the first call at or after the wanted frame, not only on an exact match:
// 4 is too early, 6 writes, and 7 must not overwrite. The two pictures differ, so the decoded file
// tells which call wrote it.
TEST_F(FrameBmp, SingleFileOnceAtFrame)
{
    auto file = dir / "one.bmp";
    Env f("ORVANE_FRAME_BMP", file.c_str());
    Env n("ORVANE_FRAME_BMP_FRAME", "5");
    auto a = pattern(2, 2, 1), b = pattern(2, 2, 2);
    scope.m.frame = 4;
    framebmp_present(nullptr, 0, a.data(), 2, 2);
    EXPECT_FALSE(fs::exists(file));
    scope.m.frame = 6;
    framebmp_present(nullptr, 0, a.data(), 2, 2);
    scope.m.frame = 7;
    framebmp_present(nullptr, 0, b.data(), 2, 2);
    int w, h;
    EXPECT_EQ(diagtest::decode_bmp(file, &w, &h), a);
}

// Without a frame number the module counts calls instead of frames. The machine's frame stays the
// same here, and the 60th call writes the file.
TEST_F(FrameBmp, SingleFileEverySixtiethCall)
{
    auto file = dir / "every.bmp";
    Env f("ORVANE_FRAME_BMP", file.c_str());
    auto px = pattern(2, 2, 1);
    for (int i = 0; i < 59; i++)
        framebmp_present(nullptr, 0, px.data(), 2, 2);
    EXPECT_FALSE(fs::exists(file));
    framebmp_present(nullptr, 0, px.data(), 2, 2);
    EXPECT_TRUE(fs::exists(file));
}

// No machine is needed here, because these entry points take the frame number as an argument.
class FrameDump : public ::testing::Test {
protected:
    void SetUp() override { framedump_reset_for_tests(); }
    void TearDown() override { framedump_reset_for_tests(); }
    testutil::TempDir dir;
};

// Runs frames 0 to 5 against a range of 2 to 4, so both edges are tested from inside and outside.
// The start is given in hexadecimal to show that the prefix is understood.
TEST_F(FrameDump, PerFrameFilesWithCrcAndPictures)
{
    Env p("ORVANE_FRAMEDUMP_PIXELS", "1");
    Env s("ORVANE_FRAMEDUMP_START", "0x2");
    Env e("ORVANE_FRAMEDUMP_END", "4");
    auto out = dir / "dumps";
    void (*installed)(uint32_t, uint8_t *) = nullptr;
    // A lambda that captures nothing can become a plain function pointer, but it cannot reach the
    // local variable. The static pointer gives it the way there. It refers to this test's stack,
    // so it must be set on entry and not used after the test returns.
    static void (**slot)(uint32_t, uint8_t *) = nullptr;
    slot = &installed;
    framedump_set_hook_installer([](void (*hook)(uint32_t, uint8_t *)) { *slot = hook; });
    testing::internal::CaptureStderr();
    framedump(out.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "framedump: writing to '" + out.string() + "' frames 2..4\n");
    // Has to stop the test on failure, as the loop calls through this pointer.
    ASSERT_EQ(installed, &framedump_frame_hook);
    std::vector<uint8_t> wram(0x20000);
    for (uint32_t f = 0; f < 6; f++) {
        // The frame number is part of the fill, so work RAM left over from another frame would
        // fail the comparison.
        for (size_t i = 0; i < wram.size(); i++)
            wram[i] = (uint8_t)(i * 7 + f);
        installed(f, wram.data());
        auto px = pattern(300, 10, f);
        // Rows of 320 pixels hold a picture of 300, leaving 20 pixels of padding. The decoded file
        // must equal the unpadded picture, which proves that the row length is honoured.
        std::vector<uint32_t> rows(320 * 10);
        for (int y = 0; y < 10; y++)
            std::memcpy(&rows[y * 320], &px[y * 300], 300 * 4);
        framedump_bmp(f, rows.data(), 320 * 4, 300, 10);
        char name[64];
        snprintf(name, sizeof name, "frame_%06u", f);
        bool inside = f >= 2 && f <= 4;
        ASSERT_EQ(fs::exists(out / (std::string(name) + ".json")), inside) << f;
        ASSERT_EQ(fs::exists(out / (std::string(name) + ".bmp")), inside) << f;
        // Outside the range there are no files to open.
        if (!inside)
            continue;
        auto bin = testutil::read_file(out / (std::string(name) + "_wram.bin"));
        ASSERT_EQ(bin.size(), 131072u);
        EXPECT_EQ(bin, wram);
        auto json = out / (std::string(name) + ".json");
        EXPECT_TRUE(diagtest::json_ok(json));
        char expect[160];
        // The expected checksum is worked out by the test helper from the bytes read back, so it
        // covers the file as stored and not only the buffer in memory.
        snprintf(expect, sizeof expect, "{\n  \"frame\": %u,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"0x%08X\"\n}\n",
                 f, diagtest::crc32_bitwise(bin.data(), bin.size()));
        EXPECT_EQ(testutil::read_text(json), expect);
        int w, h;
        EXPECT_EQ(diagtest::decode_bmp(out / (std::string(name) + ".bmp"), &w, &h), px);
    }
}

// Any value but 1 leaves the pixel switch off. The video files stay away as well, although their
// own switch is set to 1, so they need both. The JSON and work RAM files do not depend on either.
TEST_F(FrameDump, PixelSwitchMustBeExactlyOne)
{
    Env p("ORVANE_FRAMEDUMP_PIXELS", "yes");
    testing::internal::CaptureStderr();
    framedump(dir.path().c_str());
    testing::internal::GetCapturedStderr();
    std::vector<uint8_t> wram(0x20000, 1);
    framedump_frame_hook(0, wram.data());
    auto px = pattern(4, 4, 0);
    framedump_bmp(0, px.data(), 16, 4, 4);
    DiagPpuRegs regs{};
    std::vector<uint16_t> vram(32768), cgram(256);
    Env v("ORVANE_FRAMEDUMP_VIDEO", "1");
    framedump_video_write(0, &regs, vram.data(), cgram.data());
    EXPECT_TRUE(fs::exists(dir / "frame_000000.json"));
    EXPECT_TRUE(fs::exists(dir / "frame_000000_wram.bin"));
    EXPECT_FALSE(fs::exists(dir / "frame_000000.bmp"));
    EXPECT_FALSE(fs::exists(dir / "frame_000000_vram.bin"));
}

// The range would allow both frames, so the missing files come from the size checks. Four pixels
// need 16 bytes a row, and 12 is too short; a width of 0 leaves nothing to store.
TEST_F(FrameDump, PictureLimits)
{
    Env p("ORVANE_FRAMEDUMP_PIXELS", "1");
    testing::internal::CaptureStderr();
    framedump(dir.path().c_str());
    testing::internal::GetCapturedStderr();
    auto px = pattern(4, 4, 0);
    framedump_bmp(1, px.data(), 12, 4, 4); // row length below 4 x width
    framedump_bmp(2, px.data(), 16, 0, 4);
    EXPECT_FALSE(fs::exists(dir / "frame_000001.bmp"));
    EXPECT_FALSE(fs::exists(dir / "frame_000002.bmp"));
}

// The first video call comes before the switch is set and writes nothing. The same call afterwards
// writes all three files, so the switch must not be remembered from the start of the dump.
TEST_F(FrameDump, VideoFilesReadTheirSwitchEveryCall)
{
    Env p("ORVANE_FRAMEDUMP_PIXELS", "1");
    testing::internal::CaptureStderr();
    framedump(dir.path().c_str());
    testing::internal::GetCapturedStderr();
    DiagPpuRegs regs{};
    regs.bgmode = 1;
    // The JSON holds decimal numbers: 0x0201 appears as 513, tm 0x13 as 19 and windowsel 0x030201
    // as 197121.
    regs.bg_tile_adr = 0x0201;
    regs.bgsc[2] = 9;
    regs.hscroll[3] = 1023;
    regs.tm = 0x13;
    regs.tsw = 2;
    regs.windowsel = 0x030201;
    regs.window[3] = 200;
    std::vector<uint16_t> vram(32768), cgram(256);
    for (size_t i = 0; i < vram.size(); i++)
        vram[i] = (uint16_t)(i * 3);
    // The last entry lands in bytes 510 and 511, low byte first, so a short or byte-swapped file
    // is noticed.
    cgram[255] = 0x7FFF;
    framedump_video_write(3, &regs, vram.data(), cgram.data());
    EXPECT_FALSE(fs::exists(dir / "frame_000003_ppu.json"));
    Env v("ORVANE_FRAMEDUMP_VIDEO", "1");
    framedump_video_write(3, &regs, vram.data(), cgram.data());
    auto vb = testutil::read_file(dir / "frame_000003_vram.bin");
    ASSERT_EQ(vb.size(), 65536u);
    EXPECT_EQ(vb[2], 3);
    // 32767 * 3 is 0x17FFD, which the 16-bit word cuts to 0x7FFD. The file must end in FD and then
    // 7F.
    EXPECT_EQ(vb[0xFFFE], (uint8_t)(32767 * 3));
    EXPECT_EQ(vb[0xFFFF], (uint8_t)((32767 * 3) >> 8));
    auto cb = testutil::read_file(dir / "frame_000003_cgram.bin");
    ASSERT_EQ(cb.size(), 512u);
    EXPECT_EQ(cb[510], 0xFF);
    EXPECT_EQ(cb[511], 0x7F);
    auto json = dir / "frame_000003_ppu.json";
    EXPECT_TRUE(diagtest::json_ok(json));
    EXPECT_EQ(testutil::read_text(json),
              "{\"frame\":3,\"bgmode\":1,\"bg_tile_address\":513,\"bg_maps\":[0,0,9,0],\"hscroll\":[0,0,0,1023],"
              "\"vscroll\":[0,0,0,0],\"screen_enabled\":[19,0],\"screen_windowed\":[0,2],\"cgadsub\":0,\"cgwsel\":0,"
              "\"fixed_color\":0,\"windowsel\":197121,\"window_positions\":[0,0,0,200]}\n");
}

// Holds the buffers and the input record that points into them. The object must outlive the dump
// call, its vectors must not be resized after construction, and a copy would still point into the
// original's buffers.
struct DumpFixture {
    std::vector<uint32_t> fb;
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000);
    std::vector<uint16_t> vram = std::vector<uint16_t>(32768);
    std::vector<uint16_t> cgram = std::vector<uint16_t>(256);
    std::vector<uint8_t> oam = std::vector<uint8_t>(512);
    std::vector<uint8_t> oam_hi = std::vector<uint8_t>(32);
    std::vector<uint8_t> sram = std::vector<uint8_t>(8192);
    std::vector<DiagPpuWrite> writes;
    std::vector<DiagGsuRun> gsu;
    StateDumpInput in{};

    DumpFixture(int margin, int height)
    {
        // The margin lies on both sides: 32 gives rows of 320 pixels, or 1280 bytes in the pitch
        // below.
        int width = 256 + 2 * margin;
        fb = pattern(width, height, 11);
        for (size_t i = 0; i < wram.size(); i++)
            wram[i] = (uint8_t)(i ^ (i >> 8));
        for (size_t i = 0; i < vram.size(); i++)
            vram[i] = (uint16_t)(0xA000 + i);
        cgram[1] = 0x1234;
        oam[0] = 0x11;
        oam_hi[31] = 0x22;
        sram[8191] = 0x5A;
        // The last number selects the source name in the .ppuw.tsv file: 0 prints cpu, 2 prints
        // hdma, and 9 has no name and prints a question mark. Line -1 must pass through with its
        // sign.
        writes.push_back({7, 12, 0x2105, 0x01, 0});
        writes.push_back({7, -1, 0x2100, 0x8F, 2});
        writes.push_back({7, 224, 0x420C, 0x03, 9});
        // The first run lasts 350 - 100 = 250 clocks. The second has a stop of 0, for which the
        // file shows -1 instead of a negative difference.
        gsu.push_back({100, 350, 0x01ABCD});
        gsu.push_back({400, 0, 0x018000});
        in.fb = fb.data();
        in.pitch = (uint32_t)width * 4;
        in.left_margin = margin;
        in.height = height;
        in.frame = 7;
        in.wram = wram.data();
        in.has_ppu = 1;
        in.regs.inidisp = 0x0F;
        // A negative entry shows that the matrix is printed as signed numbers.
        in.regs.m7matrix[1] = -256;
        in.regs.bgsc[0] = 0x20;
        in.vram = vram.data();
        in.cgram = cgram.data();
        in.oam_low = oam.data();
        in.oam_high = oam_hi.data();
        in.layer_mask = 0x1F;
        in.sram = sram.data();
        in.sram_size = (uint32_t)sram.size();
        in.hdmaen_last = 0x06;
        in.dma[1] = {1, 1, 0, 0x18, 0x7E, 1, 1, 0x2000, 0x0800};
        in.ppu_writes = writes.data();
        in.ppu_write_count = (int)writes.size();
        in.has_gsu = 1;
        in.gsu_runs = gsu.data();
        in.gsu_run_count = (int)gsu.size();
        // Larger than 32 bits can hold, so a narrower print format would show up in the info file.
        in.master_clock = 123456789012ull;
        in.vpos = 225;
        in.hpos = 1300;
    }
};

class StateDump : public ::testing::Test {
protected:
    void SetUp() override { audio_log_reset_for_tests(); }
    void TearDown() override { audio_log_reset_for_tests(); }
    MachineScope scope;
    testutil::TempDir dir;
};

// Compares each file of a complete dump with the fixture. The margin of 32 must be cut from both
// pictures, which are 256 pixels wide whatever the frame buffer holds.
TEST_F(StateDump, FullFileSet)
{
    DumpFixture fx(32, 224);
    scope.m.frame = 7;
    // Queueing a value and applying it are separate events, cpu_wr and cpu_ap. The order of these
    // calls is the order of the lines expected in the .apu.tsv file.
    audio_log_port_queue(0, 0xAA);
    audio_log_port_write(0, 0xAA);
    audio_log_port_read(1, 0x10);
    audio_log_port_read(1, 0x10); // unchanged: not recorded
    audio_log_spc_port_write(2, 0x33);
    ASSERT_EQ(state_dump_write(dir.path().c_str(), "t", &fx.in), 0);
    auto p = [&](const char *suffix) { return dir / (std::string("t") + suffix); };

    auto bgrx = testutil::read_file(p(".fb.bgrx"));
    // 256 pixels of 4 bytes make rows of 1024 bytes. The first one starts at pixel 32 of the
    // source, just behind the left margin.
    ASSERT_EQ(bgrx.size(), 1024u * 224);
    EXPECT_EQ(le32(bgrx, 0), fx.fb[32]);
    EXPECT_EQ(le32(bgrx, 1024 * 10 + 4 * 255), fx.fb[10 * 320 + 32 + 255]);

    auto bmp = testutil::read_file(p(".fb.bmp"));
    // Here a pixel takes 3 bytes, so a row takes 768. That is already a multiple of four, and the
    // row needs no BMP padding.
    ASSERT_EQ(bmp.size(), 54u + 768 * 224);
    EXPECT_EQ(le32(bmp, 2), 54u + 768 * 224);
    // The positive height means rows stored from the bottom up, unlike the 32-bit writer.
    EXPECT_EQ((int32_t)le32(bmp, 22), 224);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(le32(bmp, 34), 768u * 224);
    int w, h;
    auto decoded = diagtest::decode_bmp(p(".fb.bmp"), &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 224);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 256; x++)
            ASSERT_EQ(decoded[y * 256 + x], fx.fb[y * 320 + 32 + x]) << x << "," << y;

    EXPECT_EQ(testutil::read_file(p(".wram.bin")), fx.wram);
    auto vram = testutil::read_file(p(".vram.bin"));
    ASSERT_EQ(vram.size(), 65536u);
    EXPECT_EQ(vram[0], 0x00);
    EXPECT_EQ(vram[1], 0xA0);
    auto cgram = testutil::read_file(p(".cgram.bin"));
    ASSERT_EQ(cgram.size(), 512u);
    EXPECT_EQ(cgram[2], 0x34);
    EXPECT_EQ(cgram[3], 0x12);
    auto oam = testutil::read_file(p(".oam.bin"));
    // The two sprite tables are joined in one file, 512 bytes and then 32, so the mark in the last
    // high byte is found at 543.
    ASSERT_EQ(oam.size(), 544u);
    EXPECT_EQ(oam[0], 0x11);
    EXPECT_EQ(oam[543], 0x22);
    EXPECT_EQ(testutil::read_file(p(".sram.bin")), fx.sram);

    EXPECT_TRUE(diagtest::json_ok(p(".regs.json")));
    std::string regs = testutil::read_text(p(".regs.json"));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(regs.rfind("{\n  \"frame\": 7,\n  \"inidisp\": 15, \"obsel\": 0, \"bgmode\": 0, \"mosaic\": 0,\n", 0), 0u);
    EXPECT_NE(regs.find("\"m7matrix\": [0, -256, 0, 0, 0, 0, 0, 0],\n"), std::string::npos);
    EXPECT_NE(regs.find("  \"hdmaen_last\": 6,\n  \"dma\": [\n"), std::string::npos);
    EXPECT_NE(regs.find("    {\"ch\": 1, \"mode\": 1, \"indirect\": 1, \"fromB\": 0, \"bAdr\": 24, \"aBank\": 126, "
                        "\"aAdr\": 8192, \"indBank\": 1, \"size\": 2048, \"hdmaActive\": 1},\n"),
              std::string::npos);
    EXPECT_NE(regs.find("\"hdmaActive\": 0}\n  ]\n}\n"), std::string::npos);

    EXPECT_EQ(testutil::read_text(p(".ppuw.tsv")),
              "# frame\tline\taddr\tvalue\tsource\n7\t12\t2105\t01\tcpu\n7\t-1\t2100\t8F\thdma\n7\t224\t420C\t03\t?\n");
    // Only the heading is expected, even though a channel is filled in; its registers go to the
    // .regs.json file.
    EXPECT_EQ(testutil::read_text(p(".dma.tsv")), "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize\n");
    EXPECT_EQ(testutil::read_text(p(".gsu.tsv")),
              "# start_master\tstop_master\tclocks\tpc24\n100\t350\t250\t01ABCD\n400\t0\t-1\t018000\n");
    EXPECT_EQ(testutil::read_text(p(".apu.tsv")),
              "# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n7\t0\t0\tcpu_wr\t0\tAA\t0\n"
              "7\t0\t0\tcpu_ap\t0\tAA\t0\n7\t0\t0\tcpu_rd\t1\t10\t0\n7\t0\t0\tspc_wr\t2\t33\t0\n");
    EXPECT_TRUE(diagtest::json_ok(p(".info.json")));
    EXPECT_EQ(testutil::read_text(p(".info.json")),
              "{\"frame\": 7, \"fb_width\": 256, \"fb_height\": 224, \"pixel_format\": \"BGRX8888\", \"source\": "
              "\"orvane\", \"layer_mask\": 31, \"sram_size\": 8192, \"master_clock\": 123456789012, \"vpos\": 225, "
              "\"hpos\": 1300}\n");
}

// Absent parts lead to absent files and not to a failure. The register file is the exception: it
// is created but stays empty.
TEST_F(StateDump, WithoutMachinePartsOnlyWhatExists)
{
    DumpFixture fx(0, 4);
    fx.in.fb = nullptr;
    fx.in.has_ppu = 0;
    fx.in.has_gsu = 0;
    fx.in.sram = nullptr;
    fx.in.sram_size = 0;
    fx.in.ppu_log_truncated = 1;
    fx.in.ppu_write_count = 0;
    ASSERT_EQ(state_dump_write(dir.path().c_str(), "n", &fx.in), 0);
    for (const char *absent : {".fb.bgrx", ".fb.bmp", ".vram.bin", ".cgram.bin", ".oam.bin", ".sram.bin", ".gsu.tsv"})
        EXPECT_FALSE(fs::exists(dir / (std::string("n") + absent))) << absent;
    EXPECT_EQ(fs::file_size(dir / "n.regs.json"), 0u);
    EXPECT_EQ(testutil::read_text(dir / "n.ppuw.tsv"),
              "# frame\tline\taddr\tvalue\tsource\t(ring evicted part of this frame)\n");
    // The input still says 4 rows, but without a frame buffer the reported height is 0.
    EXPECT_NE(testutil::read_text(dir / "n.info.json").find("\"fb_height\": 0,"), std::string::npos);
    EXPECT_TRUE(diagtest::json_ok(dir / "n.info.json"));
}

TEST_F(StateDump, EmptyFolderMeansWorkingDirectory)
{
    DumpFixture fx(0, 2);
    auto old = fs::current_path();
    fs::current_path(dir.path());
    // The result is kept until the old working directory is back, so the checks and the removal of
    // the temporary folder run from outside it.
    int rc = state_dump_write("", "here", &fx.in);
    fs::current_path(old);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::exists(dir / "here.wram.bin"));
    EXPECT_TRUE(fs::exists(dir / "here.info.json"));
}

// Missing parent folders are not created; each failed open is reported and the call returns -1. A
// null work RAM gives -1 too, even in a folder that can be written.
TEST_F(StateDump, UnopenableFilesMakeItPartial)
{
    DumpFixture fx(0, 2);
    auto missing = dir / "no" / "such";
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_dump_write(missing.c_str(), "x", &fx.in), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("state_dump: cannot open '" + (missing / "x.wram.bin").string() + "'\n"), std::string::npos);
    fx.in.wram = nullptr;
    EXPECT_EQ(state_dump_write(dir.path().c_str(), "y", &fx.in), -1);
}

// The frame number in the info file is the argument 9, while the memory comes from the machine
// view.
TEST_F(StateDump, LiveDumpReadsTheMachineView)
{
    scope.m.wram[5] = 0x77;
    std::vector<uint32_t> fb(256 * 2, 0x123456);
    EXPECT_EQ(state_dump(dir.path().c_str(), "live", fb.data(), 1024, 0, 2, 9), 0);
    EXPECT_EQ(testutil::read_file(dir / "live.wram.bin"), scope.m.wram);
    EXPECT_NE(testutil::read_text(dir / "live.info.json").find("\"frame\": 9,"), std::string::npos);
    // Without any machine (nothing of it is linked into this program) the
    // work RAM is missing and the dump is partial.
    diag_set_machine_ops(nullptr);
    int rc = state_dump(dir.path().c_str(), "none", fb.data(), 1024, 0, 2, 9);
    EXPECT_EQ(rc, -1);
    // The picture is passed in by the caller, so it is written even when there is no machine to
    // read.
    EXPECT_TRUE(fs::exists(dir / "none.fb.bmp"));
}

} // namespace
