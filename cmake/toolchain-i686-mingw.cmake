# Cross build of the 32-bit Windows binaries with mingw-w64 (posix thread model, so the C++
# standard library has std::thread and std::mutex; everything is linked statically).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)

set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(QX_WIDL            ${TOOLCHAIN_PREFIX}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests and benchmarks run under Wine through our wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# SSE2 code for every target, scalar floating point in SSE registers rather than on the x87
# stack: the image processing runs several times faster with it. The kit therefore needs a
# processor with SSE2 (every processor Windows 7 and later run on has it). 32-bit Windows keeps
# the stack aligned to 4 bytes only, so every function that needs 16-byte alignment realigns its
# own (callbacks from Windows and threads start on such stacks).
set(QX_I686_SSE2_FLAGS -msse2 -mfpmath=sse -mstackrealign)
# The top-level CMakeLists.txt gives them to every C and C++ compilation.
