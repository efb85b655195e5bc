#!/bin/sh
# The Debian package of the renderer: its name, version and files; then really installed with
# dpkg, run with the build tree hidden, read with man and removed, all inside a private mount
# namespace whose /usr, /etc and /var are overlays: dpkg checks the dependencies against this
# machine's own package database and runs the package's scripts as in any install, yet no other
# process sees the package, no apt lock is taken and nothing is left to clean up.
#   check_deb.sh <.deb> <version> <build folder>
# Skipped while the package has not been made, unless VELM_REQUIRE_PACKAGES is set.
set -eu
deb=$1
version=$2
build=$3
here=$(dirname "$0")
if [ ! -f "$deb" ]; then
  [ -z "${VELM_REQUIRE_PACKAGES:-}" ] || { echo "FAIL no package: $deb"; exit 1; }
  echo "no package yet (skipped): $deb"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL $*"; exit 1; }

for field in "Package velmorandastine" "Version $version" "Architecture amd64"; do
  value=$(dpkg-deb -f "$deb" "${field%% *}")
  [ "$value" = "${field#* }" ] || fail "${field%% *} is $value, expected ${field#* }"
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected="./usr/bin/velmorandastine
./usr/lib/velmorandastine/velmorandastine64.so
./usr/share/doc/velmorandastine/copyright
./usr/share/man/man1/velmorandastine.1.gz"
[ "$files" = "$expected" ] || fail "$(printf 'the package holds:\n%s\nexpected:\n%s' "$files" "$expected")"
# The copyright file: Debian's machine-readable format, naming the project, every Files
# paragraph's licence given a text, and every library the packaged program and plug-in library
# link named ("libpng16" for libpng16.so.16).
dpkg-deb -x "$deb" "$scratch/unpacked"
copyright=$scratch/unpacked/usr/share/doc/velmorandastine/copyright
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file does not start with the Format line of Debian's machine-readable format"
grep -qx "Upstream-Name: Velmorandastine" "$copyright" || fail "the copyright file names no Upstream-Name: Velmorandastine"
unexplained=$(awk '
  /^Files:/ { in_files = 1 } /^$/ { in_files = 0 }
  /^License:/ { name = substr($0, 10); if (in_files) used[name] = 1; pending = name; next }
  pending != "" && /^ / { explained[pending] = 1 } { pending = "" }
  END { for (n in used) if (!(n in explained)) print n }' "$copyright")
[ -z "$unexplained" ] || fail "the copyright file gives no text for the licence $unexplained"
for linked in $(readelf -d "$scratch/unpacked/usr/bin/velmorandastine" \
    "$scratch/unpacked/usr/lib/velmorandastine/velmorandastine64.so" |
    sed -n 's/.*(NEEDED).*\[\(.*\)\.so[.0-9]*\]$/\1/p' | sort -u); do
  literal=$(printf '%s' "$linked" | sed 's/[][\.*^$+?(){}|]/\\&/g')
  grep -qE "(^|[ ,(])$literal([ ,:)]|$)" "$copyright" || fail "the copyright file does not name $linked, which the package links"
done
echo "copyright: the project and every linked library named"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in
  *fonts-dejavu-core*) ;;
  *) fail "Depends names no fonts-dejavu-core, which the labels and the header are drawn in" ;;
esac

sh "$here/private_mounts.sh" "$scratch" --hide "$(realpath "$build")" \
  --overlay /usr --overlay /etc --overlay /var -- \
  sh "$here/install_deb.sh" "$(realpath "$deb")" "$version" "$scratch"
