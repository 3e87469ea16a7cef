#!/usr/bin/env bash
# Runs a benchmark against a private MariaDB of its own (never the system
# service): builds if needed, starts the server in a temporary folder, runs the
# benchmark with the given options and stops the server again.
#
#   bench/run.sh                      door records, record pages and attendance:
#                                     1,000,000 door records, 2,000 persons
#   bench/run.sh --records 10000000   the same at 10,000,000 door records
#   bench/run.sh --records 200000 --persons 100 --single 500 --sample 2000
#                                     a small run of it
#   bench/run.sh live-events          100 emulated controllers flooding live events
#   bench/run.sh live-events --controllers 20 --events 200 --rate 50
#   bench/run.sh downloads            10,000 cards to each of 100 emulated controllers
#   bench/run.sh downloads --controllers 80 --cards 2000
#   bench/run.sh right-writes         the main window downloading 1,500 cards to each of
#                                     80 controllers, then a commit and a controller
#                                     delete at 1,000,000 rights; GUI-thread lateness
#   bench/run.sh right-writes --only commit --persons 20000
#   bench/run.sh monitoring           the main window with 1,000 emulated controllers,
#                                     idle and under 1,000 live events a second,
#                                     one alarm in every 100
#   bench/run.sh monitoring --controllers 100 --seconds 10 --rate 200
#   bench/run.sh batch-rights         the batch rights dialog granting 10,000 persons
#                                     50 doors, GUI-thread lateness beside it
#   bench/run.sh batch-rights --persons 2000 --doors 8
#   bench/run.sh imports              the main window importing 10,000 persons and a
#                                     right each, then a month of their attendance,
#                                     GUI-thread lateness and peak memory beside it
#   bench/run.sh imports --persons 1000
#   bench/run.sh site                 the main window on its real page at a site of 50,000
#                                     persons with rights on 20 of 1,000 controllers,
#                                     1,000,000 door records in a month: every operation
#                                     through its slots, lateness and the bare server beside
#   bench/run.sh site --persons 2000 --controllers 50 --records 50000
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
bench=bench_records
case "${1:-}" in
  right-writes) bench=bench_right_writes; shift ;;
  live-events) bench=bench_live_events; shift ;;
  downloads) bench=bench_downloads; shift ;;
  monitoring) bench=bench_monitoring; shift ;;
  batch-rights) bench=bench_batch_rights; shift ;;
  imports) bench=bench_imports; shift ;;
  site) bench=bench_site; shift ;;
esac
# Built every time (only what changed is compiled): a benchmark run on a binary
# older than the sources measures code that is no longer there.
if [ -f "$build_dir/build.ninja" ]; then
  cmake --build "$build_dir" --target "$bench" -j "${ORVO_JOBS:-$(nproc)}" >/dev/null
else
  BUILD_DIR=$build_dir bash scripts/build.sh >/dev/null
fi
# The server's buffer pool as the client's private server sizes it: a quarter
# of the machine's memory, at most 4 GB (Config.ini DataBase/BufferPoolMB).
if [ -z "${ORVO_DB_BUFFER_POOL:-}" ]; then
  memory_mb=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
  pool_mb=$((memory_mb / 4))
  [ "$pool_mb" -gt 4096 ] && pool_mb=4096
  [ "$pool_mb" -lt 128 ] && pool_mb=128
  export ORVO_DB_BUFFER_POOL=${pool_mb}M
fi
db_dir=$(mktemp -d /tmp/orvo-bench-db.XXXXXX)
cleanup() { bash scripts/mariadb.sh stop "$db_dir"; rm -rf "$db_dir"; }
trap cleanup EXIT
bash scripts/mariadb.sh start "$db_dir" >/dev/null
# shellcheck disable=SC1091
source "$db_dir/env"
"$build_dir/bin/$bench" "$@"
