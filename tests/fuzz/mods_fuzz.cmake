# Fuzz targets of the mod runtime's readers: ZIP archives, raw DEFLATE and
# "manifest.toml". Built by scripts/fuzz_mods.sh with clang, whose configure
# line adds the fuzzer instrumentation to every library.
foreach(name inflate zip_reader manifest)
  add_executable(fuzz_mods_${name} "${CMAKE_CURRENT_LIST_DIR}/mods_${name}_fuzz.cpp")
  target_link_libraries(fuzz_mods_${name} PRIVATE orvane_mods orvane_core)
  target_link_options(fuzz_mods_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
