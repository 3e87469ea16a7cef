#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client from the build's
# application folder. On its first start the client creates its own database
# on a private MariaDB server beside the executable (LocalDataBase/, loopback
# only), which keeps running after the client has closed.
#
#   scripts/run.sh [--emulator N] [client arguments...]
#
# --emulator N also starts the controller emulator with N controllers
# (127.0.0.2 and up, four doors each) and registers those the database does not
# know yet. The emulator stops when the client has closed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; }

emulators=0
client_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --emulator) emulators=${2:-}; shift 2 || { usage >&2; exit 2; } ;;
    --emulator=*) emulators=${1#--emulator=}; shift ;;
    -h|--help) usage; exit 0 ;;
    *) client_args+=("$1"); shift ;;
  esac
done
case "$emulators" in
  ''|*[!0-9]*) echo "run.sh: --emulator takes a number of controllers" >&2; exit 2 ;;
esac

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the client on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  exit 1
fi

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build_dir" -j "$(nproc)" \
  --target OrvoClient ProtectOrvoClient controller-emulator orvo-add-controllers resources
bin=$build_dir/bin

# The web engine that draws the client's pages refuses to run as root with its
# sandbox.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

emulator_pid=
stop_emulator() { if [ -n "$emulator_pid" ]; then kill "$emulator_pid" 2>/dev/null || true; fi; }
trap stop_emulator EXIT
if [ "$emulators" -gt 0 ]; then
  "$bin/controller-emulator" --count "$emulators" &
  emulator_pid=$!
  "$bin/orvo-add-controllers" --count "$emulators"
fi

"$bin/OrvoClient" "${client_args[@]}"
