# Linux on aarch64, built with Debian's aarch64-linux-gnu cross compiler and run under
# qemu-aarch64 (scripts/test.sh --target aarch64).
set(QX_CROSS_TRIPLE aarch64-linux-gnu)
set(QX_CROSS_PROCESSOR aarch64)
set(QX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
