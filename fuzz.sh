#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for the given number of
# seconds (default 60). New inputs that reach new code collect in build-fuzz/corpus/;
# a crashing input is written as build-fuzz/crash-*.
#   ./fuzz.sh [--jobs N] [--runs R] [seconds] [target ...]
#     e.g. ./fuzz.sh 300 fuzz_text_parsers
#          ./fuzz.sh --jobs "$(nproc)" --runs 10000000 86400 fuzz_text_parsers
# --jobs N runs each target in libFuzzer's fork mode with N worker processes sharing one
# corpus (use every core with "$(nproc)"); --runs R stops a target after R executions
# (counted over all its workers) unless its time is up first. To run many targets side
# by side, start one ./fuzz.sh per target (or per list of targets).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

jobs=0
runs=0
while [ $# -gt 0 ]; do
	case "$1" in
	--jobs) jobs="$2"; shift 2 ;;
	--runs) runs="$2"; shift 2 ;;
	*) break ;;
	esac
done
seconds="${1:-60}"
shift || true

install_packages
# clang and its run-time libraries (libFuzzer among them) are needed only here.
fuzz_missing=()
for pkg in clang libclang-rt-14-dev; do
	if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
		fuzz_missing+=("$pkg")
	fi
done
if [ ${#fuzz_missing[@]} -gt 0 ]; then
	sudo=""
	[ "$(id -u)" -ne 0 ] && sudo="sudo"
	$sudo apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${fuzz_missing[@]}"
fi

build="$root/build-fuzz"
mkdir -p "$build"
# Several ./fuzz.sh may run at once, each on targets of its own: the build step takes a
# lock so that only one of them configures and builds at a time.
exec 9>"$build/.build-lock"
flock 9
# Optimised with debug information: the sanitizers' reports keep their lines, and the
# targets run two to three times as many inputs a second as an unoptimised build.
configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DZARVO_FUZZ=ON -DZARVO_SANITIZE=ON -DZARVO_TESTS=OFF
exec 9>&-

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "$build"/tests/fuzz/fuzz_*; do
	name="$(basename "$target")"
	if [ $# -gt 0 ]; then
		case " $* " in *" $name "*) ;; *) continue ;; esac
	fi
	corpus="$build/corpus/$name"
	mkdir -p "$corpus"
	seeds="$root/tests/fuzz/corpus/${name#fuzz_}"
	extra=()
	[ "$jobs" -gt 0 ] && extra+=(-fork="$jobs")
	[ "$runs" -gt 0 ] && extra+=(-runs="$runs")
	# A target may carry flags of its own (limits its inputs may legitimately reach) in
	# tests/fuzz/<target>.options, one a line; "#" starts a comment.
	options="$root/tests/fuzz/$name.options"
	if [ -f "$options" ]; then
		while read -r flag; do
			case "$flag" in "" | "#"*) ;; *) extra+=("$flag") ;; esac
		done <"$options"
	fi
	if [ "$jobs" -gt 0 ]; then
		echo "== $name for ${seconds}s on $jobs workers"
	else
		echo "== $name for ${seconds}s"
	fi
	(cd "$build" && "$target" -max_total_time="$seconds" -max_len=4096 "${extra[@]}" "$corpus" "$seeds")
done
