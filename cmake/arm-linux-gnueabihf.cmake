# namesort for 32-bit ARMv7 Linux with hardware floating point (armhf): a Raspberry Pi 2 or later
# on a 32-bit OS. Its code needs ARMv7: a Pi 1 or Zero (ARMv6) takes the armel build. Debian
# package g++-arm-linux-gnueabihf.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(arm-linux-gnueabihf PROCESSOR armv7l)
