cmake_minimum_required(VERSION 3.25)
# cmake -P script: installs the locked npm packages when missing, runs the interface's
# production build into UI_DIR and writes OUTPUT, a C++ source holding the built files.
foreach(required SOURCE_DIR UI_DIR OUTPUT NPM)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_interface.cmake needs -D${required}=...")
  endif()
endforeach()

# The locked tools, when they are missing or older than the lockfile.
if(NOT EXISTS ${SOURCE_DIR}/node_modules/.package-lock.json
   OR ${SOURCE_DIR}/package-lock.json IS_NEWER_THAN ${SOURCE_DIR}/node_modules/.package-lock.json)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE npm_status)
  if(NOT npm_status EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${npm_status})")
  endif()
endif()

# The bundle, with the locked Vite, into this build's own folder. The type check
# (`npm run typecheck`) is a test step of its own: a type slip in a unit test must not
# stop the executable from building.
execute_process(COMMAND ${NPM} exec --no -- vite build --outDir ${UI_DIR} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE build_status)
if(NOT build_status EQUAL 0)
  message(FATAL_ERROR "The interface build failed (${build_status})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)
tarnvelle_write_embedded_files(${UI_DIR} ${OUTPUT})
