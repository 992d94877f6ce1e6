// A cartridge whose header names a coprocessor this program does not
// emulate, as the game build starts it: the chip is named on standard error
// and in last_run_report.json, and the game runs all the same (as the plain
// board it is taken for). One header-only cartridge per kind of header, or
// an assembled fixture.
#include <gtest/gtest.h>

#include <string>

#include "header_only_cart.h"
#include "host_test_util.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::ProcResult;

namespace {

struct ChipCase {
    const char *what;
    uint8_t map_mode, cart_type, sub_type, developer;
    const char *chip;        // null: nothing to name
    const char *fixture = nullptr; // an assembled ROM instead of the header-only one
};

// Cartridge types ($FFD6): the high nibble names the chip (2 OBC1, 5 S-RTC,
// E the Super Game Boy ($E3) or the Satellaview ($E5), F a custom chip told
// by the sub-type at $FFBF), a low nibble of 3 to 6 a board with a
// coprocessor. DSP boards say 0x and are told by their board and developer.
const ChipCase kCases[] = {
    {"OBC1 with battery RAM", 0x20, 0x25, 0x00, 0x33, "OBC1"},
    {"S-RTC with battery RAM", 0x31, 0x55, 0x00, 0x33, "S-RTC"},
    {"SPC7110 (custom, sub-type 0)", 0x3A, 0xF5, 0x00, 0x33, "SPC7110"},
    {"ST010/ST011 (custom, sub-type 1)", 0x30, 0xF6, 0x01, 0x33, "ST010/ST011"},
    {"ST018 (custom, sub-type 2)", 0x30, 0xF5, 0x02, 0x33, "ST018"},
    {"custom chip of an unknown sub-type", 0x20, 0xF6, 0x07, 0x33, "custom chip"},
    {"DSP-4 (FastROM LoROM, type 3)", 0x30, 0x03, 0x00, 0x33, "DSP-4"},
    {"DSP-3 (Bandai's FastROM LoROM, type 5)", 0x30, 0x05, 0x00, 0xB2, "DSP-3"},
    {"DSP-1 (FastROM LoROM, type 5, another developer)", 0x30, 0x05, 0x00, 0x33, nullptr},
    {"Super Game Boy (type $E3)", 0, 0, 0, 0, "Super Game Boy", "lorom_sgb"},
    {"Satellaview (type $E5)", 0, 0, 0, 0, "Satellaview", "lorom_satellaview"},
    {"DSP-1 (SlowROM LoROM, type 3)", 0x20, 0x03, 0x00, 0x33, nullptr},
    {"plain LoROM", 0x20, 0x00, 0x00, 0x33, nullptr},
};

TEST(UnemulatedChipGame, TheChipIsNamedAndTheGameRuns)
{
    for (const ChipCase &c : kCases) {
        testutil::TempDir dir;
        fs::path game = hosttest::install_program(dir, "orvane_game_no_identity");
        testutil::write_text(dir / "config.ini",
                             "[General]\nAutosave = 0\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n");
        if (c.fixture) {
            fs::copy_file(testutil::rom_path(c.fixture), dir / "cart.sfc");
        } else {
            std::vector<uint8_t> rom = testutil::header_only_cartridge(c.map_mode, c.cart_type, c.sub_type, c.developer);
            testutil::write_file(dir / "cart.sfc", rom.data(), rom.size());
        }
        ProcResult r = hosttest::run_headless(dir, game, (dir / "cart.sfc").string(), {}, {"ORVANE_RUN_FRAMES=2"});
        ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("SnesInit: ok"), std::string::npos) << c.what << "\n" << r.err;
        const std::string report = testutil::read_text(dir / "last_run_report.json");
        if (!c.chip) {
            EXPECT_EQ(r.err.find("is not emulated"), std::string::npos) << c.what << "\n" << r.err;
            EXPECT_EQ(report.find("is not emulated"), std::string::npos) << c.what;
            continue;
        }
        const std::string line = std::string("machine: the cartridge's coprocessor (") + c.chip +
                                 ") is not emulated; the game runs without it and may not run right";
        EXPECT_NE(r.err.find(line), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_NE(report.find(line), std::string::npos) << c.what << "\n" << report;
    }
}

} // namespace
