# Reads cmake/machines.txt, the one table of the Linux machines that namesort ships for.

# The table's columns, in their order, by the names its heading gives them.
set(NAMESORT_MACHINE_COLUMNS processor deb rpm tarball class e_machine bytes emulator read readv
                             largest compiler)

# namesort_machines(OUT): the table's rows, each its fields joined by commas. Stops at a row
# without every column, at two rows for one processor, and at two rows that a program's ELF
# header cannot tell apart (class, e_machine and byte order) but that name different emulators
# or system call numbers.
function(namesort_machines out)
    set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machines.txt)
    file(STRINGS ${table} lines REGEX "^[^#]")
    list(LENGTH NAMESORT_MACHINE_COLUMNS columns)
    set(rows)
    set(processors)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
        list(LENGTH fields count)
        if(NOT count EQUAL columns)
            message(FATAL_ERROR "${table}: \"${line}\" has ${count} fields, not ${columns}")
        endif()
        string(REPLACE ";" "," row "${fields}")
        namesort_machine_field("${row}" processor processor)
        if(processor IN_LIST processors)
            message(FATAL_ERROR "${table}: two rows for the processor ${processor}")
        endif()
        list(APPEND processors ${processor})
        namesort_machine_field("${row}" class class)
        namesort_machine_field("${row}" e_machine machine)
        namesort_machine_field("${row}" bytes bytes)
        namesort_machine_field("${row}" emulator emulator)
        namesort_machine_field("${row}" read read)
        namesort_machine_field("${row}" readv readv)
        set(elf "elf_${class}_${machine}_${bytes}")
        if(DEFINED ${elf} AND NOT ${elf} STREQUAL "${emulator} ${read} ${readv}")
            message(FATAL_ERROR "${table}: programs for ${processor} look like those of another "
                                "row (ELF class, e_machine and byte order) but name another "
                                "emulator or other system call numbers")
        endif()
        set(${elf} "${emulator} ${read} ${readv}")
        list(APPEND rows "${row}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# namesort_machine_field(ROW COLUMN OUT): the field of the row in the named column.
function(namesort_machine_field row column out)
    string(REPLACE "," ";" fields "${row}")
    list(FIND NAMESORT_MACHINE_COLUMNS ${column} index)
    if(index LESS 0)
        message(FATAL_ERROR "cmake/machines.txt has no column ${column}")
    endif()
    list(GET fields ${index} value)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# namesort_machine(PROCESSOR PREFIX): sets PREFIX_FOUND, and PREFIX_DEB, PREFIX_RPM (empty for
# none) and PREFIX_TARBALL for the machine that the table holds.
function(namesort_machine processor prefix)
    namesort_machines(rows)
    foreach(row IN LISTS rows)
        namesort_machine_field("${row}" processor name)
        if(name STREQUAL processor)
            namesort_machine_field("${row}" deb deb)
            namesort_machine_field("${row}" rpm rpm)
            namesort_machine_field("${row}" tarball tarball)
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
