# namesort for 64-bit little-endian POWER Linux (ppc64el, POWER8 and later): POWER servers and
# workstations. Debian package g++-powerpc64le-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(powerpc64le-linux-gnu PROCESSOR ppc64le)
