# What the Windows cross build needs beside the mingw-w64 toolchain, built from Debian's
# sources because Debian ships no mingw builds of them: simdjson (the version of
# libsimdjson-dev, unpacked by scripts/deps) and GoogleTest (package googletest).
set(TARNVELLE_SIMDJSON_SOURCE "/var/cache/tarnvelle/simdjson/simdjson-3.0.1" CACHE PATH
    "Unpacked simdjson source (scripts/deps puts it there)")
set(TARNVELLE_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source")

if(NOT EXISTS ${TARNVELLE_SIMDJSON_SOURCE}/singleheader/simdjson.cpp)
  message(FATAL_ERROR "No simdjson source at ${TARNVELLE_SIMDJSON_SOURCE}: run scripts/deps")
endif()
add_library(simdjson STATIC ${TARNVELLE_SIMDJSON_SOURCE}/singleheader/simdjson.cpp)
# Its own warnings are not ours; its header is included as a system header for the same reason.
target_compile_options(simdjson PRIVATE -w)
target_include_directories(simdjson SYSTEM PUBLIC ${TARNVELLE_SIMDJSON_SOURCE}/singleheader)
add_library(simdjson::simdjson ALIAS simdjson)

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARNVELLE_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# It names its targets GTest::gtest and GTest::gtest_main itself.

# Test programs run under Wine by scripts/test-windows, not by ctest: the build lists them
# in wine-tests.txt. The portable code's test programs (registered with gtest_discover_tests
# as on Linux) run there too, so the core is tested as Windows builds it.
function(tarnvelle_wine_test target)
  set_property(GLOBAL APPEND PROPERTY TARNVELLE_WINE_TESTS ${target})
endfunction()
function(gtest_discover_tests target)
  tarnvelle_wine_test(${target})
endfunction()
function(tarnvelle_write_wine_test_list)
  get_property(targets GLOBAL PROPERTY TARNVELLE_WINE_TESTS)
  set(files "")
  foreach(target IN LISTS targets)
    list(APPEND files "$<TARGET_FILE:${target}>")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/wine-tests.txt CONTENT "$<JOIN:${files},\n>\n")
  add_custom_target(wine_tests DEPENDS ${targets})
endfunction()

# Every Windows call takes UTF-16 texts; min/max stay the standard library's.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# The WebView2 SDK, when scripts/deps has restored it (TARNVELLE_WEBVIEW2_FOUND says).
include(${CMAKE_CURRENT_LIST_DIR}/TarnvelleWebView2.cmake)
