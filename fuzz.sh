#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for the given number of
# seconds (default 60). New inputs that reach new code collect in build-fuzz/corpus/;
# a crashing input is written as build-fuzz/crash-*.
#   ./fuzz.sh [seconds] [target ...]     e.g. ./fuzz.sh 300 fuzz_text_parsers
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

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
configure_and_build "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DZARVO_FUZZ=ON -DZARVO_SANITIZE=ON -DZARVO_TESTS=OFF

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
	echo "== $name for ${seconds}s"
	(cd "$build" && "$target" -max_total_time="$seconds" -max_len=4096 "$corpus" "$seeds")
done
