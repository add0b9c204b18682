#ifndef ZARVO_TESTS_TEMP_DIR_H
#define ZARVO_TESTS_TEMP_DIR_H

// A fresh directory under /tmp for one test, removed with everything in it when the test
// ends. Files are written and read with the C library, independently of the engine's own
// file classes, so the tests check those against the real file system.

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TempDir {
	std::string dir;

	static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
		::remove(p_path);
		return 0;
	}

public:
	const std::string &path() const { return dir; }
	std::string operator/(const std::string &p_name) const { return dir + "/" + p_name; }

	void write(const std::string &p_name, const std::string &p_bytes) const {
		FILE *f = fopen((*this / p_name).c_str(), "wb");
		if (!f) {
			return;
		}
		fwrite(p_bytes.data(), 1, p_bytes.size(), f);
		fclose(f);
	}

	std::string read(const std::string &p_name) const {
		std::string out;
		FILE *f = fopen((*this / p_name).c_str(), "rb");
		if (!f) {
			return out;
		}
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
			out.append(buf, n);
		}
		fclose(f);
		return out;
	}

	bool exists(const std::string &p_name) const {
		struct stat st;
		return lstat((*this / p_name).c_str(), &st) == 0;
	}

	bool is_dir(const std::string &p_name) const {
		struct stat st;
		return lstat((*this / p_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
	}

	void mkdir(const std::string &p_name) const { ::mkdir((*this / p_name).c_str(), 0755); }

	TempDir() {
		char templ[] = "/tmp/zarvo-test-XXXXXX";
		const char *made = mkdtemp(templ);
		dir = made ? made : "";
	}

	~TempDir() {
		if (!dir.empty()) {
			// Depth first, never through links: only this directory's own entries go.
			nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
		}
	}

	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
};

#endif // ZARVO_TESTS_TEMP_DIR_H
