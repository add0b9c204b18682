#!/bin/sh
# link_like_runtime.sh RUNTIME OUTPUT COMPILER OBJECT...
# Links the objects into OUTPUT with exactly the shared objects RUNTIME names, in its
# order, and fails when the result names any other or any fewer.
set -eu
runtime="$1"
output="$2"
compiler="$3"
shift 3
needed() {
	readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p'
}
libraries=$(needed "$runtime" | sed 's/^/-l:/')
# shellcheck disable=SC2086
"$compiler" -o "$output" "$@" -Wl,--no-as-needed $libraries
if [ "$(needed "$runtime")" != "$(needed "$output")" ]; then
	echo "link_like_runtime.sh: $output does not name the shared objects of $runtime" >&2
	needed "$output" >&2
	rm -f "$output"
	exit 1
fi
