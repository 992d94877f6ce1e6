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

# orvane_test(<target> <dir> DEPS ... [SHARDS n] [COST c] [NO_LEAK_CHECK]):
# one GoogleTest executable from the .cpp files under <dir>, registered with
# ctest (the last three as orvane_register_tests takes them). Its main is the
# shared one of tests/support (GoogleTest with the folder and switch guards);
# tests/support/test_paths.h gives it the checkout's and build's paths.
function(orvane_test target dir)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "SHARDS;COST" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} orvane_test_main orvane_test_support GTest::gtest GTest::gmock)
  add_dependencies(${target} orvane_test_roms)
  set(register_args)
  if(ARG_SHARDS)
    list(APPEND register_args SHARDS ${ARG_SHARDS})
  endif()
  if(ARG_COST)
    list(APPEND register_args COST ${ARG_COST})
  endif()
  if(ARG_NO_LEAK_CHECK)
    list(APPEND register_args NO_LEAK_CHECK)
  endif()
  orvane_register_tests(${target} ${register_args})
endfunction()

# orvane_register_tests(<target> [SHARDS n] [COST c] [NO_LEAK_CHECK]):
# registers a GoogleTest program with ctest. The normal build runs each test
# in its own process. The sanitizer build runs the whole program as one
# process, every test in sequence, so that what one test leaves behind (a
# freed block still linked, a switch still set) meets the tests after it;
# only failures are printed in full. A long program may be run there as n
# whole processes side by side instead ("<target>_1of<n>" and so on, each
# with every n-th test, as GoogleTest's sharding deals them); COST orders the
# long ones first, NO_LEAK_CHECK turns the leak check off.
set(ORVANE_SANITIZER_SUPPRESSIONS "${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp")
function(orvane_sanitizer_env out leaks)
  set(${out} "ASAN_OPTIONS=detect_leaks=${leaks}:abort_on_error=1:strict_string_checks=1:check_initialization_order=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${ORVANE_SANITIZER_SUPPRESSIONS}:print_suppressions=0" PARENT_SCOPE)
endfunction()
function(orvane_register_tests target)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "SHARDS;COST" "" ${ARGN})
  if(ORVANE_SANITIZE)
    if(ARG_NO_LEAK_CHECK)
      orvane_sanitizer_env(env 0)
    else()
      orvane_sanitizer_env(env 1)
    endif()
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      if(ARG_SHARDS EQUAL 1)
        set(name ${target})
        set(part_env "${env}")
      else()
        math(EXPR number "${index} + 1")
        set(name ${target}_${number}of${ARG_SHARDS})
        set(part_env "${env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
      endif()
      add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
      # A whole program under the sanitizers takes up to about 20 minutes on
      # two cores (the host tests); the limit only catches a hang.
      set_tests_properties(${name} PROPERTIES TIMEOUT 3600 ENVIRONMENT "${part_env}")
      if(ARG_COST)
        set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
      endif()
    endforeach()
  else()
    # The limit only catches a hang: the longest tests (the save runs that
    # stop a game at every step) take up to about five minutes on a busy
    # machine with two cores.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 1500)
  endif()
endfunction()
