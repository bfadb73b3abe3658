# What the Linux toolchain files share: Debian's cross compiler for a GNU triplet, and the
# target's root under /usr/<triplet>. The names that the packages give the machine, and the
# emulator that runs its programs here, are in machines.txt under PROCESSOR.
#   namesort_linux_cross(TRIPLET PROCESSOR p)
macro(namesort_linux_cross triplet)
    cmake_parse_arguments(cross "" "PROCESSOR" "" ${ARGN})
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_SYSTEM_PROCESSOR ${cross_PROCESSOR})
    set(CMAKE_CXX_COMPILER ${triplet}-g++)

    set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endmacro()
