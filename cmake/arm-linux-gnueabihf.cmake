# namesort for 32-bit ARMv7 Linux with hardware floating point (armhf): a Raspberry Pi 2 or later
# on a 32-bit OS. Its code needs ARMv7: a Pi 1 or Zero (ARMv6) takes the armel build. Debian
# packages g++-arm-linux-gnueabihf and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(NAMESORT_TRIPLET arm-linux-gnueabihf)
set(NAMESORT_QEMU qemu-arm-static)
set(NAMESORT_DEB_ARCH armhf)
set(NAMESORT_RPM_ARCH armv7hl)
set(NAMESORT_MACHINE armv7hl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
