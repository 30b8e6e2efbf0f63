#!/usr/bin/env bash
# The Art-Net soak: for SECONDS (120 unless given) the console's Art-Net node, olad, a second
# controller sending 88 ArtDmx a second and twenty answering nodes share a network made of
# private network namespaces (nothing leaves this computer). It reports whether every poll
# was answered and whether olad kept receiving the console's unicast. It runs twice: with the
# console's own read bound, and with one datagram per wake-up (a console whose event loop
# is busy elsewhere). Needs root, iproute2 and olad (scripts/deps.sh installs them).
#   scripts/artnet-soak.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
[ -d build ] || cmake -S . -B build -G Ninja
cmake --build build --target lumi_artnet_soak -- -l 3
status=0
for bound in 0 1; do
  # The tool moves itself into namespaces of its own; they end with it.
  ./build/tests/lumi_artnet_soak "$seconds" "$bound" || status=$?
  echo
done
exit "$status"
