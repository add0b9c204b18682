#!/usr/bin/env bash
# Builds and runs the whole test suite. --sanitize: the same in build-sanitize/ with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

build="$root/build"
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_SANITIZE=OFF)
if [ "${1:-}" = "--sanitize" ]; then
	build="$root/build-sanitize"
	opts=(-DCMAKE_BUILD_TYPE=Debug -DZARVO_SANITIZE=ON)
	# Allocation-failure tests need malloc to return null instead of aborting.
	export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
	export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
	shift
fi

install_packages
configure_and_build "$build" "${opts[@]}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
