#!/usr/bin/env bash
# Runs the door-record and attendance benchmark against a private MariaDB of its
# own (never the system service): builds if needed, starts the server in a
# temporary folder, runs bench_records with the given options and stops the
# server again.
#
#   bench/run.sh                      1,000,000 door records, 2,000 persons
#   bench/run.sh --records 20000      a small run
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[ -x "$build_dir/bin/bench_records" ] || BUILD_DIR=$build_dir bash scripts/build.sh >/dev/null
db_dir=$(mktemp -d /tmp/orvo-bench-db.XXXXXX)
cleanup() { bash scripts/mariadb.sh stop "$db_dir"; rm -rf "$db_dir"; }
trap cleanup EXIT
bash scripts/mariadb.sh start "$db_dir" >/dev/null
# shellcheck disable=SC1091
source "$db_dir/env"
"$build_dir/bin/bench_records" "$@"
