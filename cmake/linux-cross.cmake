# What the ARM toolchain files share: Debian's cross compiler for a GNU triplet, the target's
# root under /usr/<triplet>, qemu-user to run what the build must run (try_run; the tests run
# the binary the same way), and the names that the packages give the machine.
#   namesort_linux_cross(TRIPLET PROCESSOR p QEMU qemu-x-static DEB arch RPM arch|"" MACHINE m)
# binfmt_misc is not needed: the emulator is called by name.
macro(namesort_linux_cross triplet)
    cmake_parse_arguments(cross "" "PROCESSOR;QEMU;DEB;RPM;MACHINE" "" ${ARGN})
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_SYSTEM_PROCESSOR ${cross_PROCESSOR})
    set(CMAKE_CXX_COMPILER ${triplet}-g++)

    set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${cross_QEMU} -L /usr/${triplet})

    # Without these, CPack would name and label the packages after the build machine. An
    # empty RPM architecture: no .rpm.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${cross_DEB})
    set(CPACK_RPM_PACKAGE_ARCHITECTURE "${cross_RPM}")
    set(CPACK_SYSTEM_NAME Linux-${cross_MACHINE})
endmacro()
