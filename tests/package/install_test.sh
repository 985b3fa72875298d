#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as a sysop gets it: built by scripts/package from a clean copy of the
# source tree (one build), checked by lintian at --pedantic, and installed with dpkg on this
# machine's own system seen through an overlay in a mount namespace of its own, so that the
# installation, the runs, the removal and the purge change nothing outside it. Two systems:
# one where binkd's package made the ftn user first, and one without ftn at all. Arguments: the
# source tree and the program's version. Needs root (for the namespace and chroot); exit code
# 77, a skip, without it.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package's version for the program's: 1.02ba/2 is 1.02~ba2, a pre-release of 1.02.
package_version() {
  local version=${1//\//}
  sed -E 's/^([0-9.]+)([a-z].*)$/\1~\2/' <<<"$version"
}

# ---- Inside the mount namespace: the installations. ----

# A fresh view of this machine's system at $scratch/NAME/root: the root file system below an
# overlay whose changes go to a tmpfs; /dev, /proc, an empty /run and /tmp of its own.
make_system() {
  local base=$scratch/$1
  mkdir -p "$base/root" "$base/changes"
  mount -t tmpfs tmpfs "$base/changes"
  mkdir "$base/changes/upper" "$base/changes/work"
  mount -t overlay overlay \
    -o "lowerdir=/,upperdir=$base/changes/upper,workdir=$base/changes/work" "$base/root"
  mount --rbind /dev "$base/root/dev"
  mount -t proc proc "$base/root/proc"
  mount -t tmpfs tmpfs "$base/root/run"
  mount -t tmpfs tmpfs "$base/root/tmp"
  root=$base/root
  cp "$deb" "$root/tmp/dorvane.deb"
  # No trace of an earlier dorvane, and no ftn user unless the case makes one.
  in_root sh -c 'dpkg -P dorvane >/dev/null 2>&1 || true
    userdel ftn >/dev/null 2>&1 || true; groupdel ftn >/dev/null 2>&1 || true
    rm -rf /var/spool/ftn /var/log/ftn /etc/ftn /var/lib/dorvane'
}

in_root() {
  chroot "$root" "$@"
}

# The directories a unit's ReadWritePaths= lines name, without the '-' and a trailing '/'.
writable_paths_of() {
  sed -n 's/^ReadWritePaths=//p' "$@" | tr ' ' '\n' | sed 's/^-//; s|\(.\)/$|\1|' | sort -u
}

# Runs a command in the system as a unit's ProtectSystem=strict has it: the whole file system
# read-only but the directories given ($1, one a line) and the mounts of their own (/dev, /proc,
# /run and a private /tmp).
in_sandbox() {
  local writable=$1
  shift
  unshare --mount --propagation private bash -c '
    set -e
    root=$1 view=$2 writable=$3
    shift 3
    mkdir -p "$view"
    mount --rbind "$root" "$view"
    mount -o remount,bind,ro "$view"
    for directory in $writable; do
      mount --bind "$root$directory" "$view$directory"
    done
    exec chroot "$view" "$@"' _ "$root" "$scratch/view" "$writable" "$@"
}

dpkg_in_root() {
  in_root dpkg --log=/dev/null "$@" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg $*"; }
}

# "owner:group mode" of a path in the system.
owner_and_mode() {
  in_root stat -c '%U:%G %a' "$1"
}

expect_owner_and_mode() {
  local found
  found=$(owner_and_mode "$1") || fail "$1 is missing"
  [ "$found" = "$2" ] || fail "$1 is $found, not $2"
}

# Every system call of the trace is one the service's filter lets through. Its lines are read
# in order, as systemd reads them: the first allows its sets, a later one with '~' takes its
# sets away, and one without gives its sets back.
expect_calls_allowed() {
  local trace=$1 line set call
  declare -A allowed=()
  while IFS= read -r line; do
    local value=${line#SystemCallFilter=} add=yes
    if [[ $value == ~* ]]; then
      add=no
      value=${value#\~}
    fi
    for set in $value; do
      for call in $(calls_of "$set"); do
        if [ $add = yes ]; then
          allowed[$call]=1
        else
          unset "allowed[$call]"
        fi
      done
    done
  done < <(grep '^SystemCallFilter=' "$root/lib/systemd/system/dorvane.service")
  [ ${#allowed[@]} -gt 100 ] || fail "the service's filter allows only ${#allowed[@]} calls"
  local used
  used=$(sed -nE 's/^[0-9]+ +(<\.\.\. )?([a-z0-9_]+)[( ].*/\2/p' "$trace" | sort -u)
  [ -n "$used" ] || fail "no calls in the trace $trace"
  for call in $used; do
    [ -n "${allowed[$call]:-}" ] || fail "$call is not let through by the service's SystemCallFilter"
  done
}

# The calls of a set (@group, expanded) or the call itself.
calls_of() {
  if [[ $1 != @* ]]; then
    echo "$1"
    return
  fi
  local line
  in_root systemd-analyze syscall-filter "$1" | tail -n +2 | while read -r line; do
    case $line in
      '' | '#'*) ;;
      @*) calls_of "$line" ;;
      *) echo "$line" ;;
    esac
  done
}

# binkd's package made ftn first (a system user with the id 64000, outside the system range,
# which "adduser --system ftn" refuses), and the sysop keeps a file of their own in /etc/ftn.
over_binkds_user() {
  make_system binkd
  in_root adduser --quiet --system --home /var/spool/ftn --uid 64000 --group \
    --disabled-password --gecos Fidonet ftn
  in_root mkdir -p /etc/ftn
  echo "the sysop's" >"$root/etc/ftn/notes.txt"
  dpkg_in_root -i /tmp/dorvane.deb
  [ "$(in_root getent passwd ftn | cut -d: -f3)" = 64000 ] || fail "ftn is not binkd's any more"
  [ "$(grep -c '^ftn:' "$root/etc/passwd")" = 1 ] || fail "a second ftn user"
  expect_owner_and_mode /var/spool/ftn/nodelist "ftn:ftn 755"
  expect_owner_and_mode /var/log/ftn "ftn:ftn 750"
  [ ! -L "$root/etc/systemd/system/timers.target.wants/dorvane.timer" ] ||
    fail "the timer is enabled by the installation"

  # An upgrade (here the same version again) leaves the directories as the sysop set them.
  in_root chmod 0700 /var/log/ftn
  in_root chown root:root /var/spool/ftn/nodelist
  dpkg_in_root -i /tmp/dorvane.deb
  expect_owner_and_mode /var/log/ftn "ftn:ftn 700"
  expect_owner_and_mode /var/spool/ftn/nodelist "root:root 755"

  # The purge removes the directories it made, still empty; binkd's spool, the sysop's file and
  # the user stay.
  dpkg_in_root -P dorvane
  for gone in /var/spool/ftn/nodelist /var/log/ftn /etc/ftn/dorvane.toml /var/lib/dorvane; do
    [ ! -e "$root$gone" ] || fail "$gone is left after the purge"
  done
  [ -d "$root/var/spool/ftn" ] || fail "the purge removed binkd's /var/spool/ftn"
  [ "$(cat "$root/etc/ftn/notes.txt")" = "the sysop's" ] || fail "the purge took the sysop's file"
  in_root getent passwd ftn >/dev/null || fail "the purge removed the ftn user"
  echo "over binkd's ftn user: installed, upgraded and purged"
}

# A system without ftn: the package makes the user and the directories; the sysop puts a list
# into NodeListPath, NodeDiffs arrive in the inbound, and the runs with the shipped
# configuration (no LogFile) log to /var/log/ftn.
on_a_system_without_ftn() {
  make_system fresh
  dpkg_in_root -i /tmp/dorvane.deb
  local user
  user=$(in_root getent passwd ftn) || fail "no ftn user"
  IFS=: read -r _ _ uid gid _ home shell <<<"$user"
  [ "$uid" -ge 100 ] && [ "$uid" -lt 1000 ] || fail "ftn is no system user: $user"
  [ "$(in_root getent group ftn | cut -d: -f3)" = "$gid" ] || fail "ftn's group is not ftn: $user"
  [ "$home:$shell" = /var/spool/ftn:/usr/sbin/nologin ] || fail "ftn: $user"
  expect_owner_and_mode /var/spool/ftn "ftn:ftn 755"
  expect_owner_and_mode /var/spool/ftn/nodelist "ftn:ftn 755"
  expect_owner_and_mode /var/log/ftn "ftn:ftn 750"
  expect_owner_and_mode /etc/ftn/dorvane.toml "root:root 644"

  [ "$(in_root dorvane --version)" = "dorvane $program_version" ] || fail "dorvane --version"
  [ "$(in_root dorvane-cfg --version)" = "dorvane-cfg $program_version" ] ||
    fail "dorvane-cfg --version"
  [ "$(in_root dorvane-list --version)" = "dorvane-list $program_version" ] ||
    fail "dorvane-list --version"
  for page in man1/dorvane.1 man1/dorvane-cfg.1 man1/dorvane-list.1 man5/dorvane.cfg.5; do
    warnings=$(zcat "$root/usr/share/man/$page.gz" | groff -man -ww -z 2>&1) ||
      fail "$page does not render"
    [ -z "$warnings" ] || fail "$page: $warnings"
  done

  # The units: valid, and the service rated 2.5 or better ("SAFE").
  local man=no
  if in_root sh -c 'command -v man' >/dev/null; then
    man=yes
  fi
  in_root systemd-analyze verify --man="$man" /lib/systemd/system/dorvane.service \
    /lib/systemd/system/dorvane.timer >"$scratch/verify.log" 2>&1 ||
    { cat "$scratch/verify.log" >&2; fail "systemd-analyze verify"; }
  [ ! -s "$scratch/verify.log" ] || fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
  local rating
  rating=$(in_root systemd-analyze security --offline=true --threshold=25 \
    /lib/systemd/system/dorvane.service 2>&1 | tail -n 1) ||
    fail "systemd-analyze security: $rating"
  echo "$rating"

  # The shipped configuration is sound; only the inbound it names is not there yet.
  local checked
  checked=$(in_root runuser -u ftn -- env PATH=/usr/bin:/bin dorvane-cfg check \
    /etc/ftn/dorvane.toml 2>&1) && fail "check found no missing inbound"
  [ "$checked" = '/etc/ftn/dorvane.toml: NodeDiffPath: "/var/spool/ftn/inb/" is no directory' ] ||
    fail "check of the shipped configuration: $checked"

  # The sysop's part: the inbound (binkd's on Debian), a list, the NodeDiffs arriving, a line of
  # their own in the configuration. A dorvane.cfg in /usr/bin is no sysop's and must be passed
  # over: read, it would stop the run as corrupt.
  in_root install -d -o ftn -g ftn /var/spool/ftn/inb
  local demo=$root/usr/share/doc/dorvane/examples/demo
  install -o "$uid" -g "$gid" -m 0644 "$demo/list/NODELIST.044" "$root/var/spool/ftn/nodelist/"
  install -o "$uid" -g "$gid" -m 0644 "$demo/in/NODEDIFF.051" "$demo/in/NODEDIFF.Z58" \
    "$root/var/spool/ftn/inb/"
  echo "# the sysop's own line" >>"$root/etc/ftn/dorvane.toml"
  echo "not a record" >"$root/usr/bin/dorvane.cfg"
  checked=$(in_root runuser -u ftn -- env PATH=/usr/bin:/bin dorvane-cfg check \
    /etc/ftn/dorvane.toml) || fail "check: $checked"
  [ "$checked" = "/etc/ftn/dorvane.toml: no problems found" ] || fail "check: $checked"

  # The run as the timer starts it: as ftn, quiet, no configuration named, in the file system
  # as the service's sandbox leaves it writable; traced, so that its calls and unzip's can be
  # held against the service's filter. The demo's lists are of February 2026, so the new list is
  # stale by the shipped StaleAfterDays: the warning goes to standard error at the first quiet
  # run of the day, and to the log at each.
  local service=$root/lib/systemd/system/dorvane.service status=0
  in_sandbox "$(writable_paths_of "$service")" runuser -u ftn -- env PATH=/usr/bin:/bin \
    strace -f -qq -o /tmp/run.trace /usr/bin/dorvane --quiet >"$scratch/out.txt" 2>&1 ||
    status=$?
  [ "$status" -eq 0 ] || fail "the installed run exited with $status: $(cat "$scratch/out.txt")"
  local stale='^! WARNING: NODELIST\.058 is [0-9]+ days old; no NodeDiff has applied since$'
  grep -Eqx "$stale" "$scratch/out.txt" && [ "$(wc -l <"$scratch/out.txt")" -eq 1 ] ||
    fail "the quiet run wrote: $(cat "$scratch/out.txt")"
  lists=$(cd "$root/var/spool/ftn/nodelist" && echo NODELIST.*)
  [ "$lists" = NODELIST.058 ] || fail "the lists afterwards: $lists"
  # dorvane-list finds that list through the installed configuration.
  local found
  found=$(in_root runuser -u ftn -- dorvane-list lookup 1:100/2 | head -1) ||
    fail "dorvane-list lookup: $found"
  [ "$found" = "1:100/2 in NODELIST.058, line 11" ] || fail "dorvane-list lookup: $found"
  expect_owner_and_mode /var/log/ftn/dorvane.log "ftn:ftn 640"
  [ ! -e "$root/usr/bin/dorvane.log" ] || fail "a log in /usr/bin"

  # binkd's exec line under Debian's binkd.service, whose sandbox lets binkd and what it starts
  # write the spool and binkd's log only: the run cannot open its log, until the drop-in adds
  # /var/log/ftn. Then it is the second quiet run of the day, which says nothing.
  local binkd=$root/lib/systemd/system/binkd.service
  local dropin=$root/usr/share/doc/dorvane/examples/hooks/binkd.service.d/dorvane.conf
  local hook
  hook=$(sed -n 's/^exec "\(.*\)" .*/\1/p' "$root/usr/share/doc/dorvane/examples/hooks/binkd.cfg")
  [ -n "$hook" ] || fail "no exec line in hooks/binkd.cfg"
  if [ -f "$binkd" ]; then
    in_root install -d -o ftn -g ftn /var/log/binkd
    status=0
    in_sandbox "$(writable_paths_of "$binkd")" runuser -u ftn -- sh -c "$hook" \
      >"$scratch/out.txt" 2>&1 || status=$?
    [ "$status" -eq 1 ] && grep -q "Can't open log file\." "$scratch/out.txt" ||
      fail "the hooked run without the drop-in exited with $status: $(cat "$scratch/out.txt")"
    in_sandbox "$(writable_paths_of "$binkd" "$dropin")" runuser -u ftn -- sh -c "$hook" \
      >"$scratch/out.txt" 2>&1 || fail "the hooked run with the drop-in: $(cat "$scratch/out.txt")"
  else
    in_root runuser -u ftn -- sh -c "$hook" >"$scratch/out.txt" 2>&1 ||
      fail "the second run: $(cat "$scratch/out.txt")"
  fi
  [ ! -s "$scratch/out.txt" ] || fail "the second quiet run of the day wrote: $(cat "$scratch/out.txt")"
  local log
  log=$(tr -d '\r' <"$root/var/log/ftn/dorvane.log")
  [ "$(grep -c '  CRC Ok\.$' <<<"$log")" -eq 2 ] || fail "log: $log"
  [ "$(grep -cE "${stale#^! WARNING: }" <<<"$log")" -eq 2 ] || fail "log: $log"

  # The demo as a new sysop would try it, which forwards into an outbound as well.
  in_root cp -r /usr/share/doc/dorvane/examples/demo /tmp/demo
  in_root chown -R ftn:ftn /tmp/demo
  checked=$(in_root sh -c 'cd /tmp/demo && runuser -u ftn -- dorvane-cfg check dorvane.toml') ||
    fail "check: $checked"
  [ "$checked" = "dorvane.toml: no problems found" ] || fail "check: $checked"
  in_root sh -c 'cd /tmp/demo && runuser -u ftn -- strace -f -qq -o /tmp/demo.trace \
    dorvane --quiet --config dorvane.toml' >"$scratch/out.txt" 2>&1 ||
    fail "the demo: $(cat "$scratch/out.txt")"
  [ "$(ls "$root/tmp/demo/list")" = NODELIST.058 ] || fail "the demo's lists: $(ls "$root/tmp/demo/list")"
  cat "$root/tmp/run.trace" "$root/tmp/demo.trace" >"$scratch/calls.trace"
  expect_calls_allowed "$scratch/calls.trace"

  # The removal keeps everything of the sysop's and takes the package's files.
  dpkg_in_root -r dorvane
  for kept in /etc/ftn/dorvane.toml /var/log/ftn/dorvane.log \
    /var/spool/ftn/nodelist/NODELIST.058 /var/spool/ftn/inb; do
    [ -e "$root$kept" ] || fail "the removal took $kept"
  done
  grep -q "the sysop's own line" "$root/etc/ftn/dorvane.toml" || fail "the configuration changed"
  for gone in /usr/bin/dorvane /usr/bin/dorvane-cfg /usr/bin/dorvane-list \
    /lib/systemd/system/dorvane.service \
    /lib/systemd/system/dorvane.timer /usr/share/man/man1/dorvane.1.gz; do
    [ ! -e "$root$gone" ] || fail "$gone is left after the removal"
  done

  # The purge: the package's configuration files go, and of its directories those that are
  # empty; the list and the log stay, and so does the user.
  dpkg_in_root -P dorvane
  for gone in /etc/ftn /etc/cron.d/dorvane /etc/logrotate.d/dorvane /var/lib/dorvane; do
    [ ! -e "$root$gone" ] || fail "$gone is left after the purge"
  done
  for kept in /var/log/ftn/dorvane.log /var/spool/ftn/nodelist/NODELIST.058; do
    [ -e "$root$kept" ] || fail "the purge took $kept"
  done
  in_root getent passwd ftn >/dev/null || fail "the purge removed the ftn user"
  echo "a system without ftn: installed, run, removed and purged"
}

if [ "${1:-}" = --inside ]; then
  scratch=$2
  deb=$3
  program_version=$4
  over_binkds_user
  on_a_system_without_ftn
  exit 0
fi

# ---- Outside: the build and lintian, then the installations in a namespace. ----
source_tree=$1
program_version=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "the package test installs into a mount namespace and a chroot: it needs root" >&2
  exit 77
fi
scratch=$(mktemp -d /tmp/dorvane-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

"$source_tree/scripts/package" "$scratch/out" >"$scratch/package.log" 2>&1 ||
  { cat "$scratch/package.log" >&2; fail "scripts/package"; }
version=$(package_version "$program_version")
deb=$scratch/out/dorvane_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$scratch/out")"

# Every tag lintian knows, pedantic ones included, is either absent or overridden with its
# reason in debian/dorvane.lintian-overrides.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$scratch/out/"*.changes \
  >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian"; }

# The dependencies are the libraries the programs load, each a package installed here, where
# the programs were built and run, and adduser for the ftn user.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q '\blibc6\b' <<<"$depends" || fail "Depends lacks libc6: $depends"
grep -q '\badduser\b' <<<"$depends" || fail "Depends lacks adduser: $depends"
for dependency in $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends"); do
  dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency $dependency is no installed package"
done

unshare --mount --propagation private bash "$0" --inside "$scratch" "$deb" "$program_version"
echo "package $(basename "$deb"): lintian clean, installed, run, removed and purged"
