# Fuzz targets of the readers that take the user's files: the save-state
# reader on a running machine, the config.ini reader and writer, and the
# keybinds.ini reader. Like the mod runtime's targets (mods_fuzz.cmake) they
# link from this tree's own libraries, which the fuzz configuration compiles
# with -fsanitize=fuzzer-no-link (scripts/fuzz.sh, scripts/test.sh's
# sanitizer tree).
add_executable(fuzz_state "${CMAKE_CURRENT_LIST_DIR}/fuzz_state.c")
target_link_libraries(fuzz_state PRIVATE orvane_host orvane_core)
add_executable(fuzz_config "${CMAKE_CURRENT_LIST_DIR}/fuzz_config.cpp")
target_link_libraries(fuzz_config PRIVATE orvane_host)
add_executable(fuzz_keybinds "${CMAKE_CURRENT_LIST_DIR}/fuzz_keybinds.cpp")
target_link_libraries(fuzz_keybinds PRIVATE orvane_host)
foreach(target fuzz_state fuzz_config fuzz_keybinds)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
