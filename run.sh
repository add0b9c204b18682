#!/usr/bin/env bash
# Builds zarvo and runs it with the given options; without any, runs the sample game in
# examples/hello: its script main.zv makes the scene tree, whose game node prints a few
# frames and quits.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
install_packages
configure_and_build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -eq 0 ]; then
	exec "$root/build/zarvo" --path "$root/examples/hello" -s main.zv
fi
exec "$root/build/zarvo" "$@"
