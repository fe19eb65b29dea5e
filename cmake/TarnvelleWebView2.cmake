# The WebView2 SDK for the Windows window: its headers and its loader. scripts/deps restores
# the NuGet package, at the one version pinned in cmake/webview2-sdk/restore.proj, into a
# cache outside the repository. Without it TARNVELLE_WEBVIEW2_FOUND is OFF and whatever needs
# it is left out; everything else still builds.
#
# tarnvelle::webview2 links the loader as WebView2Loader.dll through the package's import
# library. The package's static loader cannot be linked by mingw-w64: it is compiled against
# Microsoft's C and C++ runtimes (buffer-security cookies, control-flow guard, thread-safe
# statics). A program that links the target gets the DLL copied beside it (see
# tarnvelle_copy_webview2_loader below).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/webview2-sdk/restore.proj webview2_download
     REGEX "Include=\"Microsoft\\.Web\\.WebView2\"")
string(REGEX MATCH "Version=\"\\[([0-9.]+)\\]\"" webview2_version_match "${webview2_download}")
set(TARNVELLE_WEBVIEW2_VERSION ${CMAKE_MATCH_1})
set(TARNVELLE_WEBVIEW2_CACHE "/var/cache/tarnvelle/webview2" CACHE PATH
    "Packages folder the WebView2 SDK is restored into (scripts/deps puts it there)")
set(webview2_native
    ${TARNVELLE_WEBVIEW2_CACHE}/microsoft.web.webview2/${TARNVELLE_WEBVIEW2_VERSION}/build/native)

set(TARNVELLE_WEBVIEW2_FOUND OFF)
if(NOT TARNVELLE_WEBVIEW2_VERSION)
  message(STATUS "WebView2 SDK: no pinned version found in cmake/webview2-sdk/restore.proj")
elseif(NOT EXISTS ${webview2_native}/include/WebView2.h
       OR NOT EXISTS ${webview2_native}/x64/WebView2Loader.dll.lib
       OR NOT EXISTS ${webview2_native}/x64/WebView2Loader.dll)
  message(STATUS "WebView2 SDK ${TARNVELLE_WEBVIEW2_VERSION} not at ${webview2_native}: "
                 "run scripts/deps; the Windows build leaves out what needs it")
else()
  set(TARNVELLE_WEBVIEW2_FOUND ON)
  message(STATUS "WebView2 SDK ${TARNVELLE_WEBVIEW2_VERSION}: ${webview2_native}")
  add_library(tarnvelle::webview2 SHARED IMPORTED)
  set_target_properties(tarnvelle::webview2 PROPERTIES
    IMPORTED_IMPLIB ${webview2_native}/x64/WebView2Loader.dll.lib
    IMPORTED_LOCATION ${webview2_native}/x64/WebView2Loader.dll
    # The shims make the SDK's headers compile with mingw-w64. Both folders are system
    # folders (as for any imported target): the SDK's warnings are not ours.
    INTERFACE_INCLUDE_DIRECTORIES
      "${PROJECT_SOURCE_DIR}/host/windows/sdk_shims;${webview2_native}/include")
  target_link_libraries(tarnvelle::webview2 INTERFACE ole32)
endif()

# Copies WebView2Loader.dll beside the target's program after each link, where Windows
# (and Wine) looks for it first.
function(tarnvelle_copy_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            $<TARGET_FILE:tarnvelle::webview2> $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

# Proves the SDK against this toolchain before the window is built on it: the headers
# compile, the loader links, and under Wine (which has no WebView2 runtime) it answers.
if(TARNVELLE_WEBVIEW2_FOUND)
  add_executable(webview2_sdk_check ${PROJECT_SOURCE_DIR}/host/windows/webview2_sdk_check.cpp)
  target_link_libraries(webview2_sdk_check PRIVATE tarnvelle::webview2 GTest::gtest_main)
  tarnvelle_copy_webview2_loader(webview2_sdk_check)
  tarnvelle_wine_test(webview2_sdk_check)
endif()
