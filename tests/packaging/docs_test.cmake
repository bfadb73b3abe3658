# cmake/docs.cmake's own check: it fails for a document that no longer names what the data
# holds (a preset missing from doc/building.md, a machine's package from doc/install.md), and
# passes for the documents as they are. Each row is run on a copy of what the check reads.
#   cmake -DSOURCE=DIR -DWORK=DIR -P docs_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
packaging_folder(WORK ${WORK})
# Each row: the document, the text taken out of it ("" for none), and whether the check passes.
set(rows
    "doc/building.md||passes"
    "doc/building.md|`firefox`|fails"
    "doc/building.md|`webkit`|fails"
    "doc/building.md|`windows`|fails"
    "doc/install.md|`namesort_<version>_arm64.deb`|fails"
    "doc/install.md|`namesort-<version>-Linux-riscv64.tar.gz`|fails"
)
set(failed "")
foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 document)
    list(GET row 1 taken)
    list(GET row 2 wanted)
    file(REMOVE_RECURSE ${WORK})
    file(MAKE_DIRECTORY ${WORK}/doc)
    file(COPY ${SOURCE}/cmake ${SOURCE}/CMakePresets.json DESTINATION ${WORK})
    file(GLOB documents ${SOURCE}/doc/*.md)
    file(COPY ${documents} DESTINATION ${WORK}/doc)
    file(READ ${WORK}/${document} text)
    if(NOT taken STREQUAL "")
        string(FIND "${text}" "${taken}" at)
        if(at EQUAL -1)
            list(APPEND failed "${document} holds no ${taken} to take out")
            continue()
        endif()
        string(REPLACE "${taken}" "" text "${text}")
    endif()
    file(WRITE ${WORK}/${document} "${text}")
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/cmake/docs.cmake
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        set(found passes)
    else()
        set(found fails)
    endif()
    if(NOT found STREQUAL wanted)
        list(APPEND failed "with ${document} lacking \"${taken}\", docs.cmake ${found}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
packaging_ends("${failed}" "cmake/docs.cmake's check of the documents"
               "docs.cmake fails for each document that lacks what the data holds")
