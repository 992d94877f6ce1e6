/* Where the test programs find their inputs: the checkout, the build folder
 * and the test ROMs assembled into it, and the mod runtime's library. Every
 * object of the test programs is given this header first (tests/
 * CMakeLists.txt); the paths themselves live in one small source the build
 * writes, so no other object holds a path of this checkout and the compiler
 * cache serves those objects to every clone on the machine. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
extern const char orvane_test_source_dir[];
extern const char orvane_test_binary_dir[];
extern const char orvane_test_rom_dir[];
extern const char orvane_test_mods_library[];
#ifdef __cplusplus
}
#endif

#define ORVANE_SOURCE_DIR orvane_test_source_dir
#define ORVANE_BINARY_DIR orvane_test_binary_dir
#define ORVANE_ROM_DIR orvane_test_rom_dir
#define ORVANE_MODS_LIBRARY orvane_test_mods_library
