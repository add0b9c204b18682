#ifndef ZARVO_TESTS_TEMP_DIR_H
#define ZARVO_TESTS_TEMP_DIR_H

// A fresh directory under /tmp for one test, removed with everything in it when the test
// ends. Files are written and read with the C library, independently of the engine's own
// file classes, so the tests check those against the real file system.
//
// A death test's child runs the test body again and ends inside the checked statement,
// so the directories its body made are never destroyed there: every live directory is
// also removed when its own process exits (never one that a forked child inherited).

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TempDir {
	std::string dir;
	pid_t owner = 0;
	TempDir *next_live = nullptr;
	TempDir *prev_live = nullptr;

	static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
		::remove(p_path);
		return 0;
	}

	static void remove_tree(const std::string &p_dir) {
		// Depth first, never through links: only this directory's own entries go.
		nftw(p_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}

	static std::mutex &live_lock() {
		static std::mutex lock;
		return lock;
	}

	static TempDir *&live_head() {
		static TempDir *head = nullptr;
		return head;
	}

	static void remove_live_at_exit() {
		std::lock_guard<std::mutex> guard(live_lock());
		for (TempDir *d = live_head(); d; d = d->next_live) {
			if (d->owner == getpid() && !d->dir.empty()) {
				remove_tree(d->dir);
			}
		}
	}

	void join_live() {
		static const bool registered = std::atexit(remove_live_at_exit) == 0;
		(void)registered;
		std::lock_guard<std::mutex> guard(live_lock());
		next_live = live_head();
		if (next_live) {
			next_live->prev_live = this;
		}
		live_head() = this;
	}

	void leave_live() {
		std::lock_guard<std::mutex> guard(live_lock());
		if (prev_live) {
			prev_live->next_live = next_live;
		} else if (live_head() == this) {
			live_head() = next_live;
		}
		if (next_live) {
			next_live->prev_live = prev_live;
		}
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
		owner = getpid();
		join_live();
	}

	~TempDir() {
		leave_live();
		if (!dir.empty() && owner == getpid()) {
			remove_tree(dir);
		}
	}

	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
};

#endif // ZARVO_TESTS_TEMP_DIR_H
