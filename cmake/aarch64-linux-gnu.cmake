# namesort for 64-bit ARM Linux (arm64): a Raspberry Pi 3 or later on a 64-bit OS, ARM servers
# and laptops. Debian package g++-aarch64-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(aarch64-linux-gnu PROCESSOR aarch64)
