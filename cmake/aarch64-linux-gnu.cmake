# namesort for 64-bit ARM Linux (arm64): a Raspberry Pi 3 or later on a 64-bit OS, ARM servers
# and laptops. Debian packages g++-aarch64-linux-gnu and qemu-user-static.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(aarch64-linux-gnu PROCESSOR aarch64 QEMU qemu-aarch64-static
                     DEB arm64 RPM aarch64 MACHINE aarch64)
