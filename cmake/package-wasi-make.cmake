# Run by the WebAssembly build's `package` target, in its build folder: NAME-wasi.wasm with the
# notices of what it holds (NOTICE) as NAME-wasi-NOTICE.txt, NAME.tgz (`npm pack` of the staged
# package STAGED) and NAME.html beside it, each listed in packages-KIND.txt as cpack-made.cmake
# lists the other builds' packages.
#   cmake -DMODULE=namesort.wasm -DNOTICE=doc/NOTICE -DSTAGED=npm -DNPM=npm \
#         -DNAME=namesort-1.0.0 -P package-wasi-make.cmake
set(here ${CMAKE_CURRENT_BINARY_DIR})
file(COPY_FILE ${MODULE} ${NAME}-wasi.wasm ONLY_IF_DIFFERENT)
file(COPY_FILE ${NOTICE} ${NAME}-wasi-NOTICE.txt ONLY_IF_DIFFERENT)
file(WRITE packages-WASM.txt "${here}/${NAME}-wasi.wasm\n${here}/${NAME}-wasi-NOTICE.txt\n")

# npm gives every file in its tarball the same time and mode, whatever the folder held.
execute_process(COMMAND ${NPM} pack --silent --ignore-scripts --no-update-notifier
                        --pack-destination ${here}
                WORKING_DIRECTORY ${STAGED} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(WRITE packages-NPM.txt "${here}/${NAME}.tgz\n")

file(COPY_FILE namesort.html ${NAME}.html ONLY_IF_DIFFERENT)
file(WRITE packages-PAGE.txt "${here}/${NAME}.html\n")
