#!/usr/bin/env bash
# Applying a NodeDiff: a whole run of the built dorvane applying one NodeDiff (2 percent of the
# lines changed) to generated NodeLists of 5 MB and 50 MB with CRC checking on, timed beside
# `cat old > new` on the same files (the floor). Reports the median of several runs, the ratio,
# the time of the final fsync (from strace) and the peak memory. A second floor, `cat` followed
# by `sync COPY` (an fsync of the copy), costs what putting the same bytes on disk costs.
#   bench/apply_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-7}

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target dorvane dorvane-cfg gen_diff >/dev/null

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds

printf '%-6s %8s %8s %7s %9s %13s %8s %8s %12s %11s\n' size cat_ms run_ms ratio fsync_ms ratio_no_sync \
  cat_kB run_kB catsync_ms ratio_synced
for megabytes in 5 50; do
  # Configured paths hold at most 40 characters: a short scratch root.
  work=$(mktemp -d /tmp/dvb.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/list" "$work/in"
  "$build/bench/gen_diff" $((megabytes * 1000000)) "$work" >/dev/null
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

[[Section]]
NodeList = "NODELIST"
NodeDiff = "NODEDIFF"
TOML
  "$build/dorvane-cfg" build "$work/bench.toml" "$work/bench.cfg" >/dev/null
  old=$work/list/NODELIST.045
  cat "$old" "$work/in/NODEDIFF.052" >/dev/null  # both measured with a warm cache

  cat_us=() run_us=() catsync_us=()
  for ((i = 0; i < runs; i++)); do
    # Each timed command starts with no write-back of an earlier one pending.
    rm -f "$work/list/COPY.TXT"
    sync
    start=$(now)
    /usr/bin/time -o "$work/cat.mem" -f %M cat "$old" >"$work/list/COPY.TXT"
    cat_us+=($(($(now) - start)))

    rm -f "$work/list/COPY.TXT"
    sync
    start=$(now)
    cat "$old" >"$work/list/COPY.TXT"
    sync "$work/list/COPY.TXT"
    catsync_us+=($(($(now) - start)))

    rm -f "$work/list/NODELIST.052" "$work/dorvane.log"
    sync
    start=$(now)
    /usr/bin/time -o "$work/run.mem" -f %M "$build/dorvane" "/C$work/bench.cfg" >"$work/console"
    run_us+=($(($(now) - start)))
    grep -q 'CRC Ok.' "$work/dorvane.log"
    cmp -s "$work/list/NODELIST.052" "$work/EXPECTED.052"
  done

  # The fsyncs of one more run: the new list's, then its directory's.
  rm -f "$work/list/NODELIST.052" "$work/dorvane.log"
  sync
  strace -f -T -e trace=fsync,fdatasync -o "$work/strace" "$build/dorvane" "/C$work/bench.cfg" \
    >/dev/null
  fsync_ms=$(grep -o '<[0-9.]*>' "$work/strace" | tr -d '<>' |
    awk '{s += $1} END {printf "%.1f", s * 1000}')

  cat_med=$(printf '%s\n' "${cat_us[@]}" | median)
  run_med=$(printf '%s\n' "${run_us[@]}" | median)
  catsync_med=$(printf '%s\n' "${catsync_us[@]}" | median)
  # The ratio without the fsyncs: what the run costs beyond cat apart from waiting for the disk.
  printf '%-6s %8.1f %8.1f %7.2f %9s %13.2f %8s %8s %12.1f %11.2f\n' "${megabytes}MB" \
    "$(echo "$cat_med / 1000" | bc -l)" "$(echo "$run_med / 1000" | bc -l)" \
    "$(echo "$run_med / $cat_med" | bc -l)" "$fsync_ms" \
    "$(echo "($run_med - $fsync_ms * 1000) / $cat_med" | bc -l)" "$(cat "$work/cat.mem")" \
    "$(cat "$work/run.mem")" "$(echo "$catsync_med / 1000" | bc -l)" \
    "$(echo "$run_med / $catsync_med" | bc -l)"
  rm -rf "$work"
  trap - EXIT
done
