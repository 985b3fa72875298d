#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package: built by CPack from the build tree, installed with dpkg into a scratch
# root, and the installed programs run on the installed demo. Arguments: the build directory,
# the package's version and the program's version.
set -euo pipefail
build=$1
package_version=$2
program_version=$3

scratch=$(mktemp -d /tmp/dorvane-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }
deb=$scratch/out/dorvane_${package_version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$scratch/out")"

# The dependencies are the libraries the programs load, each a package that is installed here,
# where the programs were built and run: the C library at least (the TOML reader is compiled in,
# and the C++ runtime linked in unless DORVANE_STATIC_RUNTIME is off).
depends=$(dpkg-deb -f "$deb" Depends)
grep -q '\blibc6\b' <<<"$depends" || fail "Depends lacks libc6: $depends"
for dependency in $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends"); do
  dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency $dependency is no installed package"
done

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" \
  >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg could not install it"; }
for file in usr/bin/dorvane usr/bin/dorvane-cfg usr/share/doc/dorvane/README.md \
  usr/share/doc/dorvane/examples/systemd/dorvane.service \
  usr/share/doc/dorvane/examples/systemd/dorvane.timer \
  usr/share/doc/dorvane/examples/cron.d/dorvane usr/share/doc/dorvane/examples/logrotate.d/dorvane \
  usr/share/doc/dorvane/examples/hooks/binkd.cfg usr/share/doc/dorvane/examples/hooks/htick.cfg; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
for page in man1/dorvane.1 man1/dorvane-cfg.1 man5/dorvane.cfg.5; do
  warnings=$(zcat "$root/usr/share/man/$page.gz" | groff -man -ww -z 2>&1) ||
    fail "$page does not render"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

[ "$("$root/usr/bin/dorvane" --version)" = "dorvane $program_version" ] || fail "dorvane --version"
[ "$("$root/usr/bin/dorvane-cfg" --version)" = "dorvane-cfg $program_version" ] ||
  fail "dorvane-cfg --version"

# The demo as a new sysop would try it: checked, then run quietly as from cron.
cp -r "$root/usr/share/doc/dorvane/examples/demo" "$scratch/demo"
cd "$scratch/demo"
checked=$("$root/usr/bin/dorvane-cfg" check dorvane.toml) || fail "check: $checked"
[ "$checked" = "dorvane.toml: no problems found" ] || fail "check: $checked"
status=0
"$root/usr/bin/dorvane" --quiet --config dorvane.toml >"$scratch/out.txt" 2>"$scratch/err.txt" ||
  status=$?
[ "$status" -eq 0 ] || fail "dorvane exited with $status: $(cat "$scratch/err.txt")"
[ ! -s "$scratch/out.txt" ] || fail "a quiet run wrote: $(cat "$scratch/out.txt")"
[ ! -s "$scratch/err.txt" ] || fail "a quiet run warned: $(cat "$scratch/err.txt")"
[ "$(ls list)" = NODELIST.058 ] || fail "the lists afterwards: $(ls list)"
[ "$(tr -d '\r' <dorvane.log | grep -c '  CRC Ok\.$')" -eq 2 ] || fail "log: $(cat dorvane.log)"

# Removed, it leaves nothing of its own behind.
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --remove dorvane \
  >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg could not remove it"; }
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[ -z "$left" ] || fail "left after removal: $left"
echo "package $(basename "$deb") installs, runs the demo and is removed cleanly"
