# namesort for IBM Z Linux (s390x, z196 and later), the one big-endian machine it ships for.
# Debian package g++-s390x-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(s390x-linux-gnu PROCESSOR s390x)
