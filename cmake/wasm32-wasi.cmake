# namesort as one WebAssembly module (wasm32-wasi, WASI preview 1), run by any WASI runtime; the
# npm package runs it under Node. Debian packages clang, lld, wasi-libc, libc++-dev-wasm32 and
# libclang-rt-dev-wasm32; binaryen's wasm-opt makes the module small.
#   cmake --preset wasi && cmake --build --preset wasi      (build-wasi/namesort.wasm)
# Generic: CMake has no platform of its own for WASI.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
# Debian's wasm32 C++ runtime has no exception support (libc++abi 19 has none of
# __cxa_allocate_exception and __cxa_throw, which libc++ 19's headers call): nothing throws.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
