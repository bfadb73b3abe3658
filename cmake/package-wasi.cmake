# The WebAssembly build's packages, which `cmake --build build-wasi --target package` makes: the
# module itself, for any WASI runtime; an npm package whose `namesort` command runs it under
# Node on any system that has Node; and a page that runs it at a terminal in any browser. The
# npm package is staged in npm/ of the build folder as it installs, so that its command runs
# from there too; the page is namesort.html.
set(docs ${CMAKE_CURRENT_BINARY_DIR}/doc)
include(${CMAKE_CURRENT_LIST_DIR}/package-texts.cmake)
find_program(NAMESORT_NPM npm REQUIRED)
find_program(NAMESORT_NODE node REQUIRED)
set(npm ${CMAKE_CURRENT_BINARY_DIR}/npm)

configure_file(npm/package.json.in ${npm}/package.json @ONLY)
configure_file(npm/namesort.cjs ${npm}/namesort.cjs COPYONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
configure_file(LICENSE ${npm}/LICENSE COPYONLY)
namesort_text(doc/readme-npm.txt.in ${npm}/README LF)
add_custom_command(TARGET namesort POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:namesort> ${npm}/namesort.wasm
                   VERBATIM)
# The notices of the libraries linked into the module go with it, beside it in the release and
# in the npm package.
namesort_notices(NOTICE LF ALSO ${npm}/NOTICE)

# The page's module is the same one, rewritten by Asyncify so that a read can wait for a line
# that is not typed yet without blocking the browser. The page's own npm packages (the terminal,
# what drives browsers in its tests, and what checks its scripts) are installed into this build
# folder from web/package-lock.json: the source tree is only read.
set(web ${PROJECT_SOURCE_DIR}/web)
set(NAMESORT_WEB_MODULES ${CMAKE_CURRENT_BINARY_DIR}/web/node_modules)
add_custom_command(OUTPUT ${NAMESORT_WEB_MODULES}/.package-lock.json
                   COMMAND ${CMAKE_COMMAND} -E copy ${web}/package.json ${web}/package-lock.json
                           ${CMAKE_CURRENT_BINARY_DIR}/web
                   COMMAND ${NAMESORT_NPM} ci --no-audit --no-fund --ignore-scripts
                           --no-update-notifier --loglevel=error
                   WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/web
                   DEPENDS ${web}/package.json ${web}/package-lock.json VERBATIM)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/web)
# Asyncify rewrites only the functions on the way from the start to a read, named as the C++
# runtime names them: rewriting every function that may call another by its address, as it
# otherwise must, makes a module 300 KB big rather than 190, slower to load and to run. A read
# reached through a function not named here fails at once, in the page's first read.
set(NAMESORT_WAY_TO_A_READ "_start*" __original_main "*basic_istream*" "*basic_streambuf*"
    "*__stdinbuf*" "getc*" "*uflow*" __toread __stdio_read read readv __wasi_fd_read)
list(JOIN NAMESORT_WAY_TO_A_READ "," way_to_a_read)
add_custom_command(OUTPUT namesort-async.wasm
                   COMMAND ${NAMESORT_WASM_OPT} ${CMAKE_CURRENT_BINARY_DIR}/namesort-named.wasm
                           --asyncify --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read
                           --pass-arg=asyncify-onlylist@${way_to_a_read}
                           -Oz --strip-debug --strip-producers -o namesort-async.wasm
                   DEPENDS namesort ${CMAKE_CURRENT_BINARY_DIR}/namesort-named.wasm VERBATIM)
# The page's scripts are the JavaScript files in web/ (build.js lists them in their order).
file(GLOB web_scripts CONFIGURE_DEPENDS ${web}/*.js)
add_custom_command(OUTPUT namesort.html
                   COMMAND ${NAMESORT_NODE} ${web}/build.js namesort-async.wasm ${NAMESORT_VERSION}
                           namesort.html ${NAMESORT_WEB_MODULES} ${docs}/NOTICE
                   DEPENDS namesort-async.wasm ${web_scripts} ${web}/page.html ${web}/page.css
                           ${PROJECT_SOURCE_DIR}/LICENSE ${docs}/NOTICE ${NAMESORT_WEB_MODULES}/.package-lock.json
                   VERBATIM)
add_custom_target(namesort_page ALL DEPENDS namesort.html)

add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:namesort> -DNOTICE=${docs}/NOTICE
            -DSTAGED=${npm}
            -DNPM=${NAMESORT_NPM} -DNAME=${PROJECT_NAME}-${NAMESORT_VERSION}
            -P ${CMAKE_CURRENT_LIST_DIR}/package-wasi-make.cmake
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
add_dependencies(package namesort namesort_page namesort_notices)
