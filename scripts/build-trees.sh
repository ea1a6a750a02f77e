# Shared by the run-*.sh scripts (sourced, not run): where the build trees are and how they are
# configured. Expects $root; sets $build and $jobs.
build=${QX_BUILD_DIR:-$root/build}
jobs=$(nproc)

configure_native() {
  cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
}

configure_win32() {
  cmake -S "$root" -B "$build/win32" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" >/dev/null
}
