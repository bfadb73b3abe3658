# namesort for 32-bit ARM Linux from ARMv5TE up, with software floating point (armel): runs on a
# Raspberry Pi 1 or Zero (ARMv6), where the armhf build does not. No RPM distribution serves
# these machines, so there is no .rpm. Debian packages g++-arm-linux-gnueabi and
# qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(NAMESORT_TRIPLET arm-linux-gnueabi)
set(NAMESORT_QEMU qemu-arm-static)
set(NAMESORT_DEB_ARCH armel)
set(NAMESORT_RPM_ARCH "")
set(NAMESORT_MACHINE armv5tel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
