# Sourced by the build scripts. kovra_generator <tree>: the CMake generator
# option for a new build tree: Ninja where it is installed (it keeps both
# processors busy across the many small targets); nothing for a tree that
# exists already, which keeps the generator it was made with.
kovra_generator() {
  if [[ ! -f "$1/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    echo "-G Ninja"
  fi
}
