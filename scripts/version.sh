# SPDX-License-Identifier: BSD-2-Clause
# Sourced by the scripts beside it: the release version, read from the one
# place it is kept, CMake's project() in CMakeLists.txt.
version=$(sed -n 's/^project(numtone VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "$0: no version in CMakeLists.txt's project()" >&2
  exit 1
fi
