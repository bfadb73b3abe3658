# The WebAssembly build's packages, which `cmake --build build-wasi --target package` makes: the
# module itself, for any WASI runtime, and an npm package whose `namesort` command runs it under
# Node on any system that has Node. The package is staged in npm/ of the build folder as it
# installs, so that its command runs from there too.
include(${CMAKE_CURRENT_LIST_DIR}/package-texts.cmake)
find_program(NAMESORT_NPM npm REQUIRED)
set(npm ${CMAKE_CURRENT_BINARY_DIR}/npm)

configure_file(npm/package.json.in ${npm}/package.json @ONLY)
configure_file(npm/namesort.js ${npm}/namesort.js COPYONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
configure_file(LICENSE ${npm}/LICENSE COPYONLY)
namesort_readme(doc/readme-npm.txt.in ${npm}/README LF)
add_custom_command(TARGET namesort POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:namesort> ${npm}/namesort.wasm
                   VERBATIM)

add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:namesort> -DSTAGED=${npm}
            -DNPM=${NAMESORT_NPM} -DNAME=${PROJECT_NAME}-${PROJECT_VERSION}
            -P ${CMAKE_CURRENT_LIST_DIR}/npm-pack.cmake
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
add_dependencies(package namesort)
