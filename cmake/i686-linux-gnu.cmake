# namesort for 32-bit x86 Linux (i386): older PCs, from the Pentium Pro (i686) up. Debian package
# g++-i686-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(i686-linux-gnu PROCESSOR i686)
