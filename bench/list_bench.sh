#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Looking a system up in a NodeList: the built dorvane-list looking up, in generated NodeLists of
# 4.5 MB and 45 MB (bench/gen_diff.cpp, the lists of apply_bench.sh), an address no net of the
# list holds (every line passed over, the slowest lookup) and the last node of the list, both
# with --list and through a configuration whose section's current list it is, timed beside
# `cat LIST > /dev/null`, the time to read the file once. The commands alternate with the list
# in the page cache; the figures are medians, each ratio to cat's median, and then the best of
# each (the least disturbed by other work on the machine), each ratio to cat's best.
#   bench/list_bench.sh [BUILD_DIR] [RUNS] [SIZES_IN_BYTES...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-31}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(4500000 45000000)

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target dorvane-list dorvane-cfg gen_diff >/dev/null

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
best() { sort -n | head -1; }
now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds
ms() { echo "scale=2; $1 / 1000" | bc -l; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# Microseconds of one run of the command; its exit code must be the one given.
timed() {  # EXPECTED_EXIT COMMAND...
  local expected=$1 start code=0
  shift
  start=$(now)
  "$@" >/dev/null || code=$?
  echo $(($(now) - start))
  [[ $code == "$expected" ]] || { echo "$*: exit code $code, not $expected" >&2; return 1; }
}

printf 'machine: %s, %s cores, kernel %s, load %s\n' \
  "$(lscpu | sed -n 's/^Model name: *//p' | head -1)" "$(nproc)" "$(uname -r)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %-6s %8s %10s %8s %10s %8s %10s %8s\n' size of cat_ms unknown_ms ratio last_ms ratio \
  config_ms ratio
for bytes in "${sizes[@]}"; do
  work=$(mktemp -d "${TMPDIR:-/tmp}/dvl.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/list" "$work/in"
  "$build/bench/gen_diff" "$bytes" "$work" >/dev/null
  list=$work/list/NODELIST.045
  mv "$work/NODELIST.045" "$list"
  # The last plain node of the list, its zone and net from the lines before it.
  last=$(awk -F, '/^Zone,/ {z = $2; n = $2} /^(Region|Host),/ {n = $2}
                  /^,[0-9]/ {a = z ":" n "/" $2} END {print a}' "$list")
  cat >"$work/bench.toml" <<TOML
NodeListPath = "$work/list/"
NodeDiffPath = "$work/in/"
FlagPath = "$work/"
[[Section]]
NodeList = "NODELIST"
NodeDiff = "NODEDIFF"
TOML
  "$build/dorvane-cfg" build "$work/bench.toml" "$work/bench.cfg" >/dev/null
  "$build/dorvane-list" lookup --list "$list" "$last" | head -1 | grep -q "^$last in NODELIST.045"
  cat "$list" >/dev/null

  cat_us=() unknown_us=() last_us=() config_us=()
  for ((i = 0; i < runs; i++)); do
    cat_us+=($(timed 0 cat "$list"))
    unknown_us+=($(timed 1 "$build/dorvane-list" lookup --list "$list" 9:9999/9)) || exit 1
    last_us+=($(timed 0 "$build/dorvane-list" lookup --list "$list" "$last")) || exit 1
    config_us+=($(timed 0 "$build/dorvane-list" lookup -c "$work/bench.cfg" "$last")) || exit 1
  done
  for pick in median best; do
    cat_t=$(printf '%s\n' "${cat_us[@]}" | $pick)
    unknown_t=$(printf '%s\n' "${unknown_us[@]}" | $pick)
    last_t=$(printf '%s\n' "${last_us[@]}" | $pick)
    config_t=$(printf '%s\n' "${config_us[@]}" | $pick)
    printf '%-9s %-6s %8s %10s %8s %10s %8s %10s %8s\n' \
      "$(echo "scale=1; $bytes / 1000000" | bc -l)MB" "$pick" "$(ms "$cat_t")" \
      "$(ms "$unknown_t")" "$(ratio "$unknown_t" "$cat_t")" "$(ms "$last_t")" \
      "$(ratio "$last_t" "$cat_t")" "$(ms "$config_t")" "$(ratio "$config_t" "$cat_t")"
  done
  rm -rf "$work"
  trap - EXIT
done
