# Linux on s390x, built with Debian's s390x-linux-gnu cross compiler and run under
# qemu-s390x (scripts/test.sh --target s390x).
set(QX_CROSS_TRIPLE s390x-linux-gnu)
set(QX_CROSS_PROCESSOR s390x)
set(QX_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
