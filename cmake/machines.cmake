# Reads cmake/machines.txt, the one table of the Linux machines that namesort ships for.

# namesort_machines(OUT): the table's rows, each a list of its fields.
function(namesort_machines out)
    file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machines.txt lines REGEX "^[^#]")
    set(rows)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "[ \t]+" "," row "${line}")
        list(APPEND rows "${row}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machines.txt)
    set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# namesort_machine(PROCESSOR PREFIX): sets PREFIX_DEB, PREFIX_RPM (empty for none) and
# PREFIX_TARBALL for the machine, or nothing for one that the table does not hold.
function(namesort_machine processor prefix)
    namesort_machines(rows)
    foreach(row IN LISTS rows)
        string(REPLACE "," ";" fields "${row}")
        list(GET fields 0 name)
        if(name STREQUAL processor)
            list(GET fields 1 deb)
            list(GET fields 2 rpm)
            list(GET fields 3 tarball)
            if(rpm STREQUAL "-")
                set(rpm "")
            endif()
            set(${prefix}_FOUND TRUE PARENT_SCOPE)
            set(${prefix}_DEB ${deb} PARENT_SCOPE)
            set(${prefix}_RPM "${rpm}" PARENT_SCOPE)
            set(${prefix}_TARBALL ${tarball} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${prefix}_FOUND FALSE PARENT_SCOPE)
endfunction()
