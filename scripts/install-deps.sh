#!/usr/bin/env bash
# Installs every Debian package the client, its tools and its tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev lld
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools libqt6opengl6-dev libgl-dev
  qt6-webengine-dev qt6-webchannel-dev qt6-serialport-dev qt6-multimedia-dev
  libqt6sql6-mysql libqt6sql6-odbc
  # database server for the client and the tests
  mariadb-server mariadb-client
  # libraries
  libtinyxml2-dev libxlsxwriter-dev liborcus-dev libfreexl-dev
  unixodbc-dev tdsodbc
  # the ODBC driver through which the tests reach the customer-database server
  odbc-mariadb
  libhidapi-dev libudev-dev
  libpcsclite-dev pcscd vsmartcard-vpcd python3-virtualsmartcard
  libssl-dev libsodium-dev
  # offscreen rendering of pages in tests
  fonts-dejavu-core
  # the spreadsheet tests make their .ods and .xls corpus with Debian's python3
  python3-odf python3-xlwt
)

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${#missing[@]} packages"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
# A package's own maintainer script must not start the system database service: we
# only ever run private servers.
policy=/usr/sbin/policy-rc.d
added_policy=
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  added_policy=1
fi
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
[ -n "$added_policy" ] && $SUDO rm -f "$policy"
echo "install-deps: done"
