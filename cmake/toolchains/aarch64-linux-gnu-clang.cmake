# 64-bit Arm Linux with Clang (--target=aarch64-linux-gnu), linking against Debian's cross GCC
# sysroot and libstdc++; run under qemu-user like the GCC build.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu-gcc.cmake)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
