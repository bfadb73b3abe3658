# namesort for 64-bit ARM Linux (arm64): a Raspberry Pi 3 or later on a 64-bit OS, ARM servers
# and laptops. Debian packages g++-aarch64-linux-gnu and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NAMESORT_TRIPLET aarch64-linux-gnu)
set(NAMESORT_QEMU qemu-aarch64-static)
set(NAMESORT_DEB_ARCH arm64)
set(NAMESORT_RPM_ARCH aarch64)
set(NAMESORT_MACHINE aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
