# What the ARM toolchain files share: Debian's cross compiler for NAMESORT_TRIPLET, the target's
# root under /usr/<triplet>, and qemu-user to run what the build must run (try_run, the tests).
# binfmt_misc is not needed: the emulator is called by name.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_CXX_COMPILER ${NAMESORT_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${NAMESORT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${NAMESORT_QEMU} -L /usr/${NAMESORT_TRIPLET})

# Without these, CPack would name and label the packages after the build machine.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${NAMESORT_DEB_ARCH})
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${NAMESORT_RPM_ARCH})
set(CPACK_SYSTEM_NAME Linux-${NAMESORT_MACHINE})
