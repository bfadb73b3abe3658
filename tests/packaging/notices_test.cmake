# The notices that a build needs, as cmake/notices.cmake finds them in its link map: the first
# row of doc/notices/components.txt that matches an input decides, so that an input that a later,
# wider row also matches gets the first row's notice alone (the WebAssembly C library's libc.a,
# which */libc.a would take for the GNU C Library's). Each row: an input as a link map names
# it, then the notice that it brings ("" for namesort's own code).
#   cmake -DSOURCE=DIR -DWORK=DIR -P notices_test.cmake
set(rows
    "/usr/lib/wasm32-wasi/libc.a(printf.o)=wasi-libc"
    "/usr/lib/wasm32-wasi/crt1-command.o=wasi-libc"
    "/usr/lib/x86_64-linux-gnu/libc.a(printf.o)=glibc"
    "/usr/lib/x86_64-linux-gnu/crt1.o=glibc"
    "/usr/lib/llvm-14/lib/libc++.a(string.o)=llvm"
    "/usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a(ios.o)=gcc-runtime"
    "/usr/lib/gcc/x86_64-w64-mingw32/12-win32/crtbegin.o=gcc-runtime"
    "/usr/x86_64-w64-mingw32/lib/libmingwex.a(mingw_pformat.o)=mingw-w64"
    "CMakeFiles/namesort.dir/src/namesort.cpp.o="
)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(failed "")
packaging_folder(WORK ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(row IN LISTS rows)
    string(FIND "${row}" "=" at REVERSE)
    string(SUBSTRING "${row}" 0 ${at} input)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${row}" ${after} -1 wanted)
    file(WRITE ${WORK}/map "LOAD /usr/lib/x86_64-linux-gnu/libm.a\n ${input}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${WORK}/map -DNOTICES=${SOURCE}/doc/notices
                            -DOUT=${WORK} -DNAME=NOTICE -DNEWLINES=LF
                            -P ${SOURCE}/cmake/notices.cmake
                    RESULT_VARIABLE status ERROR_VARIABLE said)
    file(STRINGS ${WORK}/notices.txt found)
    if(NOT status EQUAL 0)
        list(APPEND failed "${input}: notices.cmake failed: ${said}")
    elseif(NOT "${found}" STREQUAL "${wanted}")
        list(APPEND failed "${input} brings the notices \"${found}\", not \"${wanted}\"")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
list(LENGTH rows count)
packaging_ends("${failed}" "the notices of a link's inputs"
               "each of ${count} inputs brings its notice alone")
