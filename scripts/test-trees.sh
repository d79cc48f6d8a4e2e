# SPDX-License-Identifier: BSD-2-Clause
# Sourced by scripts/test, and by the clone test, which must configure a
# copy of the tree as the test command does: the test command's two build
# trees and how each is configured.  scripts/build keeps build/ to itself,
# so neither of these is ever reconfigured by it.
test_tree=build-test
asan_tree=build-asan

# The normal tree takes a distribution's hardening flags, Fedora's, the
# strictest of those numtone is built with (Debian's come with the package
# build): warnings they raise fail it, and the suite runs under their
# checks.
configure_test_tree() {
  local flags="-O2 -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS -fstack-protector-strong \
-fstack-clash-protection -fcf-protection -Werror=format-security"
  cmake -S . -B "$test_tree" -DNUMTONE_WERROR=ON -DNUMTONE_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
}

# The sanitised tree needs none of them: AddressSanitizer and UBSan stop at
# the first report.
configure_asan_tree() {
  cmake -S . -B "$asan_tree" -DNUMTONE_WERROR=ON -DNUMTONE_TESTS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMTONE_SANITIZE=ON
}
