# Run by the WebAssembly build's `package` target, in its build folder: NAME-wasi.wasm and
# NAME.tgz (`npm pack` of the staged package STAGED) beside it, each listed in packages-KIND.txt
# as cpack-made.cmake lists the other builds' packages.
#   cmake -DMODULE=namesort.wasm -DSTAGED=npm -DNPM=npm -DNAME=namesort-1.0.0 -P npm-pack.cmake
file(COPY_FILE ${MODULE} ${NAME}-wasi.wasm ONLY_IF_DIFFERENT)
file(WRITE packages-WASM.txt "${CMAKE_CURRENT_BINARY_DIR}/${NAME}-wasi.wasm\n")

# npm gives every file in its tarball the same time and mode, whatever the folder held.
execute_process(COMMAND ${NPM} pack --silent --ignore-scripts --no-update-notifier
                        --pack-destination ${CMAKE_CURRENT_BINARY_DIR}
                WORKING_DIRECTORY ${STAGED} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(WRITE packages-NPM.txt "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.tgz\n")
