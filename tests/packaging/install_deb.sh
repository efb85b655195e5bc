#!/bin/sh
# Inside check_deb.sh's private mounts: dpkg -i, the installed program, its manual page, dpkg -r.
#   install_deb.sh <.deb> <version> <scratch folder>
set -eu
deb=$1
version=$2
scratch=$3
here=$(dirname "$0")
fail() { echo "FAIL $*"; exit 1; }

# man-db's trigger would index every manual page on the machine (seconds); man reads the file
# without the index.
rm -f /var/lib/man-db/auto-update
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg -i failed"; }
[ "$(command -v velmorandastine)" = /usr/bin/velmorandastine ] || fail "velmorandastine is not on PATH"
sh "$here/run_installed.sh" /usr "$version" "$scratch"
LC_ALL=C MANPAGER=cat MANWIDTH=200 man velmorandastine 2>&1 | grep -qF -- "--split N" ||
  fail "man velmorandastine does not show the manual page"
dpkg -r velmorandastine >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -r failed"; }
[ ! -e /usr/bin/velmorandastine ] && [ ! -e /usr/lib/velmorandastine ] || fail "dpkg -r left files behind"
echo "installed with dpkg, ran, removed"
