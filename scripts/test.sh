#!/usr/bin/env bash
# The whole test run on a fresh machine: installs what is missing, builds, starts a
# private MariaDB and runs every test. Extra arguments go to ctest (for example
# -L db, or -R language).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh

db_dir=$(mktemp -d /tmp/orvo-test-db.XXXXXX)
# The customer's database of the synchronisation tests: a second private MariaDB
# whose sessions speak SQL Server's dialect (the tests switch theirs to Oracle's
# where they play Oracle), reached through ODBC. Backslashes are plain
# characters there, as on the servers it plays.
sync_dir=$(mktemp -d /tmp/orvo-test-sync-db.XXXXXX)
cleanup() {
  bash scripts/mariadb.sh stop "$db_dir" || true
  bash scripts/mariadb.sh stop "$sync_dir" || true
  rm -rf "$db_dir" "$sync_dir"
}
trap cleanup EXIT
bash scripts/mariadb.sh start "$db_dir"
bash scripts/mariadb.sh start "$sync_dir" "" "MSSQL,NO_BACKSLASH_ESCAPES"
# shellcheck disable=SC1091
source "$db_dir/env"
# shellcheck disable=SC1090
source <(sed 's/ORVO_TEST_DB_/ORVO_TEST_SYNC_DB_/' "$sync_dir/env")

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
# Every process a test starts inherits this mark (the two servers above were
# started before it): what still carries it when the tests are done was left
# behind by a test. Other runs on the same machine have marks of their own.
export ORVO_TEST_RUN="$$-$(date +%s%N)"
status=0
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "${ORVO_JOBS:-$(nproc)}" "$@" || status=$?

bash scripts/leftover-processes.sh "$ORVO_TEST_RUN" || status=1
exit $status
