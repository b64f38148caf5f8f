# 64-bit Arm Linux with Debian's cross GCC (g++-aarch64-linux-gnu); the programs run under
# qemu-user (qemu-aarch64) with the cross sysroot as their library root, so ctest and the
# scripts run them as if they were native.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KORISTAR_AARCH64_SYSROOT /usr/aarch64-linux-gnu)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)

# Libraries and packages from the sysroot only (never the host's x86_64 ones); programs from the host.
set(CMAKE_FIND_ROOT_PATH ${KORISTAR_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${KORISTAR_AARCH64_SYSROOT})

# GCC notes on every std::pair<double, double> return that its passing changed in GCC 10.1:
# a compatibility remark about code built by older compilers, nothing about this build.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
