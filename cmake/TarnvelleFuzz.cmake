# Fuzz targets. Each target's entry point is LLVMFuzzerTestOneInput. In ordinary builds it is
# linked with a small replay driver and its seed corpus runs as a ctest (`fuzz_replay_NAME`),
# so every test run feeds the saved inputs through the sanitizers of that build. With
# TARNVELLE_FUZZ (the `fuzz` preset, clang) it is linked with libFuzzer for long runs:
# `scripts/fuzz NAME SECONDS`. Seeds live in `corpus/NAME/` beside the target's source.
option(TARNVELLE_FUZZ "Link fuzz targets with libFuzzer (clang)" OFF)

function(tarnvelle_add_fuzzer name)
  # Fuzzed and replayed on the build machine only; a cross build has no runner for them.
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  cmake_parse_arguments(FUZZ "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(target fuzz_${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(TARNVELLE_FUZZ)
    add_executable(${target} ${FUZZ_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${FUZZ_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_link_libraries(${target} PRIVATE ${FUZZ_LIBRARIES})
  # `scripts/fuzz` finds every target as fuzzers/fuzz_NAME with its seed folder in NAME.corpus.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzzers/${name}.corpus "${corpus}")
  add_test(NAME fuzz_replay_${name} COMMAND ${target} ${corpus})
endfunction()
