// Runs a fuzz target's checks over saved inputs without libFuzzer: `replay_fuzz TARGET
// PATH...` feeds TARGET every regular file named on the command line, or found directly
// inside a folder named there, in name order. A failed check aborts, as it does under the fuzzer, so the run fails on the
// input that broke it; the input's path is printed first to find it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Every target's entry points, renamed after it when it was compiled; a target without
// an initializer leaves its weak name null.
#define ZARVO_FUZZ_TARGET(m_name)                                                          \
	extern "C" int zarvo_fuzz_init_##m_name(int *p_argc, char ***p_argv) __attribute__((weak)); \
	extern "C" int zarvo_fuzz_run_##m_name(const uint8_t *p_data, size_t p_size);
#include "fuzz_targets.inc"
#undef ZARVO_FUZZ_TARGET

namespace {

struct FuzzTarget {
	const char *name;
	int (*initialize)(int *p_argc, char ***p_argv);
	int (*run)(const uint8_t *p_data, size_t p_size);
};

const FuzzTarget targets[] = {
#define ZARVO_FUZZ_TARGET(m_name) { #m_name, zarvo_fuzz_init_##m_name, zarvo_fuzz_run_##m_name },
#include "fuzz_targets.inc"
#undef ZARVO_FUZZ_TARGET
};

} // namespace

static bool read_whole(const std::string &p_path, std::vector<uint8_t> &r_bytes) {
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f) {
		return false;
	}
	r_bytes.clear();
	uint8_t chunk[65536];
	size_t got;
	while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) {
		r_bytes.insert(r_bytes.end(), chunk, chunk + got);
	}
	const bool ok = !ferror(f);
	fclose(f);
	return ok;
}

static void collect(const std::string &p_path, std::vector<std::string> &r_files) {
	struct stat st;
	if (stat(p_path.c_str(), &st) != 0) {
		return;
	}
	if (S_ISREG(st.st_mode)) {
		r_files.push_back(p_path);
		return;
	}
	if (!S_ISDIR(st.st_mode)) {
		return;
	}
	DIR *dir = opendir(p_path.c_str());
	if (!dir) {
		return;
	}
	std::vector<std::string> found;
	while (struct dirent *entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name == "." || name == "..") {
			continue;
		}
		const std::string full = p_path + "/" + name;
		if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
			found.push_back(full);
		}
	}
	closedir(dir);
	std::sort(found.begin(), found.end());
	r_files.insert(r_files.end(), found.begin(), found.end());
}

int main(int p_argc, char **p_argv) {
	const FuzzTarget *target = nullptr;
	if (p_argc >= 2) {
		for (const FuzzTarget &candidate : targets) {
			if (strcmp(candidate.name, p_argv[1]) == 0) {
				target = &candidate;
			}
		}
	}
	if (!target) {
		fprintf(stderr, "Usage: %s TARGET [FILE|FOLDER]...\nTargets:", p_argv[0]);
		for (const FuzzTarget &candidate : targets) {
			fprintf(stderr, " %s", candidate.name);
		}
		fprintf(stderr, "\n");
		return 2;
	}
	// The target sees the command line as its own executable would: the target's name
	// takes the program's place.
	p_argc--;
	p_argv++;
	if (target->initialize) {
		target->initialize(&p_argc, &p_argv);
	}
	std::vector<std::string> files;
	for (int i = 1; i < p_argc; i++) {
		collect(p_argv[i], files);
	}
	std::vector<uint8_t> bytes;
	for (const std::string &file : files) {
		if (!read_whole(file, bytes)) {
			fprintf(stderr, "Cannot read %s\n", file.c_str());
			return 1;
		}
		fprintf(stderr, "%s\n", file.c_str());
		// An empty input still gets a valid pointer, as libFuzzer passes one.
		static const uint8_t nothing = 0;
		target->run(bytes.empty() ? &nothing : bytes.data(), bytes.size());
	}
	printf("Replayed %zu inputs\n", files.size());
	return 0;
}
