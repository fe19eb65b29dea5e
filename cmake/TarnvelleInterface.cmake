# Builds the interface with Vite and compiles its three files into a generated C++ source.
#
#   tarnvelle_embedded_interface(<out_var>)
# sets <out_var> to the generated .cpp; it is rebuilt whenever the interface sources,
# index.html, the Vite/TypeScript settings or the lockfile change.

set(TARNVELLE_INTERFACE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tarnvelle_embedded_interface out_var)
  find_program(TARNVELLE_NPM npm REQUIRED)
  set(ui_dir ${PROJECT_BINARY_DIR}/ui)
  set(generated ${PROJECT_BINARY_DIR}/generated/host/shell/embedded_interface_files.cpp)

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/client/*.ts ${PROJECT_SOURCE_DIR}/client/*.css
    ${PROJECT_SOURCE_DIR}/views/*.ts ${PROJECT_SOURCE_DIR}/views/*.css
    ${PROJECT_SOURCE_DIR}/views/*.svg ${PROJECT_SOURCE_DIR}/views/*.json
    ${PROJECT_SOURCE_DIR}/client/*.json)
  # Unit tests are not part of the bundle.
  list(FILTER sources EXCLUDE REGEX "\\.test\\.ts$")

  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DUI_DIR=${ui_dir}
      -DOUTPUT=${generated}
      -DNPM=${TARNVELLE_NPM}
      -P ${TARNVELLE_INTERFACE_CMAKE_DIR}/build_interface.cmake
    DEPENDS
      ${sources}
      ${PROJECT_SOURCE_DIR}/index.html
      ${PROJECT_SOURCE_DIR}/package.json
      ${PROJECT_SOURCE_DIR}/package-lock.json
      ${PROJECT_SOURCE_DIR}/vite.config.ts
      ${PROJECT_SOURCE_DIR}/tsconfig.json
      ${TARNVELLE_INTERFACE_CMAKE_DIR}/build_interface.cmake
      ${TARNVELLE_INTERFACE_CMAKE_DIR}/embed_files.cmake
    COMMENT "Building the interface with Vite and embedding it"
    VERBATIM)
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
