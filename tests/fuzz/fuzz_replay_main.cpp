// Runs a fuzz target's checks over saved inputs without libFuzzer: every regular file
// named on the command line, or found directly inside a folder named there, in name
// order. A failed check aborts, as it does under the fuzzer, so the run fails on the
// input that broke it; the input's path is printed first to find it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *p_argc, char ***p_argv) __attribute__((weak));
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size);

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
	if (LLVMFuzzerInitialize) {
		LLVMFuzzerInitialize(&p_argc, &p_argv);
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
		LLVMFuzzerTestOneInput(bytes.empty() ? &nothing : bytes.data(), bytes.size());
	}
	printf("Replayed %zu inputs\n", files.size());
	return 0;
}
