# namesort for 64-bit RISC-V Linux (riscv64, RV64GC): VisionFive 2, Milk-V and other boards.
# Debian package g++-riscv64-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
namesort_linux_cross(riscv64-linux-gnu PROCESSOR riscv64)
