#!/usr/bin/env bash
# Builds zarvo and runs it with the given options.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
install_packages
configure_and_build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$root/build/zarvo" "$@"
