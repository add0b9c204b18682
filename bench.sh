#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (optimised) and runs them all, or those named.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
install_packages
configure_and_build "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZARVO_BENCH=ON -DZARVO_TESTS=OFF
for b in "$root"/build-bench/bench/bench_*; do
	name="$(basename "$b")"
	if [ $# -gt 0 ]; then
		case " $* " in *" $name "*) ;; *) continue ;; esac
	fi
	echo "== $name"
	"$b" --benchmark_min_time=0.2
done
