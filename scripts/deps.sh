#!/usr/bin/env bash
# Installs the Debian packages the console needs (Debian 12).
#   scripts/deps.sh       what it needs to build and run and what its tests need (CI, test.sh)
#   scripts/deps.sh run   only what it needs to build and run (run.sh)
set -euo pipefail
# Building and running the console.
RUN_PACKAGES=(cmake ninja-build g++ pkg-config
              qt6-base-dev qt6-serialport-dev qt6-httpserver-dev qt6-websockets-dev libgl-dev
              libqrencode-dev libftdi1-dev liblo-dev librtmidi-dev qt6-qpa-plugins fonts-dejavu-core)
# The tests and benchmarks: test frameworks, a browser and a QR reader for the web remote, a
# virtual X display, a clock shifter, and real peers: tshark and OLA in a private network,
# liblo's oscsend and oscdump on loopback, a JACK server (dummy back-end) for MIDI ports.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev
               chromium zbar-tools xauth xvfb libfaketime
               tshark ola iproute2 dpkg-dev liblo-tools jackd2)
PACKAGES=("${RUN_PACKAGES[@]}")
[ "${1:-all}" = run ] || PACKAGES+=("${TEST_PACKAGES[@]}")
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The ola package brings an init script for its daemon; the tests run their own olad in a
# private network, so a system daemon must not be left running.
if [ -x /etc/init.d/olad ]; then $SUDO /etc/init.d/olad stop >/dev/null 2>&1 || true; fi
