# A release: every platform in the release (CMakePresets.json: the presets that inherit
# "release") built from its preset alone, from nothing (whatever its folder held before), the
# release's test presets run against each build's binary, every package made, and all of them
# collected in dist/ with the source that they were built from (the commit, as
# namesort-VERSION.tar.gz) and SHA256SUMS. dist/ must then hold the packages of every machine in
# cmake/machines.txt. It is made from a git checkout whose tracked
# files are those of its commit, so that the source archive is what was built.
#   cmake -P cmake/release.cmake
# With NAMESORT_SIGNING_KEY naming a key of gpg's (its fingerprint, say), SHA256SUMS is also
# signed by it, in SHA256SUMS.asc, dated on the release's day:
#   NAMESORT_SIGNING_KEY=0123...CDEF cmake -P cmake/release.cmake
# STEPS names some of the steps (build, test, package), for a caller that has done the others:
#   cmake -DSTEPS=package -P cmake/release.cmake
# STEPS=source makes only the source archive, in an emptied dist/.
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

include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
set(version ${NAMESORT_VERSION})
set(released ${NAMESORT_RELEASED})

# Before anything is built: the source archive is the commit's, so the work tree must be too.
find_program(NAMESORT_GIT git)
if(NOT NAMESORT_GIT)
    message(FATAL_ERROR "release: git is needed, to make the source archive from the commit")
endif()
execute_process(COMMAND ${NAMESORT_GIT} status --porcelain --untracked-files=no
                WORKING_DIRECTORY ${namesort_root} RESULT_VARIABLE status OUTPUT_VARIABLE changed
                ERROR_VARIABLE why)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "release: ${namesort_root} is not a git checkout (${why}); a release is "
                        "made from one, so that its source archive is the commit's")
elseif(changed)
    message(FATAL_ERROR "release: these files differ from the commit, whose source the release "
                        "would ship instead; commit them, or put them away:\n${changed}")
endif()

if(build IN_LIST STEPS)
    foreach(platform IN LISTS platforms)
        message(STATUS "release: building ${platform}")
        run(${CMAKE_COMMAND} --preset ${platform} --fresh)
        run(${CMAKE_COMMAND} --build --preset ${platform})
    endforeach()
endif()
if(test IN_LIST STEPS)
    foreach(test IN LISTS tests)
        message(STATUS "release: testing ${test}")
        run(${CMAKE_CTEST_COMMAND} --preset ${test})
    endforeach()
endif()
set(dist ${namesort_root}/dist)
# The source of exactly what was released. git gives each file the commit's time, and gzip -n
# leaves out its own, so that every clone makes the same bytes in any time zone.
function(source_archive)
    find_program(NAMESORT_GZIP gzip REQUIRED)
    execute_process(COMMAND ${NAMESORT_GIT} archive --format=tar --prefix=namesort-${version}/
                            HEAD
                    COMMAND ${NAMESORT_GZIP} -9n
                    WORKING_DIRECTORY ${namesort_root}
                    OUTPUT_FILE ${dist}/namesort-${version}.tar.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()
if(STEPS STREQUAL "source")
    file(REMOVE_RECURSE ${dist})
    file(MAKE_DIRECTORY ${dist})
    source_archive()
    return()
endif()
if(NOT package IN_LIST STEPS)
    return()
endif()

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
        foreach(package IN LISTS made)
            get_filename_component(name ${package} NAME)
            if(EXISTS ${dist}/${name})
                message(FATAL_ERROR "release: two platforms make ${name}; the second is "
                                    "${platform} (two rows of cmake/machines.txt with the same "
                                    "names?)")
            endif()
            file(COPY ${package} DESTINATION ${dist})
        endforeach()
    endforeach()
endforeach()

source_archive()

file(GLOB files RELATIVE ${dist} ${dist}/*)
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
    file(SHA256 ${dist}/${file} hash)
    string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${dist}/SHA256SUMS "${sums}")
message(STATUS "release: dist/ holds\n${sums}")
list(APPEND files SHA256SUMS)

# The signature is dated on the release's day, not the clock's: a deterministic signature (an
# Ed25519 or RSA key's) is then the same bytes at every release of the same files.
if(DEFINED ENV{NAMESORT_SIGNING_KEY} AND NOT "$ENV{NAMESORT_SIGNING_KEY}" STREQUAL "")
    find_program(NAMESORT_GPG gpg)
    if(NOT NAMESORT_GPG)
        message(FATAL_ERROR "release: NAMESORT_SIGNING_KEY is set, but gpg (Debian package gpg) "
                            "is not there to sign with it")
    endif()
    execute_process(COMMAND ${NAMESORT_GPG} --batch --yes --faked-system-time ${released}!
                            --local-user $ENV{NAMESORT_SIGNING_KEY} --armor --detach-sign
                            --output SHA256SUMS.asc SHA256SUMS
                    WORKING_DIRECTORY ${dist} COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "release: SHA256SUMS signed by $ENV{NAMESORT_SIGNING_KEY} in SHA256SUMS.asc")
    list(APPEND files SHA256SUMS.asc)
endif()
list(SORT files)

# Every Linux machine of cmake/machines.txt is released, with the packages that its row names:
# a row that no release preset builds would otherwise go missing without a word.
include(${CMAKE_CURRENT_LIST_DIR}/machines.cmake)
namesort_machines(machines)
set(missing "")
foreach(row IN LISTS machines)
    foreach(column IN ITEMS processor deb rpm tarball)
        namesort_machine_field("${row}" ${column} ${column})
    endforeach()
    set(named namesort_${NAMESORT_PACKAGE_VERSION}_${deb}.deb
              namesort-${version}-Linux-${tarball}.tar.gz)
    if(NOT rpm STREQUAL "-")
        list(APPEND named namesort-${NAMESORT_PACKAGE_VERSION}-1.${rpm}.rpm)
    endif()
    foreach(name IN LISTS named)
        if(NOT name IN_LIST files)
            list(APPEND missing "${name} (${processor})")
        endif()
    endforeach()
endforeach()
if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "release: dist/ lacks packages of machines in cmake/machines.txt; is "
                        "there a release preset for each?\n  ${missing}")
endif()
