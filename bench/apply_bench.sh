#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Applying a NodeDiff, whole runs: the built dorvane applying one NodeDiff (2 percent of the
# lines changed) to generated NodeLists of 4.5 MB and 45 MB with CRC checking on, timed beside
# two floors on the same list: `dd bs=1M conv=fsync` (the same bytes put on disk, as the run
# must before the old list may go) and `cat old > new` (the page cache only). The three
# commands alternate, each writes a fresh output file and starts after a `sync` (outside the
# time), with the inputs in the page cache. Reports the medians, the ratios to both floors and
# the peak memory of the run (maximum resident set size). A third figure, `copy_floor`, is the
# same bytes copied as the run writes a new list (bench/copy_floor.cpp): the run's own floor.
# The run is timed with LogChanges off (`run`, what the run has always done) and on (`log`,
# the changes of the list logged entry by entry), alternating with the rest.
#   bench/apply_bench.sh [BUILD_DIR] [RUNS] [SIZES_IN_BYTES...]
# With TERMINAL=1 the runs are made on a pseudo-terminal (script(1)), so the progress line is
# rewritten in place as on a sysop's screen. With BASELINE=/path/to/dorvane another build (an
# earlier commit, say) is timed too, alternating with the others on the same lists.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-11}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(4500000 45000000)

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target dorvane dorvane-cfg gen_diff copy_floor >/dev/null

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
best() { sort -n | head -1; }
now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds
ms() { echo "scale=1; $1 / 1000" | bc -l; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

run_dorvane() {  # BINARY [CONFIG]
  local cfg=${2:-bench.cfg}
  if [[ ${TERMINAL:-0} == 1 ]]; then
    script -qfec "$1 /C$work/$cfg" /dev/null >"$work/console"
  else
    "$1" "/C$work/$cfg" >"$work/console"
  fi
}

# Times one run of BINARY on fresh output, after a sync, and checks its result.
timed_run() {  # BINARY [CONFIG]
  rm -f "$work/list/COPY.TXT" "$work/list/NODELIST.052" "$work/dorvane.log"
  sync
  local start
  start=$(now)
  run_dorvane "$@"
  echo $(($(now) - start))
  grep -q 'CRC Ok.' "$work/dorvane.log" && cmp -s "$work/list/NODELIST.052" "$work/EXPECTED.052" ||
    { echo "$1: wrong result" >&2; return 1; }
  if [[ ${2:-} == changes.cfg ]]; then
    grep -q 'NODELIST.052: .* added, .* removed, .* changed' "$work/dorvane.log" ||
      { echo "$1: no changes logged" >&2; return 1; }
  fi
}

printf 'machine: %s, %s cores, kernel %s, %s\n' \
  "$(lscpu | sed -n 's/^Model name: *//p' | head -1)" "$(nproc)" "$(uname -r)" \
  "$(df -T "${TMPDIR:-/tmp}" | awk 'NR == 2 {print $2}') under ${TMPDIR:-/tmp}"
printf '%-9s %8s %8s %8s %8s %9s %9s %9s %8s %8s %8s' size dd_ms cat_ms copy_ms run_ms run/dd \
  run/cat run/copy run_kB log_ms log/run
[[ -z ${BASELINE:-} ]] || printf ' %8s %9s' base_ms base/dd
echo
for bytes in "${sizes[@]}"; do
  # Configured paths hold at most 40 characters: a short scratch root.
  work=$(mktemp -d "${TMPDIR:-/tmp}/dvb.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/list" "$work/in"
  "$build/bench/gen_diff" "$bytes" "$work" >/dev/null
  mv "$work/NODELIST.045" "$work/list/"
  mv "$work/NODEDIFF.052" "$work/in/"
  cat >"$work/bench.toml" <<TOML
SysopName = "Bench"
OwnerAddress = "2:2448/1000"
NodeListPath = "$work/list/"
NodeDiffPath = "$work/in/"
LogFile = "$work/"
FlagPath = "$work/"
DeleteNodeList = false
DeleteNodeDiff = false
LogEnabled = true
CheckCrc = true
UseBusyFlag = true
SectionCount = 1
ForwardCount = 0
LogChanges = false

[[Section]]
NodeList = "NODELIST"
NodeDiff = "NODEDIFF"
TOML
  "$build/dorvane-cfg" build "$work/bench.toml" "$work/bench.cfg" >/dev/null
  sed 's/^LogChanges = false/LogChanges = true/' "$work/bench.toml" >"$work/changes.toml"
  "$build/dorvane-cfg" build "$work/changes.toml" "$work/changes.cfg" >/dev/null
  old=$work/list/NODELIST.045
  cat "$old" "$work/in/NODEDIFF.052" >/dev/null  # both measured with a warm cache

  dd_us=() cat_us=() copy_us=() run_us=() log_us=() base_us=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/list/COPY.TXT"
    sync
    start=$(now)
    dd if="$old" of="$work/list/COPY.TXT" bs=1M conv=fsync status=none
    dd_us+=($(($(now) - start)))

    rm -f "$work/list/COPY.TXT"
    sync
    start=$(now)
    cat "$old" >"$work/list/COPY.TXT"
    cat_us+=($(($(now) - start)))

    rm -f "$work/list/COPY.TXT"
    sync
    start=$(now)
    "$build/bench/copy_floor" "$old" "$work/list/COPY.TXT"
    copy_us+=($(($(now) - start)))
    cmp -s "$old" "$work/list/COPY.TXT"

    t=$(timed_run "$build/dorvane") || exit 1
    run_us+=("$t")
    t=$(timed_run "$build/dorvane" changes.cfg) || exit 1
    log_us+=("$t")
    if [[ -n ${BASELINE:-} ]]; then
      t=$(timed_run "$BASELINE") || exit 1
      base_us+=("$t")
    fi
  done
  # The peak memory of one more run, apart from the timed ones.
  rm -f "$work/list/NODELIST.052" "$work/dorvane.log"
  /usr/bin/time -o "$work/run.mem" -f %M "$build/dorvane" "/C$work/bench.cfg" >/dev/null
  cmp -s "$work/list/NODELIST.052" "$work/EXPECTED.052"

  dd_med=$(printf '%s\n' "${dd_us[@]}" | median)
  cat_med=$(printf '%s\n' "${cat_us[@]}" | median)
  copy_med=$(printf '%s\n' "${copy_us[@]}" | median)
  run_med=$(printf '%s\n' "${run_us[@]}" | median)
  log_med=$(printf '%s\n' "${log_us[@]}" | median)
  printf '%-9s %8s %8s %8s %8s %9s %9s %9s %8s %8s %8s' \
    "$(echo "scale=1; $bytes / 1000000" | bc -l)MB" \
    "$(ms "$dd_med")" "$(ms "$cat_med")" "$(ms "$copy_med")" "$(ms "$run_med")" \
    "$(ratio "$run_med" "$dd_med")" "$(ratio "$run_med" "$cat_med")" \
    "$(ratio "$run_med" "$copy_med")" "$(cat "$work/run.mem")" "$(ms "$log_med")" \
    "$(ratio "$log_med" "$run_med")"
  if [[ -n ${BASELINE:-} ]]; then
    base_med=$(printf '%s\n' "${base_us[@]}" | median)
    printf ' %8s %9s' "$(ms "$base_med")" "$(ratio "$base_med" "$dd_med")"
  fi
  echo
  # The best of the rounds too: on a loaded machine the least disturbed run of each.
  run_best=$(printf '%s\n' "${run_us[@]}" | best)
  log_best=$(printf '%s\n' "${log_us[@]}" | best)
  printf '%-9s best: run %s ms, log %s ms, log/run %s' "" "$(ms "$run_best")" "$(ms "$log_best")" \
    "$(ratio "$log_best" "$run_best")"
  if [[ -n ${BASELINE:-} ]]; then
    printf ', base %s ms' "$(ms "$(printf '%s\n' "${base_us[@]}" | best)")"
  fi
  echo
  rm -rf "$work"
  trap - EXIT
done
