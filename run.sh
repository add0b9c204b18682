#!/usr/bin/env bash
# Builds zarvo and runs it with the given options; without any, runs the sample project
# in examples/hello (its text main scene) for one frame.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
install_packages
configure_and_build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -eq 0 ]; then
	exec "$root/build/zarvo" --path "$root/examples/hello"
fi
exec "$root/build/zarvo" "$@"
