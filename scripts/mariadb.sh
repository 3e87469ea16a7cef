#!/usr/bin/env bash
# A private MariaDB server for tests and trial runs: its own data folder, no
# option files, loopback only, lower_case_table_names=1. Never the system service.
#
#   scripts/mariadb.sh start DIR [PORT] [SQL_MODE]
#                                         initialise DIR if empty, start, create the
#                                         test account, write DIR/env (shell exports);
#                                         started again on the same DIR it keeps the
#                                         port and the account of DIR/env. SQL_MODE
#                                         (for example MSSQL,NO_BACKSLASH_ESCAPES) is
#                                         the mode every session starts in, for a
#                                         server that plays another database
#   scripts/mariadb.sh stop DIR           stop the server of DIR
#
# ORVO_DB_BUFFER_POOL sizes the server's InnoDB buffer pool (a size as mariadbd
# takes it, for example 4096M; default 256M, enough for the tests).
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [PORT] [SQL_MODE]" >&2; exit 2; }
sql_mode=${4:-}

server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
[ -x "$server" ] || server=/usr/sbin/mysqld
client=$(command -v mariadb || command -v mysql)
run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(--user=root)

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

case "$cmd" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # A folder started before keeps its port and its account, so that clients
  # holding them find the server again after a restart.
  saved_port=
  saved_pwd=
  if [ -f "$dir/env" ]; then
    saved_port=$(sed -n 's/^export ORVO_TEST_DB_PORT=//p' "$dir/env")
    saved_pwd=$(sed -n 's/^export ORVO_TEST_DB_PWD=//p' "$dir/env")
  fi
  port=${3:-${saved_port:-$(free_port)}}
  if [ ! -d "$dir/data/mysql" ]; then
    mkdir -p "$dir/data"
    mariadb-install-db --no-defaults --datadir="$dir/data" "${run_as[@]}" \
      --auth-root-authentication-method=socket --skip-test-db \
      --lower-case-table-names=1 >"$dir/install.log" 2>&1 \
      || { cat "$dir/install.log" >&2; exit 1; }
  fi
  # Temporary tables go to a folder of this server: their file names hold the
  # server's process id, which another server on this machine (in another
  # process namespace, over the same /tmp) may have as well.
  mkdir -p "$dir/tmp"
  mode_option=()
  [ -n "$sql_mode" ] && mode_option=(--sql-mode="$sql_mode")
  # In a session of its own, as the client starts its private server (a
  # detached process): the scheduler shares the processor between sessions
  # first, and a server in the session of the program it serves would share
  # that program's part with all of the program's threads.
  setsid "$server" --no-defaults "${run_as[@]}" "${mode_option[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
    --port="$port" --bind-address=127.0.0.1 --lower-case-table-names=1 --tmpdir="$dir/tmp" \
    --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \
    --max-connections=500 --innodb-buffer-pool-size="${ORVO_DB_BUFFER_POOL:-256M}" \
    --innodb-flush-log-at-trx-commit=2 --skip-name-resolve &
  for _ in $(seq 1 120); do
    if "$client" --no-defaults --socket="$dir/mysqld.sock" -uroot -e "select 1" >/dev/null 2>&1; then
      break
    fi
    sleep 0.5
  done
  "$client" --no-defaults --socket="$dir/mysqld.sock" -uroot -e "select 1" >/dev/null \
    || { echo "mariadb did not start; its log:" >&2; cat "$dir/error.log" >&2; exit 1; }
  user=orvo_test
  pwd=${saved_pwd:-orvo-test-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')}
  "$client" --no-defaults --socket="$dir/mysqld.sock" -uroot <<SQL
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$pwd';
ALTER USER '$user'@'127.0.0.1' IDENTIFIED BY '$pwd';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  cat >"$dir/env" <<ENV
export ORVO_TEST_DB_HOST=127.0.0.1
export ORVO_TEST_DB_PORT=$port
export ORVO_TEST_DB_USER=$user
export ORVO_TEST_DB_PWD=$pwd
export ORVO_TEST_DB_SOCKET=$dir/mysqld.sock
export ORVO_TEST_DB_DIR=$dir
ENV
  chmod 600 "$dir/env"
  echo "mariadb: running on 127.0.0.1:$port (data in $dir/data)"
  ;;
stop)
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  ;;
*)
  echo "usage: $0 start|stop DIR [PORT] [SQL_MODE]" >&2; exit 2 ;;
esac
