# Shared by run.sh and test.sh: install missing Debian packages, then configure and build.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

install_packages() {
	local missing=()
	while read -r pkg; do
		case "$pkg" in ''|'#'*) continue ;; esac
		if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
			missing+=("$pkg")
		fi
	done < "$root/packages.txt"
	[ ${#missing[@]} -eq 0 ] && return 0
	echo "Installing: ${missing[*]}"
	local sudo=""
	[ "$(id -u)" -ne 0 ] && sudo="sudo"
	$sudo apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# configure BUILD_DIR [cmake options...]
configure() {
	local dir="$1"
	shift
	export CCACHE_BASEDIR="$root"
	# ccache keeps its default size limit (5 GB): the normal and the sanitizer build
	# together take under 2 GB of it, and a larger limit only lets the cache grow on a
	# disk that the builds themselves need.
	if [ ! -f "$dir/build.ninja" ]; then
		cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
	else
		cmake -S "$root" -B "$dir" "$@" >/dev/null
	fi
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
	configure "$@"
	cmake --build "$1" -j "$(nproc)"
}
