#!/usr/bin/env bash
# The whole test run on a fresh machine: installs what is missing, builds, starts a
# private MariaDB and runs every test. Extra arguments go to ctest (for example
# -L db, or -R language).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh

db_dir=$(mktemp -d /tmp/orvo-test-db.XXXXXX)
cleanup() { bash scripts/mariadb.sh stop "$db_dir" || true; rm -rf "$db_dir"; }
trap cleanup EXIT
bash scripts/mariadb.sh start "$db_dir"
# shellcheck disable=SC1091
source "$db_dir/env"

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
