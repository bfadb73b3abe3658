# namesort for 32-bit ARM Linux from ARMv5TE up, with software floating point (armel): runs on a
# Raspberry Pi 1 or Zero (ARMv6), where the armhf build does not. No RPM distribution serves
# these machines, so there is no .rpm. Debian package g++-arm-linux-gnueabi.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(arm-linux-gnueabi PROCESSOR armv5tel)
