# A release: every platform in the release (CMakePresets.json: the presets that inherit
# "release") built from its preset, the release's test presets run against each build's binary,
# every package made, and all of them collected in dist/ with SHA256SUMS.
#   cmake -P cmake/release.cmake
# STEPS names some of the steps (build, test, package), for a caller that has done the others:
#   cmake -DSTEPS=package -P cmake/release.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
if(NOT DEFINED STEPS)
    set(STEPS build test package)
endif()

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${namesort_root} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

namesort_presets(configurePresets platforms RELEASE)
namesort_presets(testPresets tests RELEASE)

if(build IN_LIST STEPS)
    foreach(platform IN LISTS platforms)
        message(STATUS "release: building ${platform}")
        run(${CMAKE_COMMAND} --preset ${platform})
        run(${CMAKE_COMMAND} --build --preset ${platform})
    endforeach()
endif()
if(test IN_LIST STEPS)
    foreach(test IN LISTS tests)
        message(STATUS "release: testing ${test}")
        run(${CMAKE_CTEST_COMMAND} --preset ${test})
    endforeach()
endif()
if(NOT package IN_LIST STEPS)
    return()
endif()

set(dist ${namesort_root}/dist)
file(REMOVE_RECURSE ${dist})
foreach(platform IN LISTS platforms)
    message(STATUS "release: packaging ${platform}")
    namesort_binary_dir(${platform} dir)
    # Each kind of package lists the files that it made: only those go into dist/.
    file(GLOB lists ${dir}/packages-*.txt)
    if(lists)
        file(REMOVE ${lists})
    endif()
    run(${CMAKE_COMMAND} --build --preset ${platform} --target package)
    file(GLOB lists ${dir}/packages-*.txt)
    foreach(list IN LISTS lists)
        file(STRINGS ${list} made)
        file(COPY ${made} DESTINATION ${dist})
    endforeach()
endforeach()

file(GLOB files RELATIVE ${dist} ${dist}/*)
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
    file(SHA256 ${dist}/${file} hash)
    string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${dist}/SHA256SUMS "${sums}")
message(STATUS "release: dist/ holds\n${sums}")
