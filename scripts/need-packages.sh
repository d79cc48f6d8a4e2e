# SPDX-License-Identifier: BSD-2-Clause
# Sourced by the scripts beside it.  need_packages NAME...: installs the
# Debian packages that are not installed yet, updating the lists only when
# something is missing.  Only root can install: anyone else is told what is
# missing and the command to run as root, and the script stops there,
# before it builds anything.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: missing Debian packages: ${missing[*]}" >&2
    echo "As root, run: apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
