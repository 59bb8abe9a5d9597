# AArch64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu).
# Target programs built here (unit tests, loader check) run through
# qemu-user, so ctest works on an x86-64 host.
#
#   cmake -S . -B build/aarch64 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(SOFTRKV_CROSS_TRIPLE aarch64-linux-gnu)
# The cross toolchain's target libraries (libc, libstdc++) live here. The
# compiler's own sysroot is "/", so this is a find root and the emulator's
# library prefix, not CMAKE_SYSROOT (which would break the absolute paths in
# the libc.so linker script).
set(SOFTRKV_CROSS_ROOT "/usr/${SOFTRKV_CROSS_TRIPLE}")

set(CMAKE_C_COMPILER ${SOFTRKV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SOFTRKV_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${SOFTRKV_CROSS_TRIPLE})

# Libraries, headers and packages for the target: the cross toolchain's root,
# and "/" for Debian multiarch packages of the target architecture (such as
# android-liblog-dev:arm64 in /usr/lib/aarch64-linux-gnu/android), which the
# cross compiler searches as well. Host libraries live in
# /usr/lib/x86_64-linux-gnu and stay out of reach. Programs (git,
# pkg-config) come from the host.
set(CMAKE_FIND_ROOT_PATH "${SOFTRKV_CROSS_ROOT}" "/")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config, a host program, reads only the target's .pc files (Debian
# multiarch -dev packages of the target architecture): no host library
# (gstreamer, say) is taken for the target's.
if(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR}
      "/usr/lib/${SOFTRKV_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
endif()

# No GoogleTest is installed for the target: the tests build Debian's
# sources (libgtest-dev) for it.
set(SOFTRKV_GTEST_SOURCE_DIR "/usr/src/googletest")

# The emulator's library prefix. Once Debian's own arm64 C library is
# installed (libc6:arm64, pulled in by android-liblog-dev:arm64), the host's
# ld.so.cache lists its directory, and the cross root's loader would load that
# other C library: run everything on the multiarch arm64 runtime instead.
if(EXISTS "/usr/lib/${SOFTRKV_CROSS_TRIPLE}/libc.so.6"
   AND EXISTS "/usr/lib/${SOFTRKV_CROSS_TRIPLE}/libstdc++.so.6"
   AND EXISTS "/lib/ld-linux-aarch64.so.1")
  set(SOFTRKV_QEMU_LD_PREFIX "/")
else()
  set(SOFTRKV_QEMU_LD_PREFIX "${SOFTRKV_CROSS_ROOT}")
endif()
find_program(SOFTRKV_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(SOFTRKV_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${SOFTRKV_QEMU_AARCH64};-L;${SOFTRKV_QEMU_LD_PREFIX}")
endif()
