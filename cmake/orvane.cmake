# orvane_library(<target> <dir> [DEPS ...]): one static library from every .c
# and .cpp file under <dir> (outside exe/ folders); an interface library while
# <dir> holds none yet.
function(orvane_library target dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.c" "${dir}/*.cpp")
  # exe/ folders hold the sources of executables, never library code.
  list(FILTER srcs EXCLUDE REGEX "/exe/")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    if(ARG_DEPS)
      target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
    if(ARG_PRIVATE_DEPS)
      target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
  endif()
endfunction()

# orvane_rom_commands(<var> <source.s> <linker.cfg> <dir> <name>): the
# commands and inputs that assemble <source.s> with ca65/ld65 into
# <dir>/<name>.sfc, for an add_custom_command of that output.
find_program(CA65 ca65)
find_program(LD65 ld65)
set(ORVANE_ROM_DIR "${CMAKE_BINARY_DIR}/roms")
function(orvane_rom_commands var src cfg dir name)
  if(NOT CA65 OR NOT LD65)
    message(FATAL_ERROR "ca65/ld65 not found (package cc65)")
  endif()
  file(GLOB includes CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/roms/*.inc")
  set(${var}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CA65} --cpu 65816 -I "${CMAKE_SOURCE_DIR}/tests/roms" -o "${dir}/${name}.o" "${src}"
    COMMAND ${LD65} -C "${cfg}" -o "${dir}/${name}.sfc" "${dir}/${name}.o"
    DEPENDS "${src}" "${cfg}" ${includes} PARENT_SCOPE)
endfunction()

# orvane_add_rom(<name> <source.s> <linker.cfg>): assembles a test ROM into
# ${CMAKE_BINARY_DIR}/roms/<name>.sfc at build time.
function(orvane_add_rom name src cfg)
  orvane_rom_commands(rom_commands "${src}" "${cfg}" "${ORVANE_ROM_DIR}" "${name}")
  set(out "${ORVANE_ROM_DIR}/${name}.sfc")
  add_custom_command(OUTPUT "${out}" ${rom_commands}
    COMMENT "Assembling test ROM ${name}.sfc")
  set_property(GLOBAL APPEND PROPERTY ORVANE_ROMS "${out}")
endfunction()

# orvane_test(<target> <dir> DEPS ...): one GoogleTest executable from the
# .cpp files under <dir>, registered with ctest. Its main is the shared one of
# tests/support (GoogleTest with the folder and switch guards).
function(orvane_test target dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} orvane_test_main orvane_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    ORVANE_ROM_DIR="${ORVANE_ROM_DIR}"
    ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${target} orvane_test_roms)
  orvane_register_tests(${target})
endfunction()

# orvane_register_tests(<target>): registers a GoogleTest program with ctest.
# The normal build runs each test in its own process. The sanitizer build runs
# the whole program as one process, every test in sequence, so that what one
# test leaves behind (a freed block still linked, a switch still set) meets
# the tests after it; only failures are printed in full.
set(ORVANE_SANITIZER_SUPPRESSIONS "${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp")
function(orvane_sanitizer_env out leaks)
  set(${out} "ASAN_OPTIONS=detect_leaks=${leaks}:abort_on_error=1:strict_string_checks=1:check_initialization_order=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${ORVANE_SANITIZER_SUPPRESSIONS}:print_suppressions=0" PARENT_SCOPE)
endfunction()
function(orvane_register_tests target)
  if(ORVANE_SANITIZE)
    orvane_sanitizer_env(env 1)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    # A whole program under the sanitizers takes up to about 20 minutes on
    # two cores (the host tests); the limit only catches a hang.
    set_tests_properties(${target} PROPERTIES TIMEOUT 3600 ENVIRONMENT "${env}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
